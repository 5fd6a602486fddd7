/*
 * Reads a shopping-list entry leniently: each member is checked by itself, so a bad one falls back
 * to its default while the others are still kept.
 */
#include "domain/replenishment_item.h"

#include "domain/json_fields.h"

namespace norvan {

namespace {

QString text(const Json& value, const char* key) {
    const auto found = value.find(key);
    return found != value.end() && found->is_string() ? QString::fromStdString(found->get<std::string>())
                                                      : QString();
}

// Only JSON integers count: 2.5 or "2" reads as 0, the same as a missing key.
qint64 integer(const Json& value, const char* key) {
    const auto found = value.find(key);
    return found != value.end() && found->is_number_integer() ? found->get<qint64>() : 0;
}

} // namespace

ReplenishmentItem ReplenishmentItem::fromJson(const Json& value) {
    ReplenishmentItem item;
    // The key lookups below expect an object, so other values return a default item, with an empty
    // id.
    if (!value.is_object())
        return item;
    item.id = text(value, "id");
    item.name = text(value, "name");
    // Stays unset unless text is stored, which keeps "no product" distinct from an empty id.
    if (const auto product = value.find("productId"); product != value.end() && product->is_string())
        item.productId = QString::fromStdString(product->get<std::string>());
    item.quantity = integer(value, "quantity");
    item.unit = text(value, "unit");
    item.note = text(value, "note");
    item.priority = isExactlyTrue(value, "priority");
    item.done = isExactlyTrue(value, "done");
    item.revision = integer(value, "revision");
    item.createdAt = text(value, "createdAt");
    item.createdBy = text(value, "createdBy");
    item.createdByName = text(value, "createdByName");
    item.updatedAt = text(value, "updatedAt");
    item.updatedBy = text(value, "updatedBy");
    item.completedByName = text(value, "completedByName");
    return item;
}

} // namespace norvan
