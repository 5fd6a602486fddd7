/*
 * Fills the calculator's colour set by looking up one theme role for each field, all for the same
 * light or dark theme.
 */
#include "presentation/calculator/calculator_colors.h"

#include "presentation/shell/theme.h"

namespace norvan {

CalculatorColors calculatorColors(bool dark) {
    const auto color = [dark](Role role) { return themeColor(role, dark); };
    // The named fields have to follow the order of their declaration in the struct, as C++20
    // requires, so a new colour goes in the same place in both.
    return {.panel = color(Role::surface),
            .primary = color(Role::accent),
            .onPrimary = color(Role::onAccent),
            .primaryContainer = color(Role::accentContainer),
            .onPrimaryContainer = color(Role::onAccentContainer),
            .secondaryContainer = color(Role::secondaryContainer),
            .onSecondaryContainer = color(Role::onSecondaryContainer),
            .errorContainer = color(Role::dangerContainer),
            .onErrorContainer = color(Role::onDangerContainer),
            .surface = color(Role::keySurface),
            .onSurface = color(Role::keyInk),
            .error = color(Role::keyError)};
}

} // namespace norvan
