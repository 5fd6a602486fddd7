#pragma once

#include <QPalette>
#include <QString>

class QWidget;

namespace norvan {

enum class ThemeMode { light, dark, system };

// The terminal option "tema": "claro", "oscuro" or "sistema"; anything else is light.
ThemeMode themeModeFrom(const QString& tema);
// System follows the platform's palette at start.
bool themeIsDark(ThemeMode mode);
QPalette posPalette(bool dark);
// Palette, font and the touch-sized controls of the whole program.
void applyTheme(ThemeMode mode);

} // namespace norvan
