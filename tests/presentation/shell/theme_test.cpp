#include "presentation/shell/theme.h"

#include <QApplication>
#include <QComboBox>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace norvan;

// A form scrolled with the wheel over a closed drop-down scrolls on; the choice under the pointer
// stays (a printer's code page once changed twice that way).
TEST(Theme, AClosedDropDownLeavesTheWheelToTheFormAroundIt) {
    applyTheme(ThemeMode::light);
    QComboBox combo;
    combo.addItems({QStringLiteral("PC858"), QStringLiteral("PC850"), QStringLiteral("WPC1252")});
    combo.setCurrentIndex(1);
    combo.resize(300, 56);
    combo.show();
    for (const int delta : {-120, 120}) {
        QWheelEvent wheel(QPointF(20, 20), combo.mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        wheel.ignore(); // as the dispatch of a real wheel event starts
        QApplication::sendEvent(&combo, &wheel);
        EXPECT_EQ(combo.currentIndex(), 1) << delta;
        EXPECT_FALSE(wheel.isAccepted()) << "passed on to the scrolling form";
    }
}
