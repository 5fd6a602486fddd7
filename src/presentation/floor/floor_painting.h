#pragma once

#include "presentation/shell/theme.h"

#include <QColor>
#include <QFont>
#include <QLineF>
#include <QList>
#include <QRectF>
#include <QSizeF>

class QBrush;
class QPainter;
class QPen;

namespace norvan {

inline constexpr qreal kFloorGridSpacing = 40;
inline const QColor kFloorGridColor = themeColor(Role::floorGrid);
inline const QColor kFloorBackgroundColor = themeColor(Role::floorGround);

// The program's font at a size in plan units.
QFont floorFont(int pixelSize, int weight);

// A box × its corner radii turned about its centre and centred on a bounding box; the border lies
// inside the box. Painted in plan units.
void paintTurnedBox(QPainter& painter, const QRectF& bounds, const QSizeF& box, qreal rotation,
                    const QSizeF& radii, const QBrush& fill, const QPen& border);

// Lines every spacing from 0, none on the right or bottom edge; none at all below a spacing of 1.
QList<QLineF> floorGridLines(const QSizeF& size, qreal spacing);
void paintFloorGrid(QPainter& painter, const QSizeF& size, qreal spacing = kFloorGridSpacing,
                    const QColor& color = kFloorGridColor);
void paintFloorBackground(QPainter& painter, const QRectF& area);

} // namespace norvan
