#include "data/catalogue/stock_operations.h"
#include "data/store/pos_store_internal.h"

#include "data/store/pos_store.h"
#include "data/store/sql.h"

namespace norvan {

QList<StockLevel> StockOperations::availableStock() {
    return m_store.sessionRead([this] {
        QList<StockLevel> levels;
        for (const Row& row : sql::rows(internal(m_store).database(),
                                        "SELECT productId, availableMilli, capacityMilli, revision, ready "
                                        "FROM stockBuckets ORDER BY productId"))
            levels.append({rowText(row, "productId"), rowInteger(row, "availableMilli"),
                           rowInteger(row, "capacityMilli"), rowInteger(row, "revision"),
                           rowFlag(row, "ready")});
        return levels;
    });
}

} // namespace norvan
