#pragma once

#include "data/platform/remote_management.h"
#include "data/store/sqlite_fwd.h"

namespace norvan {

class PosStore;

// RemoteManagement inside the caller's transaction: for the data layer alone.
class RemoteManagementInternal {
public:
    explicit RemoteManagementInternal(PosStore& store) : m_store(store) {}

    // Staff without any PIN field, role rules, permission labels, the designs without the Wi-Fi
    // password, the preparation-ticket template and the logo's digest.
    Json remoteManagement(SQLite::Database& transaction);
    // Applies a staffDefinitionV1, rolePermissionsV1, timeCorrectionV1 or ticketDesignsV1 command;
    // any other kind changes nothing. Refuses with a PosException; writes no audit row and reloads
    // nothing (the caller does both, and rolls back its savepoint on a refusal).
    void applyRemoteManagement(SQLite::Database& transaction, const Json& command);

private:
    void applyStaffDefinition(SQLite::Database& transaction, const Json& patch);
    void applyRolePermissions(SQLite::Database& transaction, const Json& patch);
    void applyTimeCorrection(SQLite::Database& transaction, const Json& command);
    void applyTicketDesigns(SQLite::Database& transaction, const Json& patch);

    PosStore& m_store;
};

} // namespace norvan
