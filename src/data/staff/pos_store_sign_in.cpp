// Signing in by PIN, the lock-out after repeated failures, and supervisor authorisations.
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"

#include "data/settings/tpv_operations.h"
#include "domain/ids.h"

#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

namespace norvan {

namespace {

// From the fifth failure on every failure locks: 1, 2, 4 … 32 minutes, then 60.
qint64 lockMinutes(qint64 failures) {
    // Four failures cost nothing, which leaves room for typing mistakes.
    if (failures < 5)
        return 0;
    // Integer division makes steps of five failures: 5 to 9 give exponent 0 and 1 minute, 10 to 14
    // give 2 minutes, 30 to 34 give 32. From 35 on the exponent stays at 6, and its 64 minutes are
    // cut to 60. The cap also keeps the shift within range however high the count goes.
    const qint64 exponent = std::min<qint64>(failures / 5 - 1, 6);
    return std::min<qint64>(qint64(1) << exponent, 60);
}

// An inactive employee gives the same empty result as an unknown id, so both end in the same
// message.
std::optional<Row> activeEmployeeRow(SQLite::Database& db, const QString& id) {
    return sql::row(db, "SELECT * FROM employees WHERE id = ? AND active = 1", id);
}

PosException unavailable() {
    return PosException(QStringLiteral("Empleado no disponible."));
}

} // namespace

// Runs on a pool thread so that the slow derivation does not block the caller. The lambda copies
// both values, because the references may be gone when it runs. Setup passes no salt; a check
// passes the stored one.
QFuture<PinCredentials> PosStore::pinCredentials(const QString& pin, const std::optional<QString>& salt) {
    return QtConcurrent::run([pin, salt] { return derivePin(pin, salt); });
}

namespace {

void requireNotLocked(const Clock& pinClock, const Row& employee) {
    const qint64 left = rowIntegerOr(employee, "lockedUntil", 0) - pinClock().toMSecsSinceEpoch();
    // A minute begun counts whole: "1 min" until the lock ends, never "0 min".
    if (left > 0)
        throw PosException(QStringLiteral("Demasiados intentos. Espera %1 min.").arg((left + 59999) / 60000));
}

} // namespace

// Adds one failure, sets the lock and logs the attempt. The end of a lock does not reset the
// count: after a fifth failure and its minute, a sixth locks again.
void PosStore::recordPinFailure(const QString& employeeId, qint64 failedBefore, const QString& detail) {
    auto& db = internal(*this).database();
    const qint64 failures = failedBefore + 1;
    const qint64 minutes = lockMinutes(failures);
    const qint64 lockedUntil = minutes ? m_pinClock().toMSecsSinceEpoch() + minutes * 60000 : 0;
    sql::exec(db, "UPDATE employees SET failed = ?, lockedUntil = ? WHERE id = ?", failures, lockedUntil,
              employeeId);
    sql::exec(
        db, "INSERT INTO audit(id, actor, action, entity, detail, at) VALUES (?, ?, 'pinFailed', ?, ?, ?)",
        newId(), m_session.actor ? m_session.actor->id : QStringLiteral("system"), employeeId, detail, now());
}

// Queued because a check reads the failure count before it suspends and writes it afterwards. Two
// overlapping checks would both store the same number and count as one.
QCoro::Task<Employee> PosStore::verifyEmployeePin(QString employeeId, QString pin) {
    return PinQueue::serialize<Employee>(m_pinQueue,
                                         [this, employeeId, pin] { return checkFullPin(employeeId, pin); });
}

// Call it through verifyEmployeePin(), which provides the queue.
QCoro::Task<Employee> PosStore::checkFullPin(QString employeeId, QString pin) {
    const auto row = activeEmployeeRow(internal(*this).database(), employeeId);
    if (!row)
        throw unavailable();
    // Comes before the derivation, so during a lock even the right PIN is refused, and the attempt
    // is not counted.
    requireNotLocked(m_pinClock, *row);
    const PinCredentials derived = co_await pinCredentials(pin, rowTextOr(*row, "salt"));
    if (!sameHash(rowTextOr(*row, "pinHash"), derived.pinHash)) {
        recordPinFailure(employeeId, rowIntegerOr(*row, "failed", 0),
                         QStringLiteral("PIN rechazado; no se guarda el PIN"));
        throw PosException(QStringLiteral("PIN incorrecto."));
    }
    sql::exec(internal(*this).database(), "UPDATE employees SET failed = 0, lockedUntil = 0 WHERE id = ?",
              employeeId);
    co_return Employee::fromRow(*row);
}

// Signs in with the full PIN. The session changes after the check has passed, so a rejected PIN
// leaves the previous actor in place.
QCoro::Task<Employee> PosStore::login(QString employeeId, QString pin) {
    loadPermissionRules();
    const Employee employee = co_await verifyEmployeePin(employeeId, pin);
    setActor(employee);
    m_session.service = false;
    m_session.handheldSignIn.withoutPin = false;
    m_session.handheldSignIn.pinHashSeen.reset();
    m_session.handheldSignIn.roleSeen.reset();
    TpvOperations(*this).loadTpvConfig();
    internal(*this).audit(internal(*this).database(), QStringLiteral("login"), employee.id);
    // A copy: co_return moves from a non-const lvalue.
    const Employee signedIn = *m_session.actor;
    co_return signedIn;
}

// Shares the queue with the full PIN because both use the same failure count.
QCoro::Task<Employee> PosStore::loginService(QString employeeId, QString pin) {
    return PinQueue::serialize<Employee>(m_pinQueue,
                                         [this, employeeId, pin] { return serviceSignIn(employeeId, pin); });
}

// Signs in for service according to the employee's access mode: "pin" is refused here, "pin4"
// checks the short PIN, and with another mode the PIN argument is ignored. The conditions read at
// the start are confirmed in the transaction before the actor changes.
QCoro::Task<Employee> PosStore::serviceSignIn(QString employeeId, QString pin) {
    TpvOperations tpv(*this);
    tpv.loadTpvConfig();
    const auto row = activeEmployeeRow(internal(*this).database(), employeeId);
    if (!row)
        throw unavailable();
    const Employee chosen = Employee::fromRow(*row);
    const QString mode = tpv.employeeAccessMode(chosen);
    const bool localPinless = tpv.localPinless(chosen);
    const bool ownerManager = tpv.ownerManagerAccess(chosen);

    if (mode == QLatin1String("pin"))
        throw PosException(QStringLiteral("Este empleado entra con su PIN completo."));
    if (mode == QLatin1String("pin4")) {
        if (rowTextOr(*row, "servicePinHash").isEmpty())
            throw PosException(
                QStringLiteral("Aún no tiene PIN de servicio. Entra con tu PIN completo o pide a la "
                               "propiedad que lo cree."));
        requireNotLocked(m_pinClock, *row);
        const PinCredentials derived = co_await pinCredentials(pin, rowTextOr(*row, "serviceSalt"));
        static const QRegularExpression fourDigits(
            QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{4}")));
        // A PIN of the wrong shape, such as "123", fails like a wrong one and is counted too.
        if (!fourDigits.match(pin).hasMatch() ||
            !sameHash(rowTextOr(*row, "servicePinHash"), derived.pinHash)) {
            recordPinFailure(employeeId, rowIntegerOr(*row, "failed", 0),
                             QStringLiteral("PIN de servicio rechazado; no se guarda el PIN"));
            throw PosException(QStringLiteral("PIN incorrecto."));
        }
        // Clears the shared count, so failures with the full PIN are forgotten as well.
        sql::exec(internal(*this).database(), "UPDATE employees SET failed = 0, lockedUntil = 0 WHERE id = ?",
                  employeeId);
    }
    loadPermissionRules();

    // Not on the write path: this is the sign-in, before which nobody acts.
    const Employee confirmed = internal(*this).transaction([&](SQLite::Database& db) {
        // Reads the employee again because the role or the settings may have changed while the
        // derivation was suspended.
        const auto again = activeEmployeeRow(db, employeeId);
        const QString pinless = setting(QStringLiteral("tpv.localPinless.") + employeeId);
        const QString asManager = setting(QStringLiteral("tpv.ownerAsManager.") + employeeId);
        // Each flag must equal what the role and the stored setting give now, so a permission
        // granted meanwhile stops the sign-in just as a withdrawn one does.
        if (!again || rowText(*again, "role") != staffRoleName(chosen.role) ||
            localPinless != (chosen.role == StaffRole::manager && pinless == QLatin1String("true")) ||
            ownerManager != (chosen.role == StaffRole::owner && asManager == QLatin1String("true")))
            throw PosException(QStringLiteral("El acceso cambió. Vuelve a seleccionar el empleado."));
        if (m_session.handheld && (localPinless || ownerManager))
            throw PosException(QStringLiteral("El comandero necesita el PIN completo."));
        QString action = QStringLiteral("loginService");
        QString detail = mode == QLatin1String("pin4") ? QStringLiteral("PIN de servicio")
                                                       : QStringLiteral("Sin PIN (rejilla)");
        // Both flags cannot be true at this point: one needs the role manager, the other owner.
        if (ownerManager) {
            action = QStringLiteral("loginOwnerAsManagerWithoutPin");
            detail = QStringLiteral(
                "Propiedad en servicio con permisos de encargado; Administración protegida por PIN");
        } else if (localPinless) {
            action = QStringLiteral("loginLocalManagerWithoutPin");
            detail = QStringLiteral("Acceso local autorizado por la propiedad");
        }
        // Names the employee as actor explicitly, since setActor() has not run yet.
        sql::exec(db, "INSERT INTO audit(id, actor, action, entity, detail, at) VALUES (?, ?, ?, ?, ?, ?)",
                  newId(), employeeId, action, employeeId, detail, now());
        return Employee::fromRow(*again);
    });

    // Done after the transaction, so an exception in it leaves the previous actor signed in. An
    // owner without the full PIN acts as a manager.
    setActor(ownerManager ? confirmed.asManager() : confirmed);
    m_session.ownerAsManager = ownerManager;
    m_session.service = !(localPinless || ownerManager);
    // A copy: co_return moves from a non-const lvalue.
    const Employee signedIn = *m_session.actor;
    co_return signedIn;
}

// Lets a supervisor approve an action with the full PIN while the signed-in actor stays the same.
// The result ties the approval to that actor and permission.
QCoro::Task<OneOffAuthorization> PosStore::authorize(QString permission, QString supervisorId, QString pin) {
    const Employee actor = requireActor();
    const Employee supervisor = co_await verifyEmployeePin(supervisorId, pin);
    // A waiter is refused even when the rules grant the permission.
    if (supervisor.role == StaffRole::waiter || !can(permission, &supervisor))
        throw PosException(QStringLiteral("Este empleado no puede autorizar la acción."));
    OneOffAuthorization authorization;
    authorization.actor = actor.id;
    authorization.permission = permission;
    authorization.supervisor = supervisor.id;
    // Collects what the supervisor may do, not just the permission asked for.
    for (const StaffPermissionKey& key : staffPermissionKeys()) {
        if (can(QString::fromLatin1(key.key), &supervisor))
            authorization.permissions.append(QString::fromLatin1(key.key));
    }
    if (supervisor.role == StaffRole::owner) {
        authorization.discountMax = 100;
    } else {
        const Json permissions = effectivePermissions(supervisor);
        const auto limit = permissions.find("discountMax");
        // A missing or non-integer limit becomes 0: the number 15 gives 15, the text "15" gives 0.
        authorization.discountMax =
            limit != permissions.end() && limit->is_number_integer() ? limit->get<int>() : 0;
    }
    co_return authorization;
}

} // namespace norvan
