/*
 * Checks the floor's grid twice: as plain line values compared one by one, then as pixels sampled
 * from an image with background and grid painted on it.
 */
#include "presentation/floor/floor_painting.h"

#include <QImage>
#include <QPainter>
#include <gmock/gmock.h>

using namespace norvan;

TEST(FloorPainting, TheGridStartsAtTheOriginAndLeavesTheFarEdgesBare) {
    const QList<QLineF> lines = floorGridLines(QSizeF(1200, 800), 40);
    QList<qreal> across;
    QList<qreal> down;
    for (const QLineF& line : lines) {
        if (line.x1() == line.x2()) {
            across.append(line.x1());
            EXPECT_EQ(line, QLineF(line.x1(), 0, line.x1(), 800));
        } else {
            down.append(line.y1());
            EXPECT_EQ(line, QLineF(0, line.y1(), 1200, line.y1()));
        }
    }
    // 1200 / 40 gives 30 lines, at 0, 40 and so on to 1160; a line at 1200 would be the 31st.
    ASSERT_EQ(across.size(), 30);
    ASSERT_EQ(down.size(), 20);
    EXPECT_EQ(across.first(), 0);
    EXPECT_EQ(across.last(), 1160);
    EXPECT_EQ(down.first(), 0);
    EXPECT_EQ(down.last(), 760);
}

TEST(FloorPainting, AGridWithoutSpacingPaintsNothing) {
    EXPECT_TRUE(floorGridLines(QSizeF(1200, 800), 0).isEmpty());
    // Zero is not the only spacing refused: 0.5 yields no lines either.
    EXPECT_TRUE(floorGridLines(QSizeF(1200, 800), 0.5).isEmpty());
}

TEST(FloorPainting, GridLinesLieOnTheBackground) {
    QImage image(1200, 800, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    // The background goes first, since painted later it would cover the grid.
    paintFloorBackground(painter, image.rect());
    paintFloorGrid(painter, image.size());
    painter.end();
    EXPECT_EQ(image.pixelColor(1160, 20), kFloorGridColor);
    EXPECT_EQ(image.pixelColor(20, 760), kFloorGridColor);
    // The last column and row keep the background, as the last lines stand at 1160 and 760.
    EXPECT_EQ(image.pixelColor(1199, 20), kFloorBackgroundColor);
    EXPECT_EQ(image.pixelColor(20, 799), kFloorBackgroundColor);
    EXPECT_EQ(image.pixelColor(20, 20), kFloorBackgroundColor);
}
