#pragma once

#include <QColor>

namespace norvan {

// The calculator's container colours, from the theme's roles: filled
// colours with the ink that goes on them, for the light and the dark theme.
struct CalculatorColors {
    QColor panel;
    QColor primary, onPrimary;
    QColor primaryContainer, onPrimaryContainer;
    QColor secondaryContainer, onSecondaryContainer;
    QColor errorContainer, onErrorContainer;
    QColor surface, onSurface; // digits and the comma
    QColor error;
};

CalculatorColors calculatorColors(bool dark);

} // namespace norvan
