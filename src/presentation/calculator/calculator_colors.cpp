#include "presentation/calculator/calculator_colors.h"

namespace norvan {

CalculatorColors calculatorColors(bool dark) {
    if (dark) {
        return {.panel = QColor(0x1B, 0x21, 0x2C),
                .primary = QColor(0xB2, 0xC5, 0xFF),
                .onPrimary = QColor(0x00, 0x2C, 0x71),
                .primaryContainer = QColor(0x00, 0x41, 0x9F),
                .onPrimaryContainer = QColor(0xDA, 0xE2, 0xFF),
                .secondaryContainer = QColor(0x3F, 0x47, 0x59),
                .onSecondaryContainer = QColor(0xDC, 0xE2, 0xF9),
                .errorContainer = QColor(0x93, 0x00, 0x0A),
                .onErrorContainer = QColor(0xFF, 0xDA, 0xD6),
                .surface = QColor(0x33, 0x35, 0x3A),
                .onSurface = QColor(0xE3, 0xE2, 0xE9),
                .error = QColor(0xFF, 0xB4, 0xAB)};
    }
    return {.panel = QColor(Qt::white),
            .primary = QColor(0x24, 0x57, 0xC5),
            .onPrimary = QColor(Qt::white),
            .primaryContainer = QColor(0xDA, 0xE2, 0xFF),
            .onPrimaryContainer = QColor(0x00, 0x19, 0x46),
            .secondaryContainer = QColor(0xDC, 0xE2, 0xF9),
            .onSecondaryContainer = QColor(0x14, 0x1B, 0x2C),
            .errorContainer = QColor(0xFF, 0xDA, 0xD6),
            .onErrorContainer = QColor(0x41, 0x00, 0x02),
            .surface = QColor(0xE2, 0xE2, 0xE9),
            .onSurface = QColor(0x1A, 0x1C, 0x22),
            .error = QColor(0xBA, 0x1A, 0x1A)};
}

} // namespace norvan
