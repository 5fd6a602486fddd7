#pragma once

#include "data/sale/quantity_operations.h"
#include "data/store/sqlite_fwd.h"

namespace norvan {

class QuantityOperationsInternal {
public:
    // Inside the caller's transaction: unsent units off the line, with their share of its
    // reductions; the row goes when every unit does.
    static void removeUnsentQuantity(SQLite::Database& transaction, const OrderLine& line, qint64 units);
};

} // namespace norvan
