#pragma once

#include <QColor>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <optional>

class QPainter;

namespace norvan {

// The icons of the drawing kinds, drawn in code: no font on the terminal is sure to carry them, and
// paths stay sharp at every zoom.
enum class FloorIcon {
    barGlass,
    door,
    window,
    flower,
    television,
    toilets,
    kitchenPot,
    cashRegister,
    coffeeMaker,
    stairs,
    beachUmbrella,
};

// The icon of a drawing kind; walls, columns, texts and unknown kinds have none.
std::optional<FloorIcon> floorItemIcon(const QString& kind);

// Paints an icon into a square box in one colour.
void paintFloorIcon(QPainter& painter, FloorIcon icon, const QRectF& box, const QColor& color);
// The icon alone on a transparent square of that side, for a label or a button.
QPixmap floorIconPixmap(FloorIcon icon, int side, const QColor& color);

} // namespace norvan
