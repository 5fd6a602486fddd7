/*
 * Works out where a table or floor item lies during a drag, and turns the outcome into whole
 * numbers to store. A gesture carries its box through movedBox or resizedBox, and tableAt or
 * floorItemAt writes it into a copy of the record.
 */
#include "presentation/floor/floor_editor_gesture.h"

#include "presentation/floor/floor_geometry.h"

#include <algorithm>
#include <cmath>

namespace norvan {
namespace {

qint64 whole(qreal value) {
    return std::llround(value);
}

qint64 position(qreal value) {
    return std::clamp<qint64>(whole(value), 0, qint64(kMaxGridPosition));
}

} // namespace

QPointF toWorld(const QPointF& v, qreal rotation) {
    const qreal r = qDegreesToRadians(rotation);
    return QPointF(v.x() * std::cos(r) - v.y() * std::sin(r), v.x() * std::sin(r) + v.y() * std::cos(r));
}

QPointF toLocal(const QPointF& v, qreal rotation) {
    return toWorld(v, -rotation);
}

QRectF tableBox(const DiningTable& table) {
    return QRectF(QPointF(table.gridX, table.gridY), tableSize(table));
}

QRectF floorItemBox(const FloorItem& item) {
    return QRectF(QPointF(item.gridX, item.gridY), floorItemSize(item));
}

QRectF movedBox(const QRectF& box, const QPointF& localDelta, qreal rotation) {
    return box.translated(toWorld(localDelta, rotation));
}

// The minimum must not exceed the maximum, as std::clamp requires.
QRectF resizedBox(const QRectF& box, int sx, int sy, const QPointF& localDelta, qreal rotation, qreal minimum,
                  qreal maximum) {
    const qreal width = std::clamp(box.width() + localDelta.x() * sx, minimum, maximum);
    const qreal height = std::clamp(box.height() + localDelta.y() * sy, minimum, maximum);
    // The centre moves by half the growth the limits allowed, not by half the raw movement, so a
    // box at its limit stops instead of sliding. Dragging a left corner (sx -1) by -20 widens 100
    // to 120 and moves the centre by -10 along the element's own axis.
    const QPointF centre =
        box.center() +
        toWorld(QPointF(sx * (width - box.width()) / 2, sy * (height - box.height()) / 2), rotation);
    return QRectF(centre.x() - width / 2, centre.y() - height / 2, width, height);
}

// Without sized the stored width and height stay untouched, so a plain move writes no default
// size.
DiningTable tableAt(DiningTable table, const QRectF& box, bool sized) {
    if (sized) {
        table.width = whole(box.width());
        table.height = whole(box.height());
    }
    table.gridX = position(box.x());
    table.gridY = position(box.y());
    return table;
}

FloorItem floorItemAt(FloorItem item, const QRectF& box, bool sized) {
    if (sized) {
        item.width = whole(box.width());
        item.height = whole(box.height());
    }
    item.gridX = position(box.x());
    item.gridY = position(box.y());
    return item;
}

// With a step of 20, 47 gives 40 and 50 gives 60, as halves round away from zero. The step must
// not be 0.
qint64 snapped(qint64 value, int step) {
    return std::clamp<qint64>(whole(qreal(value) / step) * step, 0, qint64(kMaxGridPosition));
}

namespace {

// One axis of revealShift: the span [low, high] brought within [from, to].
qreal revealAxisShift(qreal low, qreal high, qreal from, qreal to) {
    // Checked first, so a span too long to fit is lined up at its start.
    if (high - low > to - from || low < from)
        return from - low;
    if (high > to)
        return to - high;
    return 0;
}

} // namespace

QPointF revealShift(const QRectF& box, const QRectF& view, qreal margin) {
    const QRectF inner = view.adjusted(margin, margin, -margin, -margin);
    return QPointF(revealAxisShift(box.left(), box.right(), inner.left(), inner.right()),
                   revealAxisShift(box.top(), box.bottom(), inner.top(), inner.bottom()));
}

} // namespace norvan
