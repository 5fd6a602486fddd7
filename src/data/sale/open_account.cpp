/*
 * Answers an account only while its row has the status open. The status is queried first, and the
 * order itself is read through the store only when that query finds a row.
 */
#include "data/sale/open_account.h"

#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"

namespace norvan {

std::optional<TabOrder> openAccount(PosStore& store, const QString& orderId) {
    SQLite::Database& db = internal(store).database();
    if (!sql::integer(db, "SELECT 1 FROM orders WHERE id = ? AND status = 'open'", orderId))
        return std::nullopt;
    return store.order(orderId);
}

} // namespace norvan
