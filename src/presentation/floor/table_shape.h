#pragma once

#include "domain/dining_table.h"
#include "presentation/floor/table_tile.h"

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <optional>

class QPainter;

namespace norvan {

class TableTileContent;

// How one table is drawn: its box (exactly its size, turned about its centre and centred on its
// bounding box) and the room left for the label block. Plan units.
struct TableShapeGeometry {
    QRectF bounds;
    QSizeF box;
    QSizeF radii;
    qreal rotation = 0;
    std::optional<QColor> fill;
    QColor borderColor;
    qreal borderWidth = 1;
    // The bounding box less 6 on every side; empty when nothing fits.
    QRectF contentArea;

    bool operator==(const TableShapeGeometry&) const = default;
};

// The same radius on the four corners: an ellipse for a round table, 4 for a bar, 16 otherwise.
QSizeF tableRadius(const DiningTable& table);

TableShapeGeometry tableShapeGeometry(const DiningTable& table, const TableTile& tile);

// The box, its border, then the label block upright over it.
void paintTableShape(QPainter& painter, const TableShapeGeometry& shape, const TableTileContent& content);

} // namespace norvan
