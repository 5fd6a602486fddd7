/*
 * Loads a room, copies it with changes and writes its layout form, keeping the built-in tariff
 * alongside the optional tariff id.
 */
#include "domain/room.h"

namespace norvan {

Room Room::fromRow(const Row& row) {
    Room room;
    room.id = rowText(row, "id");
    room.name = rowText(row, "name");
    room.tariff = tariffFromName(rowText(row, "tariff"));
    room.tariffId = rowTextOr(row, "tariffId");
    return room;
}

Room Room::copyWith(const Changes& changes) const {
    Room room = *this;
    if (changes.name)
        room.name = *changes.name;
    if (changes.tariffId) {
        room.tariffId = *changes.tariffId;
        // An id that names no built-in tariff leaves barra here, while `effectiveTariff` still
        // returns the id itself.
        room.tariff = findTariff(*changes.tariffId).value_or(Tariff::barra);
    }
    return room;
}

Json Room::toLayoutJson() const {
    Json layout = Json::object();
    layout["id"] = id;
    layout["name"] = name;
    layout["tariffId"] = effectiveTariff();
    return layout;
}

} // namespace norvan
