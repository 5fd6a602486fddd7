#include "presentation/floor/floor_editor_gesture.h"

#include <gtest/gtest.h>

using namespace norvan;

namespace {

DiningTable tableOf(qint64 x, qint64 y, qint64 rotation = 0, qint64 width = 0, qint64 height = 0) {
    DiningTable table;
    table.gridX = x;
    table.gridY = y;
    table.rotation = rotation;
    table.width = width;
    table.height = height;
    return table;
}

QPointF rounded(const QPointF& point) {
    return QPointF(std::round(point.x() * 1e6) / 1e6, std::round(point.y() * 1e6) / 1e6);
}

} // namespace

TEST(FloorEditorGesture, AMoveShowsEveryStepAndSnapsAtTheEnd) {
    const DiningTable table = tableOf(100, 100);
    const QRectF box = movedBox(tableBox(table), QPointF(13, 7), 0);
    const DiningTable during = tableAt(table, box, false);
    EXPECT_EQ(QPoint(during.gridX, during.gridY), QPoint(113, 107));
    EXPECT_EQ(QPoint(snapped(during.gridX, 20), snapped(during.gridY, 20)), QPoint(120, 100));
    EXPECT_EQ(QPoint(snapped(during.gridX, 10), snapped(during.gridY, 10)), QPoint(110, 110));

    // Past the left edge the table stops at 0; the box goes on and must come back first.
    QRectF drag = movedBox(tableBox(tableOf(20, 0)), QPointF(-50, 0), 0);
    EXPECT_EQ(tableAt(table, drag, false).gridX, 0);
    drag = movedBox(drag, QPointF(20, 0), 0);
    EXPECT_EQ(tableAt(table, drag, false).gridX, 0);
    drag = movedBox(drag, QPointF(15, 0), 0);
    EXPECT_EQ(tableAt(table, drag, false).gridX, 5);
    EXPECT_EQ(snapped(5003, 20), 5000);

    // A table turned by 90° moved straight down: (10, 0) in its frame, (0, 10) on the plan.
    const QPointF local = toLocal(QPointF(0, 10), 90);
    EXPECT_EQ(rounded(local), QPointF(10, 0));
    EXPECT_EQ(rounded(movedBox(tableBox(tableOf(0, 0, 90)), local, 90).topLeft()), QPointF(0, 10));
}

TEST(FloorEditorGesture, ACornerResizesAgainstTheOppositeOne) {
    const struct {
        int sx;
        int sy;
        QPointF delta;
        QRectF stored;
    } cases[] = {
        {1, 1, {36, 46}, {100, 100, 200, 200}},
        {-1, -1, {-36, -46}, {64, 54, 200, 200}},
        {1, 1, {-500, -500}, {100, 100, 64, 64}},
        {1, 1, {900, 900}, {100, 100, 600, 600}},
    };
    for (const auto& one : cases) {
        const DiningTable table = tableOf(100, 100);
        const QRectF box = resizedBox(tableBox(table), one.sx, one.sy, one.delta, 0, 64, 600);
        const DiningTable sized = tableAt(table, box, true);
        EXPECT_EQ(QRectF(sized.gridX, sized.gridY, sized.width, sized.height), one.stored);
    }
    const QRectF item = resizedBox(QRectF(0, 0, 40, 40), 1, 1, {-100, 2000}, 0, 16, 1200);
    EXPECT_EQ(item.size(), QSizeF(16, 1200));
}

TEST(FloorEditorGesture, SlowStepsAddUpAndATurnedTableKeepsItsOppositeCorner) {
    // At zoom 2.5 a pixel is 0.4 units: ten steps make 4.
    const DiningTable table = tableOf(100, 100);
    QRectF box = tableBox(table);
    for (int i = 0; i < 10; ++i)
        box = resizedBox(box, 1, 1, QPointF(0.4, 0), 0, 64, 600);
    EXPECT_EQ(tableAt(table, box, true).width, 168);

    // The corner opposite the handle of a 45° table stays within half a unit after 50 small steps.
    const DiningTable turned = tableOf(400, 400, 45, 200, 120);
    const auto corner = [](const QRectF& shape, int sx, int sy) {
        return shape.center() + toWorld(QPointF(sx * shape.width() / 2, sy * shape.height() / 2), 45);
    };
    const QPointF before = corner(tableBox(turned), -1, -1);
    box = tableBox(turned);
    for (int i = 0; i < 50; ++i)
        box = resizedBox(box, 1, 1, toLocal(QPointF(0.3, 0.7), 45), 45, 64, 600);
    const QPointF after = corner(box, -1, -1);
    EXPECT_LE(std::abs(after.x() - before.x()), 0.5);
    EXPECT_LE(std::abs(after.y() - before.y()), 0.5);
    // What is stored lies within rounding of the kept box.
    const DiningTable stored = tableAt(turned, box, true);
    EXPECT_LE(std::abs(stored.width - box.width()), 0.5);
    EXPECT_LE(std::abs(stored.gridX - box.x()), 0.5);
}

TEST(FloorEditorGesture, RevealShiftBringsABoxInsideTheViewMargin) {
    const QRectF view(0, 0, 800, 600);
    const struct {
        QRectF box;
        QPointF shift;
    } cases[] = {
        {{100, 100, 164, 154}, {0, 0}},     // already in view
        {{100, 700, 164, 154}, {0, -278}},  // below: its bottom edge 24 above the view's
        {{-300, 100, 164, 154}, {324, 0}},  // left
        {{900, -50, 164, 154}, {-288, 74}}, // right and above
        {{100, 100, 1000, 154}, {-76, 0}},  // wider than the view: its left edge shows
    };
    for (const auto& one : cases)
        EXPECT_EQ(revealShift(one.box, view, 24), one.shift) << one.box.x() << "," << one.box.y();
}
