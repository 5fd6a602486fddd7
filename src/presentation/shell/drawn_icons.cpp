/*
 * Draws the interface symbols in code with QPainter, in the colour the caller passes.
 * drawnSymbol() picks the drawing function for a symbol; that function describes the shape in a
 * small coordinate square and hands it to paintedPixmap(), which prepares the transparent pixmap
 * and the painter. The pen and brush set in one drawing last until changed, so the order of the
 * steps inside a function matters.
 */
#include "presentation/shell/drawn_icons.h"

#include "presentation/shell/theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace norvan {

// The size is in logical units and the pixmap holds size times ratio pixels: 32×32 at ratio 2
// gives 64×64. With the device pixel ratio set, draw keeps working in logical units and need not
// know the ratio.
QPixmap paintedPixmap(QSize size, qreal ratio, const std::function<void(QPainter&)>& draw) {
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap has undefined contents, so it is cleared before painting.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    // The painter is ended explicitly so that it no longer holds the pixmap when it is returned.
    p.end();
    return pixmap;
}

QIcon paintedIcon(QSize size, qreal ratio, const std::function<void(QPainter&)>& draw) {
    return QIcon(paintedPixmap(size, ratio, draw));
}

namespace {

// A 32×32 symbol at twice the pixels, so it stays sharp on scaled screens.
template <typename Draw> QPixmap drawn(const QColor& color, Draw&& draw) {
    // Capturing by reference is enough because paintedPixmap() runs the drawing before it returns.
    // The pen set here is the default that the symbols below change when they need another.
    return paintedPixmap(QSize(32, 32), 2, [&](QPainter& p) {
        p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        draw(p);
    });
}

// A key outline with its tip at the left, (3, 16), and a cross centred at (19.5, 16) in the wide
// part.
QPixmap backspace(const QColor& color) {
    return drawn(color, [](QPainter& p) {
        QPainterPath outline;
        outline.moveTo(3, 16);
        outline.lineTo(11, 7);
        outline.lineTo(29, 7);
        outline.lineTo(29, 25);
        outline.lineTo(11, 25);
        outline.closeSubpath();
        p.drawPath(outline);
        p.drawLine(QPointF(15, 11.5), QPointF(24, 20.5));
        p.drawLine(QPointF(24, 11.5), QPointF(15, 20.5));
    });
}

QPixmap print(const QColor& color) {
    return drawn(color, [](QPainter& p) {
        p.drawRect(QRectF(9, 4, 14, 7));                // paper in
        p.drawRoundedRect(QRectF(3, 11, 26, 12), 3, 3); // body
        const QRectF out(9, 18, 14, 10);                // paper out, over the body
        // Clear mode erases whatever lies under the outgoing sheet. The body ends at y 23 and the
        // sheet covers y 18 to 28, so the body's lower edge would otherwise run across the paper.
        // The mode must go back to SourceOver, or the lines that follow would erase instead of
        // draw.
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.fillRect(out, Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.drawRect(out);
        p.drawLine(QPointF(12, 22), QPointF(20, 22));
        p.drawLine(QPointF(12, 25), QPointF(18, 25));
    });
}

QPixmap wallet(const QColor& color) {
    return drawn(color, [&](QPainter& p) {
        p.drawRoundedRect(QRectF(4, 9, 24, 17), 3, 3);
        p.drawLine(QPointF(7, 9), QPointF(22, 5)); // the flap behind
        p.drawLine(QPointF(22, 5), QPointF(24, 9));
        p.drawRoundedRect(QRectF(19, 14, 9, 7), 2, 2); // clasp
        // The brush is set this late so that the wallet and the clasp stay hollow and only the dot
        // is filled.
        p.setBrush(color);
        p.drawEllipse(QPointF(23, 17.5), 1, 1);
    });
}

// One drawing serves both keyboard symbols. With hide the body moves up by 4 units and ends at y
// 20, leaving room below for the chevron between y 24 and 29.
QPixmap keyboard(bool hide, const QColor& color) {
    return drawn(color, [&](QPainter& p) {
        // Kept for the chevron, which needs the round caps after the keys have been painted
        // without a pen.
        const QPen outline = p.pen();
        p.setPen(QPen(color, 2));
        const QRectF body = hide ? QRectF(3, 4, 26, 16) : QRectF(3, 8, 26, 16);
        p.drawRoundedRect(body, 3, 3);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        // Two rows of five keys, placed relative to the body so they move with it. The last column
        // starts at 3 + 4 + 4 × 4.4 = 24.6 and ends at 26.8, inside the right edge at 29.
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 5; ++col)
                p.drawRect(QRectF(body.left() + 4 + col * 4.4, body.top() + 3.5 + row * 4, 2.2, 2.2));
        // The space bar, measured from the bottom: with the body at y 8 to 24 it starts at 19.5,
        // below the second row of keys, which ends at 17.7.
        p.drawRect(QRectF(body.left() + 7, body.bottom() - 4.5, 12, 2.2));
        if (hide) {
            p.setPen(outline);
            // The brush goes back to none, or the open chevron would be filled as a triangle.
            p.setBrush(Qt::NoBrush);
            QPainterPath chevron;
            chevron.moveTo(11, 24);
            chevron.lineTo(16, 29);
            chevron.lineTo(21, 24);
            p.drawPath(chevron);
        }
    });
}

QPixmap minus(const QColor& color) {
    return drawn(color, [](QPainter& p) { p.drawLine(QPointF(8, 16), QPointF(24, 16)); });
}

// Both strokes cross at the centre, (16, 16), and the horizontal one matches minus(), so the two
// symbols line up as a pair.
QPixmap plus(const QColor& color) {
    return drawn(color, [](QPainter& p) {
        p.drawLine(QPointF(8, 16), QPointF(24, 16));
        p.drawLine(QPointF(16, 8), QPointF(16, 24));
    });
}

QPixmap fitScreen(const QColor& color) {
    return drawn(color, [](QPainter& p) {
        for (const QPointF corner : {QPointF(4, 4), QPointF(28, 4), QPointF(28, 28), QPointF(4, 28)}) {
            // The sign points each arm towards the middle. For the corner (28, 4) across is -7 and
            // down is 7, so the bracket runs from (28, 11) through (28, 4) to (21, 4).
            const qreal across = corner.x() < 16 ? 7 : -7;
            const qreal down = corner.y() < 16 ? 7 : -7;
            QPainterPath bracket;
            bracket.moveTo(corner + QPointF(0, down));
            bracket.lineTo(corner);
            bracket.lineTo(corner + QPointF(across, 0));
            p.drawPath(bracket);
        }
        p.drawRoundedRect(QRectF(10, 11, 12, 10), 1.5, 1.5);
    });
}

QPixmap pencil(const QColor& color) {
    return drawn(color, [](QPainter& p) {
        QPainterPath pencil;
        pencil.moveTo(6, 26);
        pencil.lineTo(7.5, 20);
        pencil.lineTo(21, 6.5);
        pencil.lineTo(25.5, 11);
        pencil.lineTo(12, 24.5);
        pencil.closeSubpath();
        p.drawPath(pencil);
        // Marks off the blunt end: the line starts and ends on the pencil's two long sides and
        // runs parallel to the end edge.
        p.drawLine(QPointF(18, 9.5), QPointF(22.5, 14));
    });
}

QPixmap boxedPlus(const QColor& color) {
    return drawn(color, [](QPainter& p) {
        p.drawRoundedRect(QRectF(5, 5, 22, 22), 3, 3);
        p.drawLine(QPointF(11, 16), QPointF(21, 16));
        p.drawLine(QPointF(16, 11), QPointF(16, 21));
    });
}

QPixmap padlock(const QColor& color) {
    return drawn(color, [&color](QPainter& p) {
        p.setPen(QPen(color, 2.8));
        // Qt counts arc angles in sixteenths of a degree, from three o'clock and counterclockwise,
        // so this is the upper half. It ends at y 11.5, the middle of its rectangle, and the two
        // lines below carry the shackle down to the body at y 14.
        p.drawArc(QRectF(10, 4, 12, 15), 0, 180 * 16);
        p.drawLine(QPointF(10, 11.5), QPointF(10, 14));
        p.drawLine(QPointF(22, 11.5), QPointF(22, 14));
        // From here shapes are filled without an outline, so the body is solid and the shackle is
        // not.
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(QRectF(6, 14, 20, 15), 3, 3);
    });
}

QPixmap info(const QColor& color) {
    return drawn(color, [&color](QPainter& p) {
        p.drawEllipse(QPointF(16, 16), 12, 12);
        // The round cap is what makes drawPoint() leave a round dot, 2.6 units wide, above the
        // stem.
        p.setPen(QPen(color, 2.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(16, 14.5), QPointF(16, 22.5));
        p.drawPoint(QPointF(16, 10));
    });
}

// The on-screen keyboard's button: a smaller keyboard of dots.
QPixmap onScreenKeyboard(const QColor& ink) {
    // Its own square of 28 units at ratio 2 gives 56×56 pixels.
    return paintedPixmap(QSize(28, 28), 2, [&](QPainter& painter) {
        painter.setPen(QPen(ink, 2));
        painter.drawRoundedRect(QRectF(3, 7, 22, 14), 2, 2);
        // With round caps the points become the keys, 2.2 units across, at x 6.5 to 21.3 and y 11
        // and 14.5.
        painter.setPen(QPen(ink, 2.2, Qt::SolidLine, Qt::RoundCap));
        for (int row = 0; row < 2; ++row)
            for (int key = 0; key < 5; ++key)
                painter.drawPoint(QPointF(6.5 + key * 3.7, 11 + row * 3.5));
        painter.drawLine(QPointF(9, 18), QPointF(19, 18));
    });
}

QPixmap done(const QColor& ink) {
    // One pixel per unit here. The ring's pen is 4 wide, so it reaches from 2 to 46 and is not cut
    // off at the edge of the 48 square.
    return paintedPixmap(QSize(48, 48), 1, [&](QPainter& p) {
        p.setPen(QPen(ink, 4));
        p.drawEllipse(QRectF(4, 4, 40, 40));
        p.setPen(QPen(ink, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(14, 25), QPointF(21, 32), QPointF(34, 17)}));
    });
}

QPixmap updateBadge(const QColor& ink) {
    return paintedPixmap(QSize(56, 56), 1, [&](QPainter& painter) {
        painter.setPen(QPen(ink, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawLine(QPointF(26, 10), QPointF(26, 36));
        painter.drawPolyline(QPolygonF({QPointF(15, 26), QPointF(26, 37), QPointF(37, 26)}));
        painter.drawLine(QPointF(12, 46), QPointF(40, 46));
        painter.setPen(Qt::NoPen);
        // The dot takes its colour from the theme and not from ink, so it stands out from the
        // arrow. It covers x 36 to 52 and y 4 to 20, clear of the arrow.
        painter.setBrush(themeColor(Role::alarm));
        painter.drawEllipse(QPointF(44, 12), 8, 8);
    });
}

// Uses the caller's pen and expects the 20-unit square of stockSymbol(), where it serves both the
// basket and the symbol for adding to the cart. The handle is the upper half of an ellipse and
// ends at y 7, just above the rim at y 8.
void drawBasket(QPainter& p) {
    QPainterPath basket;
    basket.moveTo(3, 8);
    basket.lineTo(17, 8);
    basket.lineTo(15, 17);
    basket.lineTo(5, 17);
    basket.closeSubpath();
    p.drawPath(basket);
    p.drawArc(QRectF(6, 2, 8, 10), 0, 180 * 16);
}

// Draws two strokes from the tip, so the head stays open and takes the caller's pen.
void drawArrowHead(QPainter& p, QPointF tip, QPointF a, QPointF b) {
    p.drawLine(tip, a);
    p.drawLine(tip, b);
}

// The replenishment page's symbols, on a 20-unit square.
QPixmap stockSymbol(Symbol symbol, const QColor& color) {
    return paintedPixmap(QSize(40, 40), 1, [&](QPainter& p) {
        p.scale(2, 2);
        p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        switch (symbol) {
        case Symbol::stockBlocked:
            p.drawEllipse(QPointF(10, 10), 7.5, 7.5);
            // The bar's ends lie 5.3 units from the centre on both axes, about 7.5 along the
            // diagonal, so they meet the circle.
            p.drawLine(QPointF(4.7, 15.3), QPointF(15.3, 4.7));
            break;
        case Symbol::stockBasket:
            drawBasket(p);
            break;
        case Symbol::stockBox:
            p.drawRect(QRectF(3, 7, 14, 10));
            p.drawLine(QPointF(2, 7), QPointF(5, 3));
            p.drawLine(QPointF(5, 3), QPointF(15, 3));
            p.drawLine(QPointF(15, 3), QPointF(18, 7));
            p.drawLine(QPointF(8, 11), QPointF(12, 11));
            break;
        case Symbol::stockRefresh:
            // Starts at 30 degrees and spans 300, which leaves a gap of 60 at the right. The
            // arrow's tip sits where the arc starts, near (15.6, 6.8).
            p.drawArc(QRectF(3.5, 3.5, 13, 13), 30 * 16, 300 * 16);
            drawArrowHead(p, QPointF(15.6, 6.8), QPointF(15.9, 2.8), QPointF(12, 6));
            break;
        case Symbol::stockUndo:
            // The right half of an ellipse, from its lowest point (11, 17) to its highest (11, 6).
            // The two lines start from those points and run to the left, the upper one ending in
            // the arrow head.
            p.drawArc(QRectF(5, 6, 12, 11), -90 * 16, 180 * 16);
            p.drawLine(QPointF(11, 17), QPointF(6, 17));
            p.drawLine(QPointF(11, 6), QPointF(3.5, 6));
            drawArrowHead(p, QPointF(3.5, 6), QPointF(7, 3), QPointF(7, 9));
            break;
        case Symbol::stockCartAdd:
            drawBasket(p);
            p.drawLine(QPointF(10, 10), QPointF(10, 15));
            p.drawLine(QPointF(7.5, 12.5), QPointF(12.5, 12.5));
            break;
        case Symbol::stockAdd:
            p.drawLine(QPointF(10, 3), QPointF(10, 17));
            p.drawLine(QPointF(3, 10), QPointF(17, 10));
            break;
        case Symbol::stockPriority:
            p.drawEllipse(QPointF(10, 10), 7.5, 7.5);
            p.drawLine(QPointF(10, 5.5), QPointF(10, 11));
            // Set after the circle so that just the dot of the exclamation mark is filled.
            p.setBrush(color);
            p.drawEllipse(QPointF(10, 14.2), 0.6, 0.6);
            break;
        case Symbol::stockTick:
            p.drawLine(QPointF(3.5, 10.5), QPointF(8, 15));
            p.drawLine(QPointF(8, 15), QPointF(16.5, 5));
            break;
        // A symbol without a drawing here leaves the pixmap transparent, not null.
        default:
            break;
        }
    });
}

// A document type's symbol, on a 20-unit square.
QPixmap documentSymbolPixmap(Symbol symbol, const QColor& color) {
    return paintedPixmap(QSize(56, 56), 1, [&](QPainter& p) {
        // 20 units times 2.8 fill the 56 pixels, so these shapes use the same units as
        // stockSymbol().
        p.scale(2.8, 2.8);
        p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        if (symbol == Symbol::documentWriteOff) {
            p.drawRect(QRectF(2, 5, 16, 10));
            p.drawEllipse(QPointF(10, 10), 2.5, 2.5);
            p.drawLine(QPointF(3, 18), QPointF(17, 2));
        } else if (symbol == Symbol::documentRefund) {
            // The same arc and lines as the undo symbol above.
            p.drawArc(QRectF(5, 6, 12, 11), -90 * 16, 180 * 16);
            p.drawLine(QPointF(11, 17), QPointF(6, 17));
            p.drawLine(QPointF(11, 6), QPointF(3.5, 6));
            p.drawLine(QPointF(3.5, 6), QPointF(7, 3));
            p.drawLine(QPointF(3.5, 6), QPointF(7, 9));
        } else if (symbol == Symbol::invoice) {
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
        } else if (symbol == Symbol::deliveryNote) {
            p.drawRect(QRectF(1.5, 5, 11, 9));
            // The cab is left open on its left side, where the right edge of the load, at x 12.5,
            // already draws the line.
            QPainterPath cab;
            cab.moveTo(12.5, 8);
            cab.lineTo(16, 8);
            cab.lineTo(18.5, 11);
            cab.lineTo(18.5, 14);
            cab.lineTo(12.5, 14);
            p.drawPath(cab);
            p.drawEllipse(QPointF(5, 15.5), 1.8, 1.8);
            p.drawEllipse(QPointF(15, 15.5), 1.8, 1.8);
        } else {
            // A long receipt with a torn foot.
            QPainterPath strip;
            strip.moveTo(5, 1.5);
            strip.lineTo(15, 1.5);
            strip.lineTo(15, 18.5);
            // From here the foot zigzags between y 18.5 and 17, which cuts three notches into the
            // paper.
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
    });
}

} // namespace

// The pixmaps differ in size and ratio: most shapes fill 32×32 units at ratio 2, while the stock
// and document symbols are 40 and 56 pixels at ratio 1. A symbol that is not drawn here gives a
// null pixmap, which a caller can test with isNull().
QPixmap drawnSymbol(Symbol symbol, const QColor& color) {
    switch (symbol) {
    case Symbol::backspace:
        return backspace(color);
    case Symbol::print:
        return print(color);
    case Symbol::wallet:
        return wallet(color);
    case Symbol::keyboard:
        return keyboard(false, color);
    case Symbol::hideKeyboard:
        return keyboard(true, color);
    case Symbol::minus:
        return minus(color);
    case Symbol::plus:
        return plus(color);
    case Symbol::fitScreen:
        return fitScreen(color);
    case Symbol::pencil:
        return pencil(color);
    case Symbol::boxedPlus:
        return boxedPlus(color);
    case Symbol::padlock:
        return padlock(color);
    case Symbol::info:
        return info(color);
    case Symbol::onScreenKeyboard:
        return onScreenKeyboard(color);
    case Symbol::done:
        return done(color);
    case Symbol::updateBadge:
        return updateBadge(color);
    case Symbol::stockBlocked:
    case Symbol::stockBasket:
    case Symbol::stockBox:
    case Symbol::stockRefresh:
    case Symbol::stockUndo:
    case Symbol::stockCartAdd:
    case Symbol::stockAdd:
    case Symbol::stockPriority:
    case Symbol::stockTick:
        return stockSymbol(symbol, color);
    // The sale has no branch of its own in documentSymbolPixmap() and gets the receipt, its
    // fallback.
    case Symbol::documentSale:
    case Symbol::documentWriteOff:
    case Symbol::documentRefund:
    case Symbol::invoice:
    case Symbol::deliveryNote:
        return documentSymbolPixmap(symbol, color);
    default:
        return {};
    }
}

} // namespace norvan
