/*
 * Checks how a label fits its text to its present width: whole if there is room, then a shorter
 * wording, then a cut one, with the full text in the tool tip whenever it is not shown. Widths are
 * measured with the label's own font after the window is shown, so the tests don't depend on a
 * certain font.
 */
#include "presentation/shell/elided_label.h"

#include "support/test_window.h"

#include <gmock/gmock.h>

using namespace norvan;

TEST(ElidedLabel, CutsOnlyWhatDoesNotFitItsWidthNow) {
    test::TestWindow top;
    auto& label = *new ElidedLabel(&top.window);
    const QString name = QStringLiteral("Mesón La Dehesa");
    label.setFullText(name);
    top.show(600, 100);
    const int whole = label.fontMetrics().horizontalAdvance(name);
    struct Case {
        int width;
        bool cut;
    };
    for (const Case c : {Case{whole + 40, false}, Case{whole, false}, Case{whole / 2, true}}) {
        // The margins are added so that c.width is the room left for the text itself; a text
        // exactly as wide as that room is not cut.
        label.resize(c.width + label.contentsMargins().left() + label.contentsMargins().right(), 30);
        EXPECT_EQ(label.text() != name, c.cut) << c.width << " of " << whole;
        EXPECT_EQ(label.toolTip(), c.cut ? name : QString()) << c.width;
    }
    label.resize(whole + 40, 30);
    EXPECT_EQ(label.text(), name) << "growing again shows it whole";
}

// Shorter wordings are shown whole, the longest that fits, before the shortest is cut.
TEST(ElidedLabel, TakesTheLongestWordingThatFitsBeforeCutting) {
    test::TestWindow top;
    auto& label = *new ElidedLabel(&top.window);
    const QString full = QStringLiteral("Camarero: Pili   ·   Caja abierta 10:00");
    const QString shorter = QStringLiteral("Pili · Caja abierta 10:00");
    label.setFullText(full, {shorter});
    top.show(600, 100);
    const auto room = [&label](const QString& text) {
        return label.fontMetrics().horizontalAdvance(text) + label.contentsMargins().left() +
               label.contentsMargins().right();
    };
    label.resize(room(full), 30);
    EXPECT_EQ(label.text(), full);
    label.resize(room(shorter), 30);
    EXPECT_EQ(label.text(), shorter);
    EXPECT_EQ(label.toolTip(), full);
    // Too narrow even for the shorter wording: the cut text starts with Pili, so it is that one
    // which is cut and not the full one.
    label.resize(room(shorter) / 2, 30);
    EXPECT_TRUE(label.text().startsWith(QStringLiteral("Pili")) && label.text().endsWith(QChar(0x2026)))
        << label.text().toStdString();
}
