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

    // The remote changes the dispatcher applies itself, inside its transaction and savepoint. Each
    // refuses with a PosException (a stored value of the wrong type: FormatError), writes no audit
    // row and reloads nothing.
    // A productDefinition, productArchive or familyDefinition command.
    void applyPlatformCatalogue(SQLite::Database& transaction, const Json& command);
    // New prices of one product, for any of its tariffs.
    void applyProductPrices(SQLite::Database& transaction, const Json& patch);
    // Unreserved units taken away from this terminal; the stock transaction queues the movement.
    void applyStockWithdrawal(SQLite::Database& transaction, const Json& patch, const QString& commandId);

private:
    PosStore& m_store;
};

} // namespace norvan
