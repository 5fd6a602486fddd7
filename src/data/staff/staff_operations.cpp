/*
 * Reads and changes staff records and permission rules in the store's database. Changes pass
 * through the store's write with a WriteRules saying who may make them, and the row change and its
 * audit entry are made in the same callback. The two methods that derive PIN credentials suspend
 * meanwhile, so they take the session first and hand it to the write afterwards. Permission rules
 * and the signed-in employee also live in the store's memory, so saving permissions refreshes both
 * once the write has returned.
 */
#include "data/staff/staff_operations.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"

#include "data/store/pos_store.h"
#include "data/store/store_caches.h"
#include "data/store/write_scope.h"
#include "domain/ids.h"
#include "domain/platform_sentences.h"

namespace norvan {

QList<Employee> StaffOperations::employees(bool includeInactive) {
    QList<Employee> result;
    const auto rows = includeInactive
                          ? sql::rows(internal(m_store).database(), "SELECT * FROM employees ORDER BY name")
                          : sql::rows(internal(m_store).database(),
                                      "SELECT * FROM employees WHERE active = 1 ORDER BY name");
    for (const Row& row : rows)
        result.append(Employee::fromRow(row));
    return result;
}

// The parameters are taken by value because the coroutine still uses the name and role after the
// wait, when the caller's own strings may be gone. The id is given only after the write has
// returned, so a refused write ends in an exception, not an id.
QCoro::Task<QString> StaffOperations::addEmployee(QString name, QString pin, StaffRole role) {
    // The extension object may be a temporary: after a wait only the store is used.
    PosStore& store = m_store;
    // Taken before the wait, since the session may change while the credentials are derived.
    // Handed over as rules.captured, it ties the write to the owner who asked.
    const CapturedSession owner = store.captureSession(true);
    validatePin(pin);
    name = name.trimmed();
    if (name.isEmpty())
        throw PosException(QStringLiteral("Escribe el nombre del empleado."));
    // The insert below stores the role as given, so an owner has to be turned away here.
    if (role == StaffRole::owner)
        throw PosException(QStringLiteral("Solo hay un propietario en esta primera versión."));
    const PinCredentials credentials = co_await PosStore::pinCredentials(pin);
    const QString id = newId();
    WriteRules rules;
    rules.ownerOnly = true;
    rules.captured = owner;
    store.write(rules, [&](WriteScope& scope) {
        sql::exec(scope.db(),
                  "INSERT INTO employees(id, name, role, salt, pinHash, active, failed, lockedUntil) "
                  "VALUES (?, ?, ?, ?, ?, 1, 0, 0)",
                  id, name, staffRoleName(role), credentials.salt, credentials.pinHash);
        scope.audit(QStringLiteral("employeeCreated"), id, staffRoleName(role));
    });
    co_return id;
}

void StaffOperations::setEmployeeActive(const QString& employeeId, bool active) {
    WriteRules rules;
    rules.ownerOnly = true;
    m_store.write(rules, [&](WriteScope& scope) {
        // Read inside the write, so the checks and the update work on the same state of the row.
        const auto row = sql::row(scope.db(), "SELECT role, pinHash FROM employees WHERE id = ?", employeeId);
        if (!row)
            throw PosException(QStringLiteral("Este empleado no existe."));
        // Only switching on needs a PIN: an employee without a pinHash can still be switched off.
        if (active && rowTextOr(*row, "pinHash").isEmpty())
            throw PosException(platformSentence(PlatformSentence::staffCreatePinFirst));
        if (rowTextOr(*row, "role") == QLatin1String("owner"))
            throw PosException(QStringLiteral("El propietario no puede desactivarse."));
        sql::exec(scope.db(), "UPDATE employees SET active = ? WHERE id = ?", active ? 1 : 0, employeeId);
        scope.audit(active ? QStringLiteral("employeeActivated") : QStringLiteral("employeeDeactivated"),
                    employeeId);
    });
}

// Changes no staff row: the audit entry, under the id of the session's actor, is all it leaves.
void StaffOperations::recordReturnWithoutPin() {
    WriteRules rules;
    rules.stock = false;
    m_store.write(rules, [&](WriteScope& scope) {
        scope.audit(QStringLiteral("returnWithoutPin"), scope.actor().id,
                    QStringLiteral("Vuelta a la venta sin PIN desde la rejilla de Administración"));
    });
}

QCoro::Task<void> StaffOperations::changeEmployeePin(QString employeeId, QString pin) {
    // The extension object may be a temporary: after a wait only the store is used.
    PosStore& store = m_store;
    const CapturedSession owner = store.captureSession(true);
    validatePin(pin);
    const PinCredentials credentials = co_await PosStore::pinCredentials(pin);
    WriteRules rules;
    rules.ownerOnly = true;
    rules.captured = owner;
    store.write(rules, [&](WriteScope& scope) {
        // The row count replaces a lookup: an unknown id changes 0 rows and throws before the
        // audit entry. Inactive employees match too, so one without a PIN can be given the one
        // that activation asks for.
        if (sql::exec(scope.db(),
                      "UPDATE employees SET salt = ?, pinHash = ?, failed = 0, lockedUntil = 0 WHERE id = ?",
                      credentials.salt, credentials.pinHash, employeeId) != 1)
            throw PosException(QStringLiteral("El empleado no existe."));
        scope.audit(QStringLiteral("employeePinChanged"), employeeId);
    });
}

void StaffOperations::saveStaffPermissions(StaffRole role, const Json& permissions,
                                           const std::optional<QString>& employeeId,
                                           const std::optional<QString>& alias, std::optional<qint64> color) {
    const QString roleName = staffRoleName(role);
    WriteRules writeRules;
    writeRules.ownerOnly = true;
    writeRules.stock = false;
    writeRules.validate = [&] {
        PosStore::checkPermissions(permissions);
        // Stops the owner's role rules from being replaced; with an employee id the change
        // concerns that person's row and passes.
        if (role == StaffRole::owner && !employeeId)
            throw PosException(QStringLiteral("El propietario conserva todos los permisos."));
    };
    // Kept from before the write, to tell afterwards whether the edited row belongs to the person
    // signed in.
    const Employee owner = m_store.requireActor(true);
    m_store.write(writeRules, [&](WriteScope& scope) {
        if (!employeeId) {
            // A copy, so the cached rules stay as they were if the write fails. All roles share
            // the one staffRoleRules value, so the other roles' rules must be written back with
            // the changed one.
            Json roleRules = m_store.caches().permissionRules;
            roleRules[roleName.toStdString()] = permissions;
            sql::exec(scope.db(), "INSERT OR REPLACE INTO settings(key, value) VALUES ('staffRoleRules', ?)",
                      compactJson(roleRules));
        } else {
            // A null alias or color keeps the stored value through COALESCE, while the permissions
            // are replaced whole. If a waiter's form is saved after that person became a manager,
            // the role condition matches 0 rows and the change is refused.
            const int changed = sql::exec(scope.db(),
                                          "UPDATE employees SET permissions = ?, alias = COALESCE(?, alias), "
                                          "color = COALESCE(?, color) "
                                          "WHERE id = ? AND role = ?",
                                          compactJson(permissions),
                                          alias ? std::optional<QString>(alias->trimmed()) : std::nullopt,
                                          color, *employeeId, roleName);
            if (changed != 1)
                throw PosException(QStringLiteral("Empleado no disponible."));
        }
        scope.audit(QStringLiteral("staffPermissionsChanged"), employeeId.value_or(roleName),
                    compactJson(permissions));
    });

    // As a sign-in reads them, older cash lists included, so rights do not change at the next one.
    m_store.loadPermissionRules();
    // The session holds its own copy of the employee, so an edit of one's own row has to be read
    // back into it.
    if (employeeId && *employeeId == owner.id) {
        if (const auto row =
                sql::row(internal(m_store).database(), "SELECT * FROM employees WHERE id = ?", *employeeId))
            m_store.setActor(Employee::fromRow(*row));
    }
}

Json StaffOperations::roleRules(StaffRole role) const {
    const Json& rules = m_store.caches().permissionRules;
    const std::string name = staffRoleName(role).toStdString();
    // On a const Json, operator[] cannot add a missing key, so contains has to come first.
    if (rules.is_object() && rules.contains(name) && rules[name].is_object())
        return rules[name];
    return Json::object();
}

bool StaffOperations::hasLegacyCashList(StaffRole role) const {
    return !m_store.setting(QStringLiteral("cashPermissions_") + staffRoleName(role)).isEmpty();
}

} // namespace norvan
