/*
 * Wraps a text to a pixel width and checks that the last allowed line ends in an ellipsis when
 * text is left over. A limit of 0 means no cut, and a text that fits comes back unchanged.
 */
#include "presentation/catalogue/allergen_label.h"

#include <gmock/gmock.h>

using namespace norvan;

TEST(AllergenLabel, CompactTextIsCutAfterTwoLines) {
    const QFont font;
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(QStringLiteral("Gluten, huevo y leche"));
    const QString text =
        QStringLiteral("Gluten, huevo y leche. Frutos secos, soja y apio. Mostaza, sésamo y sulfitos.");
    const QStringList lines = elidedLines(text, metrics, width, 2);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("…")));
    EXPECT_GE(elidedLines(text, metrics, width, 0).size(), 3);
    EXPECT_EQ(elidedLines(QStringLiteral("Gluten"), metrics, width, 2),
              QStringList({QStringLiteral("Gluten")}));
}
