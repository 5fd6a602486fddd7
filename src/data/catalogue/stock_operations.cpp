#include "data/catalogue/stock_operations.h"
#include "data/store/pos_store_internal.h"

#include "data/store/pos_store.h"
#include "data/store/sql.h"

namespace norvan {

QList<Row> StockOperations::availableStock() {
    return m_store.sessionRead([this] {
        return sql::rows(internal(m_store).database(),
                         "SELECT productId, availableMilli, capacityMilli, revision, ready "
                         "FROM stockBuckets ORDER BY productId");
    });
}

} // namespace norvan
