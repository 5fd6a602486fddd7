/*
 * Draws each symbol as strokes of the given colour on a transparent pixmap and returns it as an
 * icon. Shapes are laid out in a 20-unit square, which the painter scales up. Two helpers draw the
 * basket and the arrow heads that several symbols share.
 */
#include "presentation/stock/stock_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace norvan {
namespace {

void drawBasket(QPainter& p) {
    QPainterPath basket;
    basket.moveTo(3, 8);
    basket.lineTo(17, 8);
    basket.lineTo(15, 17);
    basket.lineTo(5, 17);
    basket.closeSubpath();
    p.drawPath(basket);
    // Arc angles are sixteenths of a degree, anticlockwise from three o'clock: this is the upper
    // half of the ellipse, ending at y 7, just above the rim at 8.
    p.drawArc(QRectF(6, 2, 8, 10), 0, 180 * 16);
}

void drawArrowHead(QPainter& p, QPointF tip, QPointF a, QPointF b) {
    p.drawLine(tip, a);
    p.drawLine(tip, b);
}

} // namespace

QIcon stockIcon(StockSymbol symbol, const QColor& color) {
    QPixmap pixmap(40, 40);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // 40 pixels hold 20 units, so the 1.6 pen comes out 3.2 pixels wide.
    p.scale(2, 2);
    p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (symbol) {
    case StockSymbol::blocked:
        p.drawEllipse(QPointF(10, 10), 7.5, 7.5);
        p.drawLine(QPointF(4.7, 15.3), QPointF(15.3, 4.7));
        break;
    case StockSymbol::basket:
        drawBasket(p);
        break;
    case StockSymbol::box:
        p.drawRect(QRectF(3, 7, 14, 10));
        p.drawLine(QPointF(2, 7), QPointF(5, 3));
        p.drawLine(QPointF(5, 3), QPointF(15, 3));
        p.drawLine(QPointF(15, 3), QPointF(18, 7));
        p.drawLine(QPointF(8, 11), QPointF(12, 11));
        break;
    case StockSymbol::refresh:
        // Runs from 30 to 330 degrees, leaving a gap on the right; the head sits at the 30-degree
        // end.
        p.drawArc(QRectF(3.5, 3.5, 13, 13), 30 * 16, 300 * 16);
        drawArrowHead(p, QPointF(15.6, 6.8), QPointF(15.9, 2.8), QPointF(12, 6));
        break;
    case StockSymbol::undo:
        // The right half only, from bottom to top; the two lines carry on from its ends.
        p.drawArc(QRectF(5, 6, 12, 11), -90 * 16, 180 * 16);
        p.drawLine(QPointF(11, 17), QPointF(6, 17));
        p.drawLine(QPointF(11, 6), QPointF(3.5, 6));
        drawArrowHead(p, QPointF(3.5, 6), QPointF(7, 3), QPointF(7, 9));
        break;
    case StockSymbol::cartAdd:
        drawBasket(p);
        p.drawLine(QPointF(10, 10), QPointF(10, 15));
        p.drawLine(QPointF(7.5, 12.5), QPointF(12.5, 12.5));
        break;
    case StockSymbol::add:
        p.drawLine(QPointF(10, 3), QPointF(10, 17));
        p.drawLine(QPointF(3, 10), QPointF(17, 10));
        break;
    case StockSymbol::priority:
        p.drawEllipse(QPointF(10, 10), 7.5, 7.5);
        p.drawLine(QPointF(10, 5.5), QPointF(10, 11));
        // The dot is filled; it comes last, so the brush needs no resetting.
        p.setBrush(color);
        p.drawEllipse(QPointF(10, 14.2), 0.6, 0.6);
        break;
    case StockSymbol::tick:
        p.drawLine(QPointF(3.5, 10.5), QPointF(8, 15));
        p.drawLine(QPointF(8, 15), QPointF(16.5, 5));
        break;
    }
    return QIcon(pixmap);
}

} // namespace norvan
