#pragma once

#include "domain/floor_item.h"
#include "presentation/floor/floor_item_icons.h"

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>

class QPainter;

namespace norvan {

// How one decorative drawing is drawn: its box (exactly its size, turned about its centre and centred
// on its bounding box) and, upright over it, an icon and a label side by side or stacked. Plan units.
struct FloorItemShapeGeometry {
    QRectF bounds;
    QSizeF box;
    QSizeF radii;
    qreal rotation = 0;
    QColor color;
    QColor fill;
    QColor borderColor;
    qreal borderWidth = 1.5;
    std::optional<FloorIcon> icon;
    qreal iconSize = 0;
    QString label; // empty: none
    int labelSize = 13;
    bool sideBySide = false;
    // The icon and label unscaled, the room for them (the bounding box less 3 on every side) and the
    // scale that fits them in it; no content when either is empty.
    QSizeF contentSize;
    QRectF contentArea;
    qreal contentScale = 0;

    bool hasContent() const { return !contentSize.isEmpty() && contentScale > 0; }
    bool operator==(const FloorItemShapeGeometry&) const = default;
};

// The drawing's own colour, else its kind's.
QColor floorItemColor(const FloorItem& item);

// Highlighted: the selection border in the theme's primary colour.
FloorItemShapeGeometry floorItemShapeGeometry(const FloorItem& item, bool highlighted = false);

void paintFloorItemShape(QPainter& painter, const FloorItemShapeGeometry& shape);

} // namespace norvan
