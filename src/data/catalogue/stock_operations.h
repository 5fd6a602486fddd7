#pragma once

#include "domain/stock_level.h"

#include <QList>

namespace norvan {

class PosStore;

// The terminal's stock buckets.
class StockOperations {
public:
    explicit StockOperations(PosStore& store) : m_store(store) {}

    // Every bucket row (productId, availableMilli, capacityMilli, revision, ready) ordered by
    // product id. A guarded read without permission.
    QList<StockLevel> availableStock();

private:
    PosStore& m_store;
};

} // namespace norvan
