#pragma once

#include "data/platform/platform_operations.h"
#include "data/store/sqlite_fwd.h"

namespace norvan {

// What PlatformOperations runs inside the caller's transaction: for the data layer alone.
class PlatformOperationsInternal {
public:
    explicit PlatformOperationsInternal(PosStore& store) : m_store(store) {}

    // The configuration snapshot, without the binding check: the applier of a remote command
    // takes it before and after the change, inside its own transaction.
    Json platformConfiguration(SQLite::Database& transaction);

private:
    PosStore& m_store;
};

} // namespace norvan
