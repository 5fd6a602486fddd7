#pragma once

#include "domain/dining_table.h"
#include "domain/floor_item.h"

#include <QList>
#include <QRectF>
#include <QSizeF>

namespace norvan {

// Plan geometry shared by every picture of the floor. Plan units are whole numbers; at scale 1 one
// unit is one logical pixel. Angles are degrees, clockwise on the screen.

inline constexpr qreal kFloorMinimumWidth = 1200;
inline constexpr qreal kFloorMinimumHeight = 800;
inline constexpr qreal kDefaultTableHeight = 154;

// The axis-aligned box around a width × height box whose unturned top-left corner is (x, y), turned
// about its own centre.
QRectF rotatedBounds(qreal x, qreal y, qreal width, qreal height, qreal rotation);

// The unturned box of a table: its own size, else its shape's default width and 154 high.
QSizeF tableSize(const DiningTable& table);
// The unturned box of a drawing: its own size, else its kind's default.
QSizeF floorItemSize(const FloorItem& item);

QRectF tableBounds(const DiningTable& table);
QRectF floorItemBounds(const FloorItem& item);

// The plan always starts at (0, 0): at least 1200 × 800, and 40 beyond the farthest right and bottom
// edges.
QSizeF floorSize(const QList<DiningTable>& tables, const QList<FloorItem>& items);
// Everything on the plan grown by 16 on every side; an empty zone gives the minimum plan.
QRectF floorContentBounds(const QList<DiningTable>& tables, const QList<FloorItem>& items);

// The scale that fits content into room: down to fit, never up; 0 when there is no room.
qreal fitDownScale(const QSizeF& content, const QSizeF& room);

} // namespace norvan
