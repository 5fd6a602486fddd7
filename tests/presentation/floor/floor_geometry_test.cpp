/*
 * Checks the arithmetic that places and sizes tables and drawings on the plan, with plain values
 * and no window. Sizes come first, bounds are built from them, and the plan size and content
 * bounds are built from those, so a wrong default size shows up in several tests at once.
 */
#include "presentation/floor/floor_geometry.h"

#include <gmock/gmock.h>

using namespace norvan;

namespace {

// Compares edges, not width and height, with a small tolerance because turning a box goes through
// sines and cosines.
void expectRect(const QRectF& actual, qreal left, qreal top, qreal right, qreal bottom) {
    EXPECT_NEAR(actual.left(), left, 1e-9);
    EXPECT_NEAR(actual.top(), top, 1e-9);
    EXPECT_NEAR(actual.right(), right, 1e-9);
    EXPECT_NEAR(actual.bottom(), bottom, 1e-9);
}

} // namespace

TEST(FloorGeometry, TurnedBoxesAreBoundedAboutTheirCentre) {
    expectRect(rotatedBounds(100, 100, 140, 20, 0), 100, 100, 240, 120);
    // The centre (170, 110) stays put while 140 by 20 becomes 20 by 140, giving 160 to 180 across
    // and 40 to 180 down. A turn of -270 lands on the same box.
    expectRect(rotatedBounds(100, 100, 140, 20, 90), 160, 40, 180, 180);
    expectRect(rotatedBounds(100, 100, 140, 20, -270), 160, 40, 180, 180);
    const QRectF turned = rotatedBounds(0, 0, 140, 20, 45);
    // At 45° each side is (140 + 20) · √2 / 2, about 113.1.
    EXPECT_NEAR(turned.width(), 160 * std::sqrt(2.0) / 2, 1e-9);
    EXPECT_NEAR(turned.height(), turned.width(), 1e-9);
    EXPECT_NEAR(turned.center().x(), 70, 1e-9);
    EXPECT_NEAR(turned.center().y(), 10, 1e-9);
}

TEST(FloorGeometry, SizesFallBackToTheShapeAndKindDefaults) {
    DiningTable bar;
    bar.shape = QStringLiteral("bar");
    EXPECT_EQ(tableSize(bar), QSizeF(210, 154));
    DiningTable own;
    own.width = 300;
    own.height = 90;
    EXPECT_EQ(tableSize(own), QSizeF(300, 90));
    EXPECT_EQ(floorItemSize(FloorItem{.kind = QStringLiteral("puerta")}), QSizeF(90, 30));
    EXPECT_EQ(floorItemSize(FloorItem{.kind = QStringLiteral("xyz")}), QSizeF(140, 44));

    // The 90 by 30 door has its centre at (55, 35); turned, it spans 40 to 70 and -10 to 80.
    // Bounds may therefore be negative even when the stored position is not.
    const FloorItem door{.kind = QStringLiteral("puerta"), .gridX = 10, .gridY = 20, .rotation = 90};
    expectRect(floorItemBounds(door), 40, -10, 70, 80);
}

TEST(FloorGeometry, AnEmptyZoneIsTheSmallestPlan) {
    EXPECT_EQ(floorSize({}, {}), QSizeF(1200, 800));
    expectRect(floorContentBounds({}, {}), 0, 0, 1200, 800);
}

TEST(FloorGeometry, ThePlanReachesFortyBeyondItsFarthestTable) {
    DiningTable table;
    table.gridX = 1500;
    table.gridY = 900;
    // A table without a size of its own is 164 by 154. The plan adds 40 beyond it, 1664 + 40 =
    // 1704, while the content bounds add 16 on every side.
    expectRect(tableBounds(table), 1500, 900, 1664, 1054);
    EXPECT_EQ(floorSize({table}, {}), QSizeF(1704, 1094));
    expectRect(floorContentBounds({table}, {}), 1484, 884, 1680, 1070);
}

TEST(FloorGeometry, ContentHoldsTablesAndDrawingsButThePlanStartsAtTheOrigin) {
    DiningTable table;
    table.gridX = 400;
    table.gridY = 300;
    const FloorItem wall{.kind = QStringLiteral("pared"), .gridX = 100, .gridY = 600};
    EXPECT_EQ(floorSize({table}, {wall}), QSizeF(1200, 800));
    // The wall is 240 by 16, so the union runs from (100, 300) to (564, 616) before the margin of
    // 16.
    expectRect(floorContentBounds({table}, {wall}), 84, 284, 580, 632);
}

TEST(FloorGeometry, ContentIsScaledDownToFitButNeverUp) {
    EXPECT_DOUBLE_EQ(fitDownScale(QSizeF(10, 10), QSizeF(100, 100)), 1);
    // The tighter side decides: 100 / 200 is 0.5 and 100 / 50 is 2, so 0.5 wins.
    EXPECT_DOUBLE_EQ(fitDownScale(QSizeF(200, 50), QSizeF(100, 100)), 0.5);
    EXPECT_DOUBLE_EQ(fitDownScale(QSizeF(50, 400), QSizeF(100, 100)), 0.25);
    EXPECT_DOUBLE_EQ(fitDownScale(QSizeF(10, 10), QSizeF(0, 100)), 0);
}
