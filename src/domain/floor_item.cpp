/*
 * Holds the fixed catalogue of floor plan items and reads placed items from their configuration.
 * An item stores only the key of its kind, and floorItemKind() finds the label and default size
 * for a key. Reading is strict about types but does not check that the kind exists, since the
 * lookup has a fallback.
 */
#include "domain/floor_item.h"

#include "domain/json_fields.h"

#include <stdexcept>

namespace norvan {

// Built once on the first call, so references into it stay valid for later callers. The order
// matters: the last entry is the fallback of floorItemKind().
const QList<FloorItemKind>& floorItemKinds() {
    static const QList<FloorItemKind> kinds{
        {QStringLiteral("barra"), QStringLiteral("Barra"), 280, 70},
        {QStringLiteral("puerta"), QStringLiteral("Puerta"), 90, 30},
        {QStringLiteral("ventana"), QStringLiteral("Ventana"), 140, 20},
        {QStringLiteral("pared"), QStringLiteral("Pared"), 240, 16},
        {QStringLiteral("columna"), QStringLiteral("Columna"), 50, 50},
        {QStringLiteral("planta"), QStringLiteral("Planta"), 60, 60},
        {QStringLiteral("tele"), QStringLiteral("Televisión"), 110, 40},
        {QStringLiteral("aseos"), QStringLiteral("Aseos"), 100, 100},
        {QStringLiteral("cocina"), QStringLiteral("Cocina"), 200, 120},
        {QStringLiteral("caja"), QStringLiteral("Caja"), 90, 60},
        {QStringLiteral("cafetera"), QStringLiteral("Cafetera"), 70, 60},
        {QStringLiteral("escalera"), QStringLiteral("Escalera"), 120, 90},
        {QStringLiteral("sombrilla"), QStringLiteral("Sombrilla"), 90, 90},
        {QStringLiteral("texto"), QStringLiteral("Texto"), 140, 44},
    };
    return kinds;
}

const FloorItemKind& floorItemKind(const QString& key) {
    const QList<FloorItemKind>& kinds = floorItemKinds();
    for (const FloorItemKind& kind : kinds) {
        if (kind.key == key)
            return kind;
    }
    // An unknown key gets the last kind, "texto" at 140 by 44. An entry appended after it would
    // become the fallback instead.
    return kinds.last();
}

namespace {

// Throws when the key is absent or holds another type; an empty text passes.
QString requiredText(const Json& entry, const char* key) {
    const Json* value = jsonField(entry, key);
    if (!value || !value->is_string())
        throw std::invalid_argument(std::string("floor item '") + key + "' is not a text");
    return QString::fromStdString(value->get<std::string>());
}

qint64 integerOrZero(const Json& entry, const char* key) {
    const Json* value = jsonField(entry, key);
    if (!value)
        return 0;
    // A number with a decimal point throws even when whole, such as 90.0, because JSON holds it as
    // a float.
    if (!value->is_number_integer())
        throw std::invalid_argument(std::string("floor item '") + key + "' is not an integer");
    return value->get<qint64>();
}

} // namespace

FloorItem FloorItem::fromConfig(const Json& entry) {
    FloorItem item;
    item.id = requiredText(entry, "id");
    item.roomId = requiredText(entry, "roomId");
    item.kind = requiredText(entry, "kind");
    // The label is optional, but one that is present with another type throws like the required
    // texts.
    if (const Json* label = jsonField(entry, "label")) {
        if (!label->is_string())
            throw std::invalid_argument("floor item 'label' is not a text");
        item.label = QString::fromStdString(label->get<std::string>());
    }
    item.gridX = integerOrZero(entry, "gridX");
    item.gridY = integerOrZero(entry, "gridY");
    item.width = integerOrZero(entry, "width");
    item.height = integerOrZero(entry, "height");
    item.rotation = integerOrZero(entry, "rotation");
    item.color = integerOrZero(entry, "color");
    return item;
}

// A label of only spaces counts as empty and shows the label of the kind.
QString FloorItem::shownLabel() const {
    const QString trimmed = label.trimmed();
    return trimmed.isEmpty() ? type().label : trimmed;
}

// Compares the label as stored, not as shown: an empty label and a typed "Barra" on a bar look
// alike but differ here. The id is left out.
bool FloorItem::sameLayout(const FloorItem& other) const {
    return roomId == other.roomId && kind == other.kind && label == other.label && gridX == other.gridX &&
           gridY == other.gridY && width == other.width && height == other.height &&
           rotation == other.rotation && color == other.color;
}

} // namespace norvan
