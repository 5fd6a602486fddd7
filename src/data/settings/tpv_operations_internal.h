#pragma once

#include "data/settings/tpv_operations.h"
#include "data/store/sqlite_fwd.h"

namespace norvan {

// What TpvOperations runs inside the caller's transaction: for the data layer alone.
class TpvOperationsInternal {
public:
    explicit TpvOperationsInternal(PosStore& store) : m_store(store) {}

    Json loadTpvConfig(SQLite::Database& executor);

private:
    PosStore& m_store;
};

} // namespace norvan
