/*
 * Splits the look of a drawing into working it out and painting it. floorItemShapeGeometry settles
 * the colours, corners, icon, label and scale and returns them as a plain value that can be
 * compared; paintFloorItemShape then draws from that value without looking at the item again. Both
 * take the label's font from labelFont, so the measured size matches the text that is painted.
 */
#include "presentation/floor/floor_item_shape.h"

#include "presentation/floor/floor_geometry.h"
#include "presentation/floor/floor_painting.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPalette>
#include <algorithm>

namespace norvan {
namespace {

// This is separate from the constant of the same name in floor_geometry.cpp; both are local to
// their files.
constexpr qreal kContentMargin = 3;
constexpr qreal kIconShare = 0.55;
constexpr qreal kSmallestIcon = 14;
constexpr qreal kLargestIcon = 44;
constexpr qreal kGapAcross = 4;
constexpr qreal kGapDown = 2;

QColor kindColor(const QString& kind) {
    static const QHash<QString, QRgb> colors{
        {QStringLiteral("barra"), 0xFF8D6E63},     {QStringLiteral("puerta"), 0xFF6D4C41},
        {QStringLiteral("ventana"), 0xFF0288D1},   {QStringLiteral("pared"), 0xFF455A64},
        {QStringLiteral("columna"), 0xFF78909C},   {QStringLiteral("planta"), 0xFF2E7D32},
        {QStringLiteral("tele"), 0xFF37474F},      {QStringLiteral("aseos"), 0xFF3949AB},
        {QStringLiteral("cocina"), 0xFFEF6C00},    {QStringLiteral("caja"), 0xFF2E7D32},
        {QStringLiteral("cafetera"), 0xFF6D4C41},  {QStringLiteral("escalera"), 0xFF607D8B},
        {QStringLiteral("sombrilla"), 0xFFF9A825},
    };
    // Kinds not in the table, texto among them, get the same grey as a pared.
    return QColor::fromRgba(colors.value(kind, 0xFF455A64));
}

QColor withOpacity(QColor color, qreal opacity) {
    // Replaces the colour's alpha rather than multiplying it, so a half-transparent colour also
    // ends up at exactly this opacity.
    color.setAlphaF(float(opacity));
    return color;
}

QFont labelFont(int size) {
    return floorFont(size, QFont::Bold);
}

} // namespace

QColor floorItemColor(const FloorItem& item) {
    // A stored colour of 0 means that none was chosen.
    return item.color != 0 ? QColor::fromRgba(quint32(item.color)) : kindColor(item.kind);
}

FloorItemShapeGeometry floorItemShapeGeometry(const FloorItem& item, bool highlighted) {
    const bool wall = item.kind == QLatin1String("pared");
    const bool text = item.kind == QLatin1String("texto");
    const bool elliptical = item.kind == QLatin1String("columna") || item.kind == QLatin1String("planta") ||
                            item.kind == QLatin1String("sombrilla");

    FloorItemShapeGeometry shape;
    shape.bounds = floorItemBounds(item);
    shape.box = floorItemSize(item);
    shape.rotation = item.rotation;
    shape.color = floorItemColor(item);
    shape.fill = wall ? shape.color : text ? QColor(Qt::transparent) : withOpacity(shape.color, 0.16);
    // Radii of half the box turn the rounded rectangle into an ellipse, or a circle when the box
    // is square.
    shape.radii = elliptical ? shape.box / 2 : wall ? QSizeF(2, 2) : QSizeF(8, 8);
    if (highlighted) {
        shape.borderColor = QGuiApplication::palette().color(QPalette::Highlight);
        shape.borderWidth = 3;
    } else {
        shape.borderColor = text ? QColor(Qt::transparent) : withOpacity(shape.color, 0.7);
    }
    // A wall leaves with its content size and scale untouched, so hasContent() is false and just
    // the box is painted.
    if (wall)
        return shape;

    shape.icon = floorItemIcon(item.kind);
    // A texto shows its label even when the typed one is blank, as it would otherwise have nothing
    // to show. Other kinds get one only when something other than spaces was typed.
    if (text || !item.label.trimmed().isEmpty())
        shape.label = item.shownLabel();
    shape.labelSize = text ? 18 : 13;
    // Judged on the unturned box: 170 × 100 puts the label beside the icon, 150 × 100 puts it
    // below.
    shape.sideBySide = shape.box.width() >= 1.6 * shape.box.height();
    if (shape.icon) {
        // A shorter side of 60 gives an icon of 33. A side of 20 would give 11 and is raised to
        // 14, and one of 100 would give 55 and is cut to 44.
        const qreal side = std::min(shape.box.width(), shape.box.height()) * kIconShare;
        shape.iconSize = std::clamp(side, kSmallestIcon, kLargestIcon);
    }

    QSizeF labelSize;
    if (!shape.label.isEmpty()) {
        const QFontMetricsF metrics(labelFont(shape.labelSize));
        labelSize = QSizeF(metrics.horizontalAdvance(shape.label), metrics.height());
    }
    const QSizeF iconSize(shape.iconSize, shape.iconSize);
    // For an icon of 33 and a label of 50 × 16, side by side takes 87 × 33 and stacked takes 50 ×
    // 51. With neither, the size stays empty and nothing is painted over the box.
    if (!shape.icon)
        shape.contentSize = labelSize;
    else if (shape.label.isEmpty())
        shape.contentSize = iconSize;
    else if (shape.sideBySide)
        shape.contentSize = QSizeF(iconSize.width() + kGapAcross + labelSize.width(),
                                   std::max(iconSize.height(), labelSize.height()));
    else
        shape.contentSize = QSizeF(std::max(iconSize.width(), labelSize.width()),
                                   iconSize.height() + kGapDown + labelSize.height());

    // Icon and label stay upright, so their room comes from the turned bounding box and not from
    // the item's own box. If the margins use it all up, the scale stays 0 and the content is left
    // out.
    const QRectF area =
        shape.bounds.adjusted(kContentMargin, kContentMargin, -kContentMargin, -kContentMargin);
    if (area.width() > 0 && area.height() > 0) {
        shape.contentArea = area;
        shape.contentScale = fitDownScale(shape.contentSize, area.size());
    }
    return shape;
}

void paintFloorItemShape(QPainter& painter, const FloorItemShapeGeometry& shape) {
    paintTurnedBox(painter, shape.bounds, shape.box, shape.rotation, shape.radii, shape.fill,
                   QPen(shape.borderColor, shape.borderWidth));
    if (!shape.hasContent())
        return;

    painter.save();
    // With the origin at the middle of the area and the content centred on it, scaling shrinks the
    // content evenly towards that middle.
    painter.translate(shape.contentArea.center());
    painter.scale(shape.contentScale, shape.contentScale);
    const QRectF content(QPointF(-shape.contentSize.width() / 2, -shape.contentSize.height() / 2),
                         shape.contentSize);
    // The label starts with the whole content box and gives up the icon's part and the gap, in the
    // same layout that contentSize was measured for.
    QRectF labelBox = content;
    if (shape.icon) {
        QRectF iconBox(content.topLeft(), QSizeF(shape.iconSize, shape.iconSize));
        if (shape.sideBySide) {
            iconBox.moveTop(content.center().y() - shape.iconSize / 2);
            labelBox.setLeft(iconBox.right() + kGapAcross);
        } else {
            iconBox.moveLeft(content.center().x() - shape.iconSize / 2);
            labelBox.setTop(iconBox.bottom() + kGapDown);
        }
        paintFloorIcon(painter, *shape.icon, iconBox, shape.color);
    }
    if (!shape.label.isEmpty()) {
        painter.setFont(labelFont(shape.labelSize));
        painter.setPen(shape.color);
        painter.drawText(labelBox, Qt::AlignCenter | Qt::TextSingleLine, shape.label);
    }
    painter.restore();
}

} // namespace norvan
