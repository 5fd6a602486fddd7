/*
 * Maps staff roles to stored names and back; both lookups compare against staffRoleName, so its
 * switch is the single table of spellings.
 */
#include "domain/staff_role.h"

#include <stdexcept>

namespace norvan {

QString staffRoleName(StaffRole role) {
    switch (role) {
    case StaffRole::owner:
        return QStringLiteral("owner");
    case StaffRole::manager:
        return QStringLiteral("manager");
    case StaffRole::waiter:
        return QStringLiteral("waiter");
    }
    Q_UNREACHABLE();
}

std::optional<StaffRole> findStaffRole(const QString& name) {
    // A role left out of kStaffRoles would not be found here. The match is exact, so "Owner" gives
    // none.
    for (StaffRole role : kStaffRoles) {
        if (staffRoleName(role) == name)
            return role;
    }
    return std::nullopt;
}

StaffRole staffRoleFromName(const QString& name) {
    if (const auto role = findStaffRole(name))
        return *role;
    throw std::invalid_argument("unknown staff role name");
}

QString debugText(StaffRole role) {
    return QStringLiteral("StaffRole.") + staffRoleName(role);
}

} // namespace norvan
