#pragma once

#include "data/floor/floor_layout_operations.h"
#include "data/store/sqlite_fwd.h"
#include "domain/row.h"

namespace norvan {

// What FloorLayoutOperations runs inside the caller's transaction: for the data layer alone.
class FloorLayoutOperationsInternal {
public:
    explicit FloorLayoutOperationsInternal(PosStore& store) : m_store(store) {}

    // The table's own tariff when it has one, else its zone's.
    static TableTariff tableTariff(SQLite::Database& executor, const Row& table);

private:
    PosStore& m_store;
};

} // namespace norvan
