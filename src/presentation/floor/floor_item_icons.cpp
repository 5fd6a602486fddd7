/*
 * Paints a small one-colour sign for a drawing kind. floorItemIcon maps the kind's key to an icon,
 * and paintFloorIcon prepares the painter and passes it to the helper for that icon. The helpers
 * take no colour of their own but read it from the pen, so the pen has to be set before they run.
 * Several of them leave a brush or another pen behind, and paintFloorIcon puts the painter back
 * afterwards.
 */
#include "presentation/floor/floor_item_icons.h"
#include "presentation/shell/drawn_icons.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

namespace norvan {
namespace {

// Every icon is drawn on a 24 × 24 grid with a stroke of 2, filled parts in the same colour.

void barGlass(QPainter& p) {
    QPainterPath bowl;
    bowl.moveTo(4, 4);
    bowl.lineTo(20, 4);
    bowl.lineTo(12, 13);
    bowl.closeSubpath();
    p.drawPath(bowl);
    // The fill colour is passed directly, so the painter's brush stays empty. The stroke before it
    // gives the filled bowl its rounded corners.
    p.fillPath(bowl, p.pen().color());
    p.drawLine(QPointF(12, 13), QPointF(12, 20));
    p.drawLine(QPointF(7.5, 20.5), QPointF(16.5, 20.5));
}

void door(QPainter& p) {
    p.drawRect(QRectF(6, 3, 12, 17.5));
    p.drawLine(QPointF(3, 21), QPointF(21, 21));
    // The brush is set after the frame is drawn; set earlier, it would fill the whole door and
    // hide the handle.
    p.setBrush(p.pen().color());
    p.drawEllipse(QPointF(14.8, 12), 0.9, 0.9);
}

void window(QPainter& p) {
    p.drawRoundedRect(QRectF(4, 4, 16, 16), 1, 1);
    p.drawLine(QPointF(12, 4), QPointF(12, 20));
    p.drawLine(QPointF(4, 12), QPointF(20, 12));
}

void flower(QPainter& p) {
    p.drawLine(QPointF(12, 12), QPointF(12, 21));
    p.setBrush(p.pen().color());
    // Four petals, each 3.4 from the flower's middle at (12, 8). They are filled, as are the
    // leaves below, because the brush stays set.
    for (const QPointF centre : {QPointF(12, 4.6), QPointF(15.4, 8), QPointF(12, 11.4), QPointF(8.6, 8)})
        p.drawEllipse(centre, 2.2, 2.2);
    // The two leaves mirror each other: -1 puts one at x 8.4 turned by 30, 1 puts the other at x
    // 15.6 turned by -30, so both outer tips rise. Saving and restoring keeps the second from
    // starting in the first one's turned coordinates.
    for (const qreal side : {-1.0, 1.0}) {
        p.save();
        p.translate(12 + side * 3.6, 17);
        p.rotate(side * -30);
        p.drawEllipse(QPointF(0, 0), 3.2, 1.4);
        p.restore();
    }
}

void television(QPainter& p) {
    p.drawRoundedRect(QRectF(3, 5, 18, 12), 1.5, 1.5);
    p.drawLine(QPointF(12, 17), QPointF(12, 20.5));
    p.drawLine(QPointF(8, 20.5), QPointF(16, 20.5));
}

void toilets(QPainter& p) {
    const QColor color = p.pen().color();
    p.setBrush(color);
    p.drawEllipse(QPointF(6.5, 4.5), 1.6, 1.6);
    p.drawEllipse(QPointF(17.5, 4.5), 1.6, 1.6);
    p.drawRoundedRect(QRectF(4.6, 8, 3.8, 6), 1, 1);
    p.drawLine(QPointF(5.6, 14), QPointF(5.6, 20));
    p.drawLine(QPointF(7.4, 14), QPointF(7.4, 20));
    QPainterPath dress;
    dress.moveTo(16, 8);
    dress.lineTo(19, 8);
    dress.lineTo(20.5, 15);
    dress.lineTo(14.5, 15);
    dress.closeSubpath();
    p.drawPath(dress);
    p.drawLine(QPointF(16.5, 15), QPointF(16.5, 20));
    p.drawLine(QPointF(18.5, 15), QPointF(18.5, 20));
    // The thinner dividing line comes last because this pen replaces the one of width 2 that the
    // figures are drawn with.
    p.setPen(QPen(color, 1));
    p.drawLine(QPointF(12, 3), QPointF(12, 21));
}

void kitchenPot(QPainter& p) {
    // The path stays open at the top, and the two curves round the bottom corners by 3 units. With
    // no brush set, just the outline shows.
    QPainterPath body;
    body.moveTo(5, 10);
    body.lineTo(5, 17);
    body.quadTo(5, 20, 8, 20);
    body.lineTo(16, 20);
    body.quadTo(19, 20, 19, 17);
    body.lineTo(19, 10);
    p.drawPath(body);
    p.drawLine(QPointF(3.5, 8), QPointF(20.5, 8));
    p.drawLine(QPointF(10.5, 5.5), QPointF(13.5, 5.5));
    p.drawLine(QPointF(2, 11.5), QPointF(5, 11.5));
    p.drawLine(QPointF(19, 11.5), QPointF(22, 11.5));
}

void cashRegister(QPainter& p) {
    p.drawRect(QRectF(6, 3, 12, 4.5));
    p.drawLine(QPointF(12, 7.5), QPointF(12, 10));
    QPainterPath body;
    body.moveTo(4, 10);
    body.lineTo(20, 10);
    body.lineTo(21, 20.5);
    body.lineTo(3, 20.5);
    body.closeSubpath();
    p.drawPath(body);
    // The colour has to be read before the pen is switched off, since the new pen no longer
    // carries it.
    p.setBrush(p.pen().color());
    // Without a pen the keys stay 2 × 2. A stroke of 2 would add 1 on every side, and the two
    // rows, 1.4 apart, would run together.
    p.setPen(Qt::NoPen);
    for (const qreal y : {12.6, 16.0})
        for (const qreal x : {6.6, 11.0, 15.4})
            p.drawRect(QRectF(x, y, 2, 2));
}

void coffeeMaker(QPainter& p) {
    // One open line: along the base to the left, up the back, across the top, down to 8 and back
    // again. The right side below 8 stays open around the cup.
    QPainterPath frame;
    frame.moveTo(20, 21);
    frame.lineTo(4, 21);
    frame.lineTo(4, 3);
    frame.lineTo(20, 3);
    frame.lineTo(20, 8);
    frame.lineTo(4, 8);
    p.drawPath(frame);
    p.drawLine(QPointF(12, 8), QPointF(12, 10.5));
    QPainterPath cup;
    cup.moveTo(8.5, 13);
    cup.lineTo(15.5, 13);
    cup.lineTo(15, 18);
    cup.lineTo(9, 18);
    cup.closeSubpath();
    p.drawPath(cup);
    // Qt counts arc angles in sixteenths of a degree, with negative spans clockwise. Starting at
    // the top and running 180 clockwise draws the right half, which is the cup's handle.
    p.drawArc(QRectF(13.5, 13.8, 4, 3.4), 90 * 16, -180 * 16);
}

void stairs(QPainter& p) {
    p.drawRoundedRect(QRectF(3, 3, 18, 18), 2, 2);
    QPainterPath steps;
    steps.moveTo(6.5, 17.5);
    steps.lineTo(10, 17.5);
    steps.lineTo(10, 14);
    steps.lineTo(13.5, 14);
    steps.lineTo(13.5, 10);
    steps.lineTo(17.5, 10);
    steps.lineTo(17.5, 6.5);
    p.drawPath(steps);
}

void beachUmbrella(QPainter& p) {
    QPainterPath canopy;
    canopy.moveTo(3, 11);
    // The arc starts at the left end of the ellipse, (3, 11), where the path already is, so no
    // joining line appears. The negative sweep takes it over the top to (21, 11), and closing the
    // path gives the flat lower edge.
    canopy.arcTo(QRectF(3, 2.5, 18, 17), 180, -180);
    canopy.closeSubpath();
    p.drawPath(canopy);
    p.fillPath(canopy, p.pen().color());
    p.drawLine(QPointF(12, 11), QPointF(12, 20.5));
    p.drawLine(QPointF(6, 21), QPointF(18, 21));
}

} // namespace

std::optional<FloorIcon> floorItemIcon(const QString& kind) {
    static const QHash<QString, FloorIcon> icons{
        {QStringLiteral("barra"), FloorIcon::barGlass},
        {QStringLiteral("puerta"), FloorIcon::door},
        {QStringLiteral("ventana"), FloorIcon::window},
        {QStringLiteral("planta"), FloorIcon::flower},
        {QStringLiteral("tele"), FloorIcon::television},
        {QStringLiteral("aseos"), FloorIcon::toilets},
        {QStringLiteral("cocina"), FloorIcon::kitchenPot},
        {QStringLiteral("caja"), FloorIcon::cashRegister},
        {QStringLiteral("cafetera"), FloorIcon::coffeeMaker},
        {QStringLiteral("escalera"), FloorIcon::stairs},
        {QStringLiteral("sombrilla"), FloorIcon::beachUmbrella},
    };
    const auto found = icons.constFind(kind);
    if (found == icons.constEnd())
        return std::nullopt;
    return *found;
}

void paintFloorIcon(QPainter& painter, FloorIcon icon, const QRectF& box, const QColor& color) {
    painter.save();
    painter.translate(box.topLeft());
    // The pen's width scales with the grid: in a 48 × 48 box the stroke of 2 comes out 4 wide. A
    // box that is not square would stretch the icon.
    painter.scale(box.width() / 24, box.height() / 24);
    painter.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    // There is no default case, so a new icon needs its own case here or nothing is painted for
    // it.
    switch (icon) {
    case FloorIcon::barGlass:
        barGlass(painter);
        break;
    case FloorIcon::door:
        door(painter);
        break;
    case FloorIcon::window:
        window(painter);
        break;
    case FloorIcon::flower:
        flower(painter);
        break;
    case FloorIcon::television:
        television(painter);
        break;
    case FloorIcon::toilets:
        toilets(painter);
        break;
    case FloorIcon::kitchenPot:
        kitchenPot(painter);
        break;
    case FloorIcon::cashRegister:
        cashRegister(painter);
        break;
    case FloorIcon::coffeeMaker:
        coffeeMaker(painter);
        break;
    case FloorIcon::stairs:
        stairs(painter);
        break;
    case FloorIcon::beachUmbrella:
        beachUmbrella(painter);
        break;
    }
    painter.restore();
}

QPixmap floorIconPixmap(FloorIcon icon, int side, const QColor& color) {
    return paintedPixmap(QSize(side, side), 1, [&](QPainter& painter) {
        paintFloorIcon(painter, icon, QRectF(0, 0, side, side), color);
    });
}

} // namespace norvan
