/*
 * Turns a table and its tile into a plain geometry value, then paints that value.
 * tableShapeGeometry settles sizes, corner radii, colours and the label area without a painter, so
 * two results can be compared to see whether the drawing would differ. paintTableShape draws the
 * turned box first and the label block over it.
 */
#include "presentation/floor/table_shape.h"

#include "presentation/floor/floor_geometry.h"
#include "presentation/floor/floor_painting.h"
#include "presentation/floor/table_tile_content.h"
#include "presentation/shell/theme.h"

#include <QPainter>

namespace norvan {
namespace {

constexpr qreal kContentMargin = 6;
const QColor kPlainBorder = themeColor(Role::tableOutline);

} // namespace

QSizeF tableRadius(const DiningTable& table) {
    // Half the size on each axis makes the corners meet, so a 90 by 60 table gets radii 45 and 30
    // and becomes an ellipse.
    if (table.shape == QLatin1String("round"))
        return tableSize(table) / 2;
    const qreal radius = table.shape == QLatin1String("bar") ? 4 : 16;
    return QSizeF(radius, radius);
}

TableShapeGeometry tableShapeGeometry(const DiningTable& table, const TableTile& tile) {
    TableShapeGeometry shape;
    shape.bounds = tableBounds(table);
    shape.box = tableSize(table);
    shape.radii = tableRadius(table);
    shape.rotation = table.rotation;
    shape.fill = tile.fill;
    // A stored colour of 0 means the table has none; other values are read as ARGB, alpha
    // included.
    const std::optional<QColor> own =
        table.color != 0 ? std::optional(QColor::fromRgba(quint32(table.color))) : std::nullopt;
    shape.borderColor = tile.borderColor.value_or(own.value_or(kPlainBorder));
    // The tile's width counts only with a tile or table colour; the plain outline stays at 1.
    shape.borderWidth = tile.borderColor || own ? tile.borderWidth : 1;
    const QRectF content =
        shape.bounds.adjusted(kContentMargin, kContentMargin, -kContentMargin, -kContentMargin);
    // A bounding box 12 or less in either direction leaves contentArea at its empty default, which
    // makes paintTableShape skip the labels.
    if (content.width() > 0 && content.height() > 0)
        shape.contentArea = content;
    return shape;
}

void paintTableShape(QPainter& painter, const TableShapeGeometry& shape, const TableTileContent& content) {
    paintTurnedBox(painter, shape.bounds, shape.box, shape.rotation, shape.radii,
                   shape.fill ? QBrush(*shape.fill) : QBrush(Qt::NoBrush),
                   QPen(shape.borderColor, shape.borderWidth));
    if (!shape.contentArea.isEmpty())
        content.paint(painter, shape.contentArea);
}

} // namespace norvan
