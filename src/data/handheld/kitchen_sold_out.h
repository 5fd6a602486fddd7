#pragma once

#include "domain/json.h"
#include "domain/product.h"

#include <QString>

namespace norvan {

class PosStore;

struct KitchenSoldOutChange {
    bool changed = false; // false when the flag already had the value or the request is a repeat
    QString name;         // the product's name

    bool operator==(const KitchenSoldOutChange&) const = default;
};

// The sold-out ("86") marks a kitchen screen sets on the dishes prepared at its destination: the
// same flag the terminal's catalogue sets. Like the other kitchen operations they run on the
// terminal's store for a kitchen device.
class KitchenSoldOut {
public:
    explicit KitchenSoldOut(PosStore& store) : m_store(store) {}

    // {destination, products: [{id, name, soldOut}]}: the active products prepared there, by name
    // regardless of case. An empty destination means every preparation destination.
    Json kitchenProducts(const QString& deviceId, const QString& destination);
    // Idempotent by the operation id: a repeat yields `changed` false, so a change is announced once.
    KitchenSoldOutChange kitchenSetSoldOut(const QString& deviceId, const QString& productId,
                                           const QString& destination, const QString& operationId,
                                           bool soldOut);

    static bool kitchenPrepares(const Product& product, const QString& destination);
    // Refuses a destination longer than 80 characters and the receipt printer ("ticket").
    static void validDestination(const QString& destination);

private:
    PosStore& m_store;
};

} // namespace norvan
