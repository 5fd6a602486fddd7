// The floor plan's extension of the store.
#include "data/pos_floor.h"

#include "data/sql.h"

namespace norvan {

// The table id is bound twice, for the order's own table and for joined ones. Only the existence
// of a row matters, so the search stops at the first.
bool FloorLayoutOperations::tableHasOpenAccount(SQLite::Database& transaction, const QString& tableId) {
    return sql::integer(transaction,
                        "SELECT 1 FROM orders o WHERE o.status = 'open' AND (o.tableId = ? OR EXISTS "
                        "(SELECT 1 FROM orderTables t WHERE t.orderId = o.id AND t.tableId = ?)) LIMIT 1",
                        tableId, tableId)
        .has_value();
}

} // namespace norvan
