/*
 * Paints the line icon of a document type in the caller's colour on a transparent pixmap. The
 * scale, pen and empty brush are set once and shared by the branches, so a new shape needs only
 * its own branch with coordinates from 0 to 20. A type without a branch gets the receipt strip.
 */
#include "presentation/documents/document_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace norvan {

QIcon documentIcon(const QString& type, const QColor& color) {
    QPixmap pixmap(56, 56);
    // A new pixmap has undefined content until it is filled.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // 56 / 20 = 2.8; the pen scales too, so 1.6 units become about 4.5 px.
    p.scale(2.8, 2.8); // drawn on a 20-unit square
    p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    if (type == QStringLiteral("writeOff")) {
        p.drawRect(QRectF(2, 5, 16, 10));
        p.drawEllipse(QPointF(10, 10), 2.5, 2.5);
        p.drawLine(QPointF(3, 18), QPointF(17, 2));
    } else if (type == QStringLiteral("refund")) {
        // Angles are in sixteenths of a degree, counter-clockwise from three o'clock: this half
        // circle runs from (11, 17) up the right side to (11, 6), where the lines join it.
        p.drawArc(QRectF(5, 6, 12, 11), -90 * 16, 180 * 16);
        p.drawLine(QPointF(11, 17), QPointF(6, 17));
        p.drawLine(QPointF(11, 6), QPointF(3.5, 6));
        p.drawLine(QPointF(3.5, 6), QPointF(7, 3));
        p.drawLine(QPointF(3.5, 6), QPointF(7, 9));
    } else if (type == QStringLiteral("factura")) {
        QPainterPath sheet;
        sheet.moveTo(4, 2);
        sheet.lineTo(12, 2);
        sheet.lineTo(16, 6);
        sheet.lineTo(16, 18);
        sheet.lineTo(4, 18);
        sheet.closeSubpath();
        p.drawPath(sheet);
        for (qreal y : {8.0, 11.0, 14.0})
            p.drawLine(QPointF(7, y), QPointF(13, y));
    } else if (type == QStringLiteral("albaran")) {
        p.drawRect(QRectF(1.5, 5, 11, 9));
        QPainterPath cab;
        cab.moveTo(12.5, 8);
        cab.lineTo(16, 8);
        cab.lineTo(18.5, 11);
        cab.lineTo(18.5, 14);
        cab.lineTo(12.5, 14);
        // Left open: the body's right edge, at 1.5 + 11 = 12.5, closes the cab.
        p.drawPath(cab);
        p.drawEllipse(QPointF(5, 15.5), 1.8, 1.8);
        p.drawEllipse(QPointF(15, 15.5), 1.8, 1.8);
    } else {
        // A long receipt with a torn foot.
        QPainterPath strip;
        strip.moveTo(5, 1.5);
        strip.lineTo(15, 1.5);
        strip.lineTo(15, 18.5);
        strip.lineTo(13.3, 17);
        strip.lineTo(11.6, 18.5);
        strip.lineTo(10, 17);
        strip.lineTo(8.4, 18.5);
        strip.lineTo(6.7, 17);
        strip.lineTo(5, 18.5);
        strip.closeSubpath();
        p.drawPath(strip);
        for (qreal y : {5.5, 8.5, 11.5})
            p.drawLine(QPointF(7.5, y), QPointF(12.5, y));
    }
    return QIcon(pixmap);
}

} // namespace norvan
