#pragma once

#include "presentation/shell/symbol_icons.h"

#include <QString>

class QHBoxLayout;
class QToolButton;
class QWidget;

namespace norvan {

// A 56 × 56 symbol button of an editor page, its tip also its accessible name.
QToolButton* editorIconButton(Symbol symbol, const QString& id, const QString& tip, QWidget* parent);

// The top bar of a configuration editor page: the back button (`<prefix>-back`), the bold title
// with an optional line under it, and room at the right for the fixed buttons. `actions` receives
// the row, for the page's own buttons before that room.
QWidget* editorTopBar(const QString& prefix, const QString& title, const QString& subtitle, QWidget* parent,
                      QToolButton** back, QHBoxLayout** actions);

} // namespace norvan
