/*
 * Checks how a table and its tile become a drawable shape: box, corner radii, border, turned
 * bounds and the area left for content. A list of cases covers unturned tables of each shape and
 * border choice, and separate tests cover rotation and a table too small for its margin. The last
 * test compares the sizes of label blocks built from tiles with more and more content.
 */
#include "presentation/floor/table_shape.h"
#include "presentation/floor/table_tile_content.h"

#include <gmock/gmock.h>

using namespace norvan;

namespace {

// Grey is the border expected when neither the table nor its tile gives a colour.
const QColor grey = QColor::fromRgba(0xFFCBD3E1);
const QColor green = QColor::fromRgba(0xFF2E7D32);
const QColor blue = QColor::fromRgba(0xFF2457C5);

// The position is not the origin, so bounds that forgot the offset would fail. Width and height
// keep their defaults, and colour 0 stands for no colour of its own.
DiningTable table(const QString& shape, qint64 color = 0) {
    DiningTable table;
    table.id = QStringLiteral("t");
    table.gridX = 100;
    table.gridY = 50;
    table.shape = shape;
    table.color = color;
    return table;
}

struct TableCase {
    const char* name;
    DiningTable table;
    TableTile tile;
    QSizeF box;
    QSizeF radii;
    QColor borderColor;
    qreal borderWidth;
};

} // namespace

TEST(TableShape, BoxCornersAndBorderFollowTheTableAndItsTile) {
    // This tile has a border width but no border colour. The width of 3 shows only where the table
    // brings its own colour; without one the border is grey and 1 wide.
    const TableTile plain{.borderWidth = 3};
    const TableTile chosen{.fill = blue, .borderColor = blue, .borderWidth = 6};
    // The radii of a round table are half its box: 164 x 154 gives 82 and 77. An unknown shape is
    // measured like a square one.
    const QList<TableCase> cases{
        {"round of no size is an ellipse",
         table(QStringLiteral("round")),
         plain,
         {164, 154},
         {82, 77},
         grey,
         1},
        {"bar", table(QStringLiteral("bar")), plain, {210, 154}, {4, 4}, grey, 1},
        {"rectangle", table(QStringLiteral("rectangle")), plain, {210, 154}, {16, 16}, grey, 1},
        {"square", table(QStringLiteral("square")), plain, {164, 154}, {16, 16}, grey, 1},
        {"unknown shape", table(QStringLiteral("hexagon")), plain, {164, 154}, {16, 16}, grey, 1},
        {"own colour", table(QStringLiteral("square"), 0xFF2E7D32), plain, {164, 154}, {16, 16}, green, 3},
        {"border colour over own colour",
         table(QStringLiteral("square"), 0xFF2E7D32),
         chosen,
         {164, 154},
         {16, 16},
         blue,
         6},
    };
    for (const TableCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TableShapeGeometry shape = tableShapeGeometry(c.table, c.tile);
        EXPECT_EQ(shape.box, c.box);
        EXPECT_EQ(shape.radii, c.radii);
        EXPECT_EQ(tableRadius(c.table), c.radii);
        EXPECT_EQ(shape.borderColor, c.borderColor);
        EXPECT_EQ(shape.borderWidth, c.borderWidth);
        EXPECT_EQ(shape.fill, c.tile.fill);
        EXPECT_EQ(shape.bounds, QRectF(QPointF(100, 50), c.box));
        // The margin is 6 on each side, so a 164 x 154 box at (100, 50) leaves 152 x 142 at (106,
        // 56).
        EXPECT_EQ(shape.contentArea, shape.bounds.adjusted(6, 6, -6, -6));
    }
}

// The box stays 210 x 154 as before turning, while the bounds swap to 154 x 210. The content area
// follows the turned bounds: 154 - 12 = 142. The tolerance absorbs floating-point rounding.
TEST(TableShape, ATurnedTableKeepsItsBoxAndGrowsItsBounds) {
    DiningTable turned = table(QStringLiteral("rectangle"));
    turned.rotation = 90;
    const TableShapeGeometry shape = tableShapeGeometry(turned, {});
    EXPECT_EQ(shape.box, QSizeF(210, 154));
    EXPECT_EQ(shape.rotation, 90);
    EXPECT_NEAR(shape.bounds.width(), 154, 1e-9);
    EXPECT_NEAR(shape.bounds.height(), 210, 1e-9);
    EXPECT_NEAR(shape.contentArea.width(), 142, 1e-9);
}

TEST(TableShape, ATableTooSmallForItsMarginHasNoContent) {
    DiningTable tiny = table(QStringLiteral("square"));
    // 12 minus 6 on both sides leaves no width, which makes the area empty although 28 of height
    // remain.
    tiny.width = 12;
    tiny.height = 40;
    EXPECT_TRUE(tableShapeGeometry(tiny, {}).contentArea.isEmpty());
}

// The sizes are only compared with each other, because exact text measures depend on the fonts of
// the machine.
TEST(TableShape, TheLabelBlockStacksItsLinesWithTheBadgeUnderTheFirst) {
    const TableTile nameOnly{.lines = {{.text = QStringLiteral("M1"), .weight = 700, .size = 18}}};
    TableTile full = nameOnly;
    full.lines.append({.text = QStringLiteral("12,50 €")});
    const TableTileContent one(nameOnly);
    const TableTileContent two(full);
    full.badge = TableTileBadge{QStringLiteral("Terraza"), blue, Qt::white};
    const TableTileContent badged(full);
    EXPECT_GT(two.size().height(), one.size().height());
    EXPECT_GT(badged.size().height(), two.size().height());
    EXPECT_GE(two.size().width(), one.size().width());
    EXPECT_TRUE(TableTileContent(TableTile{}).isEmpty());
}
