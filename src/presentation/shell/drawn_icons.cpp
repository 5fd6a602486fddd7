#include "presentation/shell/drawn_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace norvan {
namespace {

// A 32×32 icon at twice the pixels, so it stays sharp on scaled screens.
template <typename Draw> QIcon drawn(const QColor& color, Draw&& draw) {
    const qreal ratio = 2;
    QPixmap pixmap(QSize(32, 32) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    draw(p);
    p.end();
    return QIcon(pixmap);
}

} // namespace

QIcon backspaceIcon(const QColor& color) {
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

QIcon printIcon(const QColor& color) {
    return drawn(color, [](QPainter& p) {
        p.drawRect(QRectF(9, 4, 14, 7));                // paper in
        p.drawRoundedRect(QRectF(3, 11, 26, 12), 3, 3); // body
        const QRectF out(9, 18, 14, 10);                // paper out, over the body
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.fillRect(out, Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.drawRect(out);
        p.drawLine(QPointF(12, 22), QPointF(20, 22));
        p.drawLine(QPointF(12, 25), QPointF(18, 25));
    });
}

QIcon walletIcon(const QColor& color) {
    return drawn(color, [&](QPainter& p) {
        p.drawRoundedRect(QRectF(4, 9, 24, 17), 3, 3);
        p.drawLine(QPointF(7, 9), QPointF(22, 5)); // the flap behind
        p.drawLine(QPointF(22, 5), QPointF(24, 9));
        p.drawRoundedRect(QRectF(19, 14, 9, 7), 2, 2); // clasp
        p.setBrush(color);
        p.drawEllipse(QPointF(23, 17.5), 1, 1);
    });
}

QIcon keyboardIcon(bool hide, const QColor& color) {
    return drawn(color, [&](QPainter& p) {
        const QPen outline = p.pen();
        p.setPen(QPen(color, 2));
        const QRectF body = hide ? QRectF(3, 4, 26, 16) : QRectF(3, 8, 26, 16);
        p.drawRoundedRect(body, 3, 3);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 5; ++col)
                p.drawRect(QRectF(body.left() + 4 + col * 4.4, body.top() + 3.5 + row * 4, 2.2, 2.2));
        p.drawRect(QRectF(body.left() + 7, body.bottom() - 4.5, 12, 2.2));
        if (hide) {
            p.setPen(outline);
            p.setBrush(Qt::NoBrush);
            QPainterPath chevron;
            chevron.moveTo(11, 24);
            chevron.lineTo(16, 29);
            chevron.lineTo(21, 24);
            p.drawPath(chevron);
        }
    });
}

QIcon minusIcon(const QColor& color) {
    return drawn(color, [](QPainter& p) { p.drawLine(QPointF(8, 16), QPointF(24, 16)); });
}

QIcon plusIcon(const QColor& color) {
    return drawn(color, [](QPainter& p) {
        p.drawLine(QPointF(8, 16), QPointF(24, 16));
        p.drawLine(QPointF(16, 8), QPointF(16, 24));
    });
}

QIcon fitScreenIcon(const QColor& color) {
    return drawn(color, [](QPainter& p) {
        for (const QPointF corner : {QPointF(4, 4), QPointF(28, 4), QPointF(28, 28), QPointF(4, 28)}) {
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

QIcon pencilIcon(const QColor& color) {
    return drawn(color, [](QPainter& p) {
        QPainterPath pencil;
        pencil.moveTo(6, 26);
        pencil.lineTo(7.5, 20);
        pencil.lineTo(21, 6.5);
        pencil.lineTo(25.5, 11);
        pencil.lineTo(12, 24.5);
        pencil.closeSubpath();
        p.drawPath(pencil);
        p.drawLine(QPointF(18, 9.5), QPointF(22.5, 14));
    });
}

QIcon boxedPlusIcon(const QColor& color) {
    return drawn(color, [](QPainter& p) {
        p.drawRoundedRect(QRectF(5, 5, 22, 22), 3, 3);
        p.drawLine(QPointF(11, 16), QPointF(21, 16));
        p.drawLine(QPointF(16, 11), QPointF(16, 21));
    });
}

QIcon padlockIcon(const QColor& color) {
    return drawn(color, [&color](QPainter& p) {
        p.setPen(QPen(color, 2.8));
        p.drawArc(QRectF(10, 4, 12, 15), 0, 180 * 16);
        p.drawLine(QPointF(10, 11.5), QPointF(10, 14));
        p.drawLine(QPointF(22, 11.5), QPointF(22, 14));
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(QRectF(6, 14, 20, 15), 3, 3);
    });
}

QIcon infoIcon(const QColor& color) {
    return drawn(color, [&color](QPainter& p) {
        p.drawEllipse(QPointF(16, 16), 12, 12);
        p.setPen(QPen(color, 2.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(16, 14.5), QPointF(16, 22.5));
        p.drawPoint(QPointF(16, 10));
    });
}

} // namespace norvan
