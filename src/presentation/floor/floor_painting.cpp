/*
 * Draws boxes, grid and background for the floor with QPainter, and makes the font for its text.
 * The functions that change the painter's state save it first and restore it last, so a caller
 * finds its pen, brush and transform as before. The grid's lines are worked out apart from their
 * painting.
 */
#include "presentation/floor/floor_painting.h"

#include <QGuiApplication>
#include <QPainter>
#include <algorithm>

namespace norvan {

QFont floorFont(int pixelSize, int weight) {
    QFont font = QGuiApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    return font;
}

void paintTurnedBox(QPainter& painter, const QRectF& bounds, const QSizeF& box, qreal rotation,
                    const QSizeF& radii, const QBrush& fill, const QPen& border) {
    painter.save();
    painter.translate(bounds.center());
    painter.rotate(rotation);
    // The painter's origin is now the centre of bounds, so a box placed evenly around 0,0 turns
    // about its own centre.
    const QRectF rect(QPointF(-box.width() / 2, -box.height() / 2), box);
    if (fill.style() != Qt::NoBrush) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(rect, radii.width(), radii.height());
    }
    if (border.style() != Qt::NoPen && border.color().alpha() > 0) {
        // A stroke straddles its path, so the path moves in by half the pen: a 100 × 60 box with a
        // border of 2 is stroked along 98 × 58.
        const qreal inset = border.widthF() / 2;
        painter.setPen(border);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset),
                                std::max<qreal>(0, radii.width() - inset),
                                std::max<qreal>(0, radii.height() - inset));
    }
    painter.restore();
}

QList<QLineF> floorGridLines(const QSizeF& size, qreal spacing) {
    QList<QLineF> lines;
    // A spacing of 0 would never end the loops below.
    if (spacing < 1)
        return lines;
    // With a width of 100 and a spacing of 40 the lines stand at 0, 40 and 80; a width of 80 gives
    // 0 and 40.
    for (qreal x = 0; x < size.width(); x += spacing)
        lines.append(QLineF(x, 0, x, size.height()));
    for (qreal y = 0; y < size.height(); y += spacing)
        lines.append(QLineF(0, y, size.width(), y));
    return lines;
}

void paintFloorGrid(QPainter& painter, const QSizeF& size, qreal spacing, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(color, 1));
    painter.drawLines(floorGridLines(size, spacing));
    painter.restore();
}

void paintFloorBackground(QPainter& painter, const QRectF& area) {
    painter.fillRect(area, kFloorBackgroundColor);
}

} // namespace norvan
