/*
 * Builds an employee from a database row and derives the manager view of one.
 */
#include "domain/employee.h"

namespace norvan {

Employee Employee::fromRow(const Row& row) {
    Employee employee;
    employee.id = rowText(row, "id");
    employee.name = rowText(row, "name");
    employee.role = staffRoleFromName(rowText(row, "role"));
    const QVariant servicePin = row.value(QStringLiteral("servicePinHash"));
    // A NULL column is not a string and an empty one holds no PIN, so both give false; the hash
    // itself is not kept.
    employee.hasServicePin = servicePin.typeId() == QMetaType::QString && !servicePin.toString().isEmpty();
    employee.active = rowFlag(row, "active");
    employee.alias = rowTextOr(row, "alias");
    employee.color = rowIntegerOr(row, "color", kDefaultColor);
    employee.permissions = rowJsonObjectOr(row, "permissions");
    return employee;
}

// Works on a copy, so this employee keeps its own role and overrides.
Employee Employee::asManager() const {
    Employee manager = *this;
    manager.role = StaffRole::manager;
    manager.permissions = Json::object();
    return manager;
}

} // namespace norvan
