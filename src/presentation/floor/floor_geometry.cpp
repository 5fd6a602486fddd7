/*
 * Works out where tables and drawings lie on the plan, in plan units. Sizes are resolved first,
 * rotatedBounds turns them into upright boxes, and contentRects gathers those for the two
 * functions that measure a whole zone. fitDownScale is separate arithmetic for shrinking a picture
 * into the room there is.
 */
#include "presentation/floor/floor_geometry.h"

#include <QtMath>
#include <algorithm>

namespace norvan {
namespace {

constexpr qreal kPlanMargin = 40;
constexpr qreal kContentMargin = 16;

QList<QRectF> contentRects(const QList<DiningTable>& tables, const QList<FloorItem>& items) {
    QList<QRectF> rects;
    rects.reserve(tables.size() + items.size());
    for (const DiningTable& table : tables)
        rects.append(tableBounds(table));
    for (const FloorItem& item : items)
        rects.append(floorItemBounds(item));
    return rects;
}

} // namespace

// Each side adds its projection on both axes, with absolute values so the angle's quadrant does
// not matter. A 100 × 50 box at (0, 0) turned by 90 keeps its centre (50, 25) and becomes 50 × 100
// from (25, -25), so a result can start below zero.
QRectF rotatedBounds(qreal x, qreal y, qreal width, qreal height, qreal rotation) {
    const qreal radians = qDegreesToRadians(rotation);
    const qreal c = std::cos(radians);
    const qreal s = std::sin(radians);
    const qreal boundsWidth = std::abs(width * c) + std::abs(height * s);
    const qreal boundsHeight = std::abs(width * s) + std::abs(height * c);
    const QPointF centre(x + width / 2, y + height / 2);
    return QRectF(centre.x() - boundsWidth / 2, centre.y() - boundsHeight / 2, boundsWidth, boundsHeight);
}

QSizeF tableSize(const DiningTable& table) {
    // Width and height fall back separately: a height under 1 does not discard a valid width.
    return QSizeF(table.width >= 1 ? table.width : DiningTable::defaultWidth(table.shape),
                  table.height >= 1 ? table.height : kDefaultTableHeight);
}

QSizeF floorItemSize(const FloorItem& item) {
    return QSizeF(item.effectiveWidth(), item.effectiveHeight());
}

QRectF tableBounds(const DiningTable& table) {
    const QSizeF size = tableSize(table);
    return rotatedBounds(table.gridX, table.gridY, size.width(), size.height(), table.rotation);
}

QRectF floorItemBounds(const FloorItem& item) {
    const QSizeF size = floorItemSize(item);
    return rotatedBounds(item.gridX, item.gridY, size.width(), size.height(), item.rotation);
}

QSizeF floorSize(const QList<DiningTable>& tables, const QList<FloorItem>& items) {
    qreal width = kFloorMinimumWidth;
    qreal height = kFloorMinimumHeight;
    // The turned boxes count here. A right edge at 1100 leaves the width at 1200, while one at
    // 1190 makes it 1230.
    for (const QRectF& rect : contentRects(tables, items)) {
        width = std::max(width, rect.right() + kPlanMargin);
        height = std::max(height, rect.bottom() + kPlanMargin);
    }
    return QSizeF(width, height);
}

QRectF floorContentBounds(const QList<DiningTable>& tables, const QList<FloorItem>& items) {
    const QList<QRectF> rects = contentRects(tables, items);
    if (rects.isEmpty())
        return QRectF(0, 0, kFloorMinimumWidth, kFloorMinimumHeight);
    // By hand rather than QRectF::united, which skips a rectangle of no size.
    qreal left = rects.first().left();
    qreal top = rects.first().top();
    qreal right = rects.first().right();
    qreal bottom = rects.first().bottom();
    for (const QRectF& rect : rects) {
        left = std::min(left, rect.left());
        top = std::min(top, rect.top());
        right = std::max(right, rect.right());
        bottom = std::max(bottom, rect.bottom());
    }
    // One unturned 100 × 50 table at (10, 10) gives a box from (-6, -6) to (126, 76).
    return QRectF(QPointF(left, top), QPointF(right, bottom))
        .adjusted(-kContentMargin, -kContentMargin, kContentMargin, kContentMargin);
}

qreal fitDownScale(const QSizeF& content, const QSizeF& room) {
    if (room.width() <= 0 || room.height() <= 0)
        return 0;
    // The tighter side decides: 200 × 100 into 100 × 25 gives 0.5 for the width, then 0.25 for the
    // height. The divisor is larger than a positive room, so it cannot be zero.
    qreal scale = 1;
    if (content.width() > room.width())
        scale = room.width() / content.width();
    if (content.height() > room.height())
        scale = std::min(scale, room.height() / content.height());
    return scale;
}

} // namespace norvan
