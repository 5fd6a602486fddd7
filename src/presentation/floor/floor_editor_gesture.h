#pragma once

#include "domain/dining_table.h"
#include "domain/floor_item.h"

#include <QPointF>
#include <QRectF>

namespace norvan {

// The arithmetic of a drag or a corner-handle drag on the floor editor's plan, in plan units.
// A gesture keeps its box unrounded from step to step; only what is stored is rounded, so slow
// steps of a fraction of a unit add up instead of being lost.

inline constexpr qreal kMaxGridPosition = 5000;

// A movement measured in an element's own frame, turned by the element's rotation onto the plan;
// toLocal is the way back.
QPointF toWorld(const QPointF& v, qreal rotation);
QPointF toLocal(const QPointF& v, qreal rotation);

// The element's unturned box as stored, with the default size where none is stored.
QRectF tableBox(const DiningTable& table);
QRectF floorItemBox(const FloorItem& item);

// A move step: the drag box shifted by a movement in the element's frame.
QRectF movedBox(const QRectF& box, const QPointF& localDelta, qreal rotation);
// A corner handle (sx, sy of -1 or 1) dragged by a movement in the element's frame: the size
// within minimum … maximum, and the opposite corner kept where it is on the plan.
QRectF resizedBox(const QRectF& box, int sx, int sy, const QPointF& localDelta, qreal rotation, qreal minimum,
                  qreal maximum);

// The box stored: whole units, the position within 0 … 5000.
DiningTable tableAt(DiningTable table, const QRectF& box, bool sized);
FloorItem floorItemAt(FloorItem item, const QRectF& box, bool sized);
// The position at the end of a move, on a grid of `step`.
qint64 snapped(qint64 value, int step);

// How far to pan a view, in pixels, so that a box shows inside it with a margin: nothing when it
// already does; a box larger than the view shows from its top-left corner.
QPointF revealShift(const QRectF& box, const QRectF& view, qreal margin);

} // namespace norvan
