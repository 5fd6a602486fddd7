#pragma once

#include <QString>
#include <array>
#include <optional>

namespace norvan {

enum class StaffRole { owner, manager, waiter };

inline constexpr std::array<StaffRole, 3> kStaffRoles{StaffRole::owner, StaffRole::manager,
                                                      StaffRole::waiter};

// The bare name stored in employees.role ("owner").
QString staffRoleName(StaffRole role);
std::optional<StaffRole> findStaffRole(const QString& name);
// Throws std::invalid_argument for any other name.
StaffRole staffRoleFromName(const QString& name);
// "StaffRole.owner", for diagnostics only.
QString debugText(StaffRole role);

} // namespace norvan
