#pragma once

#include "domain/json.h"
#include "domain/stock_level.h"

#include <QList>
#include <QStringList>

namespace norvan {

class PosStore;

// The terminal's stock buckets.
class StockOperations {
public:
    explicit StockOperations(PosStore& store) : m_store(store) {}

    // Every bucket row (productId, availableMilli, capacityMilli, revision, ready) ordered by
    // product id. A guarded read without permission.
    QList<StockLevel> availableStock();

    // Applies the platform's share of stock for this terminal: confirms the events it counted
    // (`accepted`) and sets each listed bucket to the platform's figure plus the local movements
    // still pending. All or nothing; an older revision never replaces a newer one.
    void acceptPlatformStock(const QString& establishmentId, const QString& terminalId,
                             const Json& assignment, const QStringList& accepted = {});

private:
    PosStore& m_store;
};

} // namespace norvan
