/*
 * Saves permissions for a whole role or for one employee, with an audit row in the same
 * transaction, then refreshes the copies the store holds in memory. The refresh follows the
 * transaction, so a refused change leaves the cached rules and the actor untouched.
 */
#include "data/pos_staff.h"

#include "data/pos_store.h"

namespace norvan {

void StaffOperations::saveStaffPermissions(StaffRole role, const Json& permissions,
                                           const std::optional<QString>& employeeId,
                                           const std::optional<QString>& alias, std::optional<qint64> color) {
    const Employee owner = m_store.requireActor(true);
    PosStore::checkPermissions(permissions);
    // Only the owner role's general rules are refused; a call that names an employee goes on.
    if (role == StaffRole::owner && !employeeId)
        throw PosException(QStringLiteral("El propietario conserva todos los permisos."));

    const QString roleName = staffRoleName(role);
    m_store.transaction([&](SQLite::Database& db) {
        m_store.revalidateOwner(owner);
        if (!employeeId) {
            // Starts from the current rules and replaces one role's entry, so the other roles keep
            // theirs.
            Json rules = m_store.permissionRules();
            rules[roleName.toStdString()] = permissions;
            sql::exec(db, "INSERT OR REPLACE INTO settings(key, value) VALUES ('staffRoleRules', ?)", compactJson(rules));
        } else {
            // A missing alias or color binds NULL and COALESCE keeps the stored value. If the
            // employee no longer has this role, no row matches and the save is refused below.
            const int changed = sql::exec(
                db, "UPDATE employees SET permissions = ?, alias = COALESCE(?, alias), color = COALESCE(?, color) "
                    "WHERE id = ? AND role = ?",
                compactJson(permissions), alias ? std::optional<QString>(alias->trimmed()) : std::nullopt, color,
                *employeeId, roleName);
            if (changed != 1)
                throw PosException(QStringLiteral("Empleado no disponible."));
        }
        m_store.audit(db, QStringLiteral("staffPermissionsChanged"), employeeId.value_or(roleName),
                      compactJson(permissions));
        m_store.revalidateOwner(owner);
    });

    const QString stored = m_store.setting(QStringLiteral("staffRoleRules"));
    const Json rules = stored.isEmpty() ? Json::object() : parseJson(stored);
    m_store.setPermissionRules(rules.is_object() ? rules : Json::object());
    // An owner who edits their own row would otherwise go on with the old permissions. Setting the
    // actor also ends any owner-as-manager work.
    if (employeeId && *employeeId == owner.id) {
        if (const auto row = sql::row(m_store.database(), "SELECT * FROM employees WHERE id = ?", *employeeId))
            m_store.setActor(Employee::fromRow(*row));
    }
}

} // namespace norvan
