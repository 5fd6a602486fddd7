// How each person signs in at this terminal, the owner's per-person exceptions and service PINs.
#include "data/settings/tpv_operations.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "data/store/store_caches.h"

#include "data/settings/tpv_options.h"
#include "data/store/write_scope.h"
#include "domain/ids.h"

#include <QRegularExpression>

namespace norvan {

// Works out how a person signs in at this terminal and lets the owner change it. The readers look
// first at two per-person id sets in the store's caches and then at the option configured for the
// role. The setters for those exceptions share one write to the settings table, and the reload
// after it refreshes the sets, so a change reaches the readers only once loadTpvConfig has run.
// Service PINs take another path: they are kept as salt and hash on the employee row, with the
// hashing awaited before the write begins.
bool TpvOperations::ownerManagerAccess(const Employee& employee) const {
    return employee.role == StaffRole::owner && m_store.caches().ownerManagerIds.contains(employee.id);
}

// The role is tested together with the id, so an id still in the set stops counting once that
// employee is no longer a manager.
bool TpvOperations::localPinless(const Employee& employee) const {
    return employee.role == StaffRole::manager && m_store.caches().localPinlessManagers.contains(employee.id);
}

// The personal exception wins over the role: a manager in the set gets "none" whatever
// accesoEncargado holds.
QString TpvOperations::employeeAccessMode(const Employee& employee) const {
    if (localPinless(employee) || ownerManagerAccess(employee))
        return QStringLiteral("none");
    return accessMode(employee.role);
}

QString TpvOperations::accessMode(StaffRole role) const {
    switch (role) {
    case StaffRole::owner:
        return tpvText(option::accesoPropietario);
    case StaffRole::manager:
        return tpvText(option::accesoEncargado);
    case StaffRole::waiter:
        // Waiters leave the switch and share the final return, which also gives a value to a role
        // outside the enumeration.
        break;
    }
    return tpvText(option::accesoCamarero);
}

void TpvOperations::setOwnerManagerAccess(const QString& employeeId, bool enabled) {
    setLocalPinless(employeeId, enabled, StaffRole::owner);
}

void TpvOperations::setLocalPinlessManager(const QString& employeeId, bool enabled) {
    setLocalPinless(employeeId, enabled, StaffRole::manager);
}

void TpvOperations::setLocalPinless(const QString& employeeId, bool enabled, StaffRole role) {
    const CapturedSession owner = m_store.captureSession(true);
    const bool forOwner = role == StaffRole::owner;
    m_store.write(ownerWrite(owner, false), [&](WriteScope& scope) {
        SQLite::Database& db = scope.db();
        // Read inside the same write as the insert, so the role that is checked is the role the
        // exception is saved for. An unknown id, an inactive employee or a different role ends the
        // write here.
        const auto row = sql::row(db, "SELECT role FROM employees WHERE id = ? AND active = 1", employeeId);
        if (!row || rowTextOr(*row, "role") != staffRoleName(role))
            throw PosException(QStringLiteral("Este empleado no está activo o no tiene el rol indicado."));
        // The role picks the prefix: for a manager with id "e7" the row is "tpv.localPinless.e7".
        const QString key =
            (forOwner ? QStringLiteral("tpv.ownerAsManager.") : QStringLiteral("tpv.localPinless.")) +
            employeeId;
        // Withdrawing the exception stores "false" and keeps the row; repeating a call overwrites
        // the same key.
        sql::exec(db, "INSERT OR REPLACE INTO settings(key, value) VALUES (?, ?)", key,
                  enabled ? QStringLiteral("true") : QStringLiteral("false"));
        internal(m_store).audit(
            db,
            forOwner ? QStringLiteral("ownerManagerAccessChanged")
                     : QStringLiteral("localManagerAccessChanged"),
            employeeId,
            enabled
                ? QStringLiteral("Acceso local sin PIN autorizado por la propiedad; permisos de encargado; "
                                 "conserva PIN de Administración y remoto")
                : QStringLiteral("Acceso local sin PIN retirado"));
    });
    // Runs after the write has returned; if the write throws, the reload is skipped and the cached
    // sets stay as they were.
    loadTpvConfig();
}

// Both parameters are taken by value so that the coroutine owns them across the wait; references
// could outlive the caller's strings.
QCoro::Task<void> TpvOperations::setServicePin(QString employeeId, QString pin) {
    // The extension object may be a temporary: after the wait only the store is used.
    PosStore& store = m_store;
    const CapturedSession owner = store.captureSession(true);
    // The anchored pattern must match the whole text, so "12345" is refused and not accepted for
    // its first four digits.
    static const QRegularExpression fourDigits(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{4}")));
    if (!fourDigits.match(pin).hasMatch())
        throw PosException(QStringLiteral("El PIN de servicio tiene 4 cifras."));
    // Needs the four-digit check above: front() must not be called on an empty string. For "7777"
    // the count of '7' is 4, so it is refused.
    const bool allSame = pin.count(pin.front()) == 4;
    if (allSame || QStringList{"1234", "4321", "0123", "9876"}.contains(pin))
        throw PosException(QStringLiteral("Elige un PIN menos evidente."));
    const PinCredentials credentials = co_await PosStore::pinCredentials(pin);
    store.write(ownerWrite(owner, false), [&](WriteScope& scope) {
        // The result is the number of rows changed; anything but 1 means that no employee has this
        // id.
        if (sql::exec(scope.db(), "UPDATE employees SET serviceSalt = ?, servicePinHash = ? WHERE id = ?",
                      credentials.salt, credentials.pinHash, employeeId) != 1)
            throw PosException(QStringLiteral("El empleado no existe."));
        scope.audit(QStringLiteral("servicePinChanged"), employeeId);
    });
}

QString TpvOperations::employeeDisplayName(const Employee& employee, bool includeService) const {
    QStringList parts{employee.name};
    if (tpvBool(option::mostrarRolesPersonal)) {
        switch (employee.role) {
        case StaffRole::owner:
            parts.append(QStringLiteral("Propietario"));
            break;
        case StaffRole::manager:
            parts.append(QStringLiteral("Encargado"));
            break;
        case StaffRole::waiter:
            parts.append(QStringLiteral("Camarero"));
            break;
        }
        // The marker depends on the current session, not on the employee passed in, and appears
        // only when roles are shown: "Ana · Encargado · servicio", or just "Ana" with the option
        // off.
        if (includeService && m_store.session().service)
            parts.append(QStringLiteral("servicio"));
    }
    return parts.join(QStringLiteral(" · "));
}

} // namespace norvan
