/*
 * Builds a table from its database row, compares two tables by their layout and writes that layout
 * as JSON. A new layout field has to be added to fromRow(), sameLayout() and toLayoutJson() alike,
 * or it would be lost in one of them.
 */
#include "domain/dining_table.h"

namespace norvan {

DiningTable DiningTable::fromRow(const Row& row) {
    DiningTable table;
    table.id = rowText(row, "id");
    table.roomId = rowText(row, "roomId");
    table.name = rowText(row, "name");
    table.x = rowReal(row, "x");
    table.y = rowReal(row, "y");
    table.seats = rowInteger(row, "seats");
    table.gridX = rowIntegerOr(row, "gridX", 0);
    table.gridY = rowIntegerOr(row, "gridY", 0);
    table.shape = rowTextOr(row, "shape", QStringLiteral("square"));
    table.width = rowIntegerOr(row, "width", 0);
    table.height = rowIntegerOr(row, "height", 0);
    table.rotation = rowIntegerOr(row, "rotation", 0);
    table.color = rowIntegerOr(row, "color", 0);
    table.tariffId = rowTextOr(row, "tariffId");
    return table;
}

qint64 DiningTable::defaultWidth(const QString& shape) {
    // Any other shape, an unknown one included, gets 164.
    return shape == QLatin1String("bar") || shape == QLatin1String("rectangle") ? 210 : 164;
}

// The id is not compared either, so two different tables with equal fields count as the same
// layout.
bool DiningTable::sameLayout(const DiningTable& other) const {
    return roomId == other.roomId && name == other.name && seats == other.seats && gridX == other.gridX &&
           gridY == other.gridY && shape == other.shape && width == other.width && height == other.height &&
           rotation == other.rotation && color == other.color && tariffId == other.tariffId;
}

// Carries the id, which sameLayout() ignores, and writes a width or height of 0 as it is, without
// putting the default size in its place.
Json DiningTable::toLayoutJson() const {
    Json layout = Json::object();
    layout["id"] = id;
    layout["roomId"] = roomId;
    layout["name"] = name;
    layout["seats"] = seats;
    layout["gridX"] = gridX;
    layout["gridY"] = gridY;
    layout["shape"] = shape;
    layout["width"] = width;
    layout["height"] = height;
    layout["rotation"] = rotation;
    layout["color"] = color;
    layout["tariffId"] = tariffId;
    return layout;
}

} // namespace norvan
