#pragma once

#include "domain/json.h"
#include "domain/row.h"
#include "domain/staff_role.h"

#include <QString>

namespace norvan {

// A member of staff. The PIN credentials and lock-out state stay in the database.
struct Employee {
    static constexpr qint64 kDefaultColor = 0xFF3368A5;

    QString id;
    QString name;
    StaffRole role = StaffRole::waiter;
    bool hasServicePin = false;
    bool active = false;
    QString alias;                     // short name, empty when none
    qint64 color = kDefaultColor;      // ARGB
    Json permissions = Json::object(); // per-employee overrides of the role's permissions

    static Employee fromRow(const Row& row);

    // How service notes and shopping-list entries name the employee.
    QString shortName() const { return alias.isEmpty() ? name : alias; }

    // The owner working as manager: the role's permissions only, with no personal overrides.
    Employee asManager() const;

    bool operator==(const Employee&) const = default;
};

} // namespace norvan
