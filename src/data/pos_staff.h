#pragma once

#include "domain/json.h"
#include "domain/staff_role.h"

#include <QString>
#include <optional>

namespace norvan {

class PosStore;

// Staff records and their permissions; owner-only.
class StaffOperations {
public:
    explicit StaffOperations(PosStore& store) : m_store(store) {}

    // Without an employee id the map becomes the role's rules; with one, that employee's own
    // values (only while the employee still has that role).
    void saveStaffPermissions(StaffRole role, const Json& permissions, const std::optional<QString>& employeeId = {},
                              const std::optional<QString>& alias = {}, std::optional<qint64> color = {});

private:
    PosStore& m_store;
};

} // namespace norvan
