#pragma once

#include "data/sale/free_item_operations.h"
#include "data/store/sqlite_fwd.h"

namespace norvan {

// What FreeItemOperations runs inside the caller's transaction: for the data layer alone.
class FreeItemOperationsInternal {
public:
    // The family and product "Varios", inserted when missing; a row that exists stays as it is.
    static void ensureVarios(SQLite::Database& transaction);
};

} // namespace norvan
