#pragma once

#include "data/platform/remote_settings_operations.h"
#include "data/store/sqlite_fwd.h"
#include "domain/json.h"

namespace norvan {

class PosStore;

// RemoteSettingsOperations inside the caller's transaction: for the data layer alone.
class RemoteSettingsOperationsInternal {
public:
    explicit RemoteSettingsOperationsInternal(PosStore& store) : m_store(store) {}

    // The business texts and every remotely editable option with what an editor needs to offer it.
    Json remoteSettings(SQLite::Database& transaction);
    // A settingsDefinition patch, entry by entry, then the copies rule on the result; refuses with
    // a PosException. Writes no audit row and reloads nothing: the caller does both after commit,
    // and rolls back its savepoint on a refusal.
    void applyRemoteSettings(SQLite::Database& transaction, const Json& patch);

private:
    PosStore& m_store;
};

} // namespace norvan
