// The store object of each handheld: its sign-in, the re-checks of its employee and its sign-in list.
#include "data/handheld/pda_operations.h"
#include "data/store/pos_store_internal.h"

#include "data/handheld/kitchen_operations_internal.h"
#include "data/handheld/pda_operations_internal.h"
#include "data/settings/tpv_operations.h"
#include "data/store/pairing_records.h"
#include "data/store/sql.h"
#include "data/store/store_caches.h"
#include "data/store/tariff_rules.h"
#include "data/store/write_scope.h"
#include "domain/ids.h"
#include "domain/platform_sentences.h"

#include <QRegularExpression>
#include <stdexcept>

namespace norvan {

namespace {

// The handheld link's re-checks, called by the store for the handheld's own store object.
class SessionChecks final : public HandheldChecks {
public:
    // The store passed in has to be the handheld's own, never the terminal's, because the checks
    // replace or clear the actor of the store they refer to.
    explicit SessionChecks(PosStore& store) : m_store(store) {}
    void requireActor(SQLite::Database& transaction, const Employee& employee, const QString& operationId,
                      const QString& permission) override {
        PdaOperationsInternal(m_store).requirePdaActor(transaction, employee, operationId, permission);
    }
    void refreshActor(SQLite::Database& transaction, const Row& employeeRow) override {
        PdaOperationsInternal(m_store).refreshPdaActor(transaction, employeeRow);
    }

private:
    PosStore& m_store;
};

// An inactive employee gives nullopt just like an unknown one, so callers treat both as
// unavailable.
std::optional<Row> activeEmployee(SQLite::Database& executor, const QString& id) {
    return sql::row(executor, "SELECT * FROM employees WHERE id = ? AND active = 1", id);
}

// Clears the actor alone; the HandheldSignIn stays, which is why pdaSignIn resets it separately.
void signOut(PosStore& store) {
    store.setActor(std::nullopt);
}

void loadRules(PosStore& store) {
    store.loadPermissionRules();
    TpvOperations(store).loadTpvConfig();
    TariffRules(store).loadTariffRules();
}

PosException accessChanged() {
    return PosException(QStringLiteral("El acceso al comandero ha cambiado. Identifícate de nuevo; conserva "
                                       "cualquier operación pendiente."));
}

// The id and PIN are taken by value because the coroutine goes on using them after it has been
// suspended; the store is a reference and must outlive it. The row is read, the PIN verified, the
// row confirmed in a transaction together with the audit entry, and only then is the session
// filled.
QCoro::Task<Employee> pdaSignIn(PosStore& store, QString employeeId, QString pin) {
    if (!store.session().handheld)
        throw PosException(QStringLiteral("Acceso exclusivo del comandero."));
    // Signing out comes before the checks on the employee and PIN, so a failed attempt leaves
    // nobody signed in, not the previous employee.
    signOut(store);
    store.setHandheldSignIn({});
    const auto row = activeEmployee(internal(store).database(), employeeId);
    if (!row)
        throw PosException(QStringLiteral("Empleado no disponible."));
    // An empty PIN is a request for PIN-less access; whether it is granted is decided inside the
    // transaction below.
    const bool withoutPin = pin.isEmpty();
    if (!withoutPin) {
        static const QRegularExpression digits(
            QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{6,12}")));
        if (!digits.match(pin).hasMatch())
            throw PosException(QStringLiteral("El PIN debe tener entre 6 y 12 cifras."));
        // The employee's row can change while the coroutine waits here, so the row read above is
        // no longer enough to sign in with.
        co_await store.verifyEmployeePinInQueue(employeeId, pin);
    }
    loadRules(store);

    // Hand-written: nobody is signed in yet, so the audit row names the employee itself.
    const Row confirmed = internal(store).transaction([&](SQLite::Database& db) {
        // Role, hash and salt must still be those read before the PIN was verified. If the PIN is
        // changed during that wait, the old one was proved against outdated data and the sign-in
        // is refused.
        const auto again = activeEmployee(db, employeeId);
        if (!again || rowText(*again, "role") != rowText(*row, "role") ||
            rowTextOr(*again, "pinHash") != rowTextOr(*row, "pinHash") ||
            rowTextOr(*again, "salt") != rowTextOr(*row, "salt"))
            throw PosException(QStringLiteral("El acceso ha cambiado. Vuelve a identificarte."));
        if (withoutPin && !PdaOperationsInternal(store).pdaCanSkipPin(db, *again))
            throw PosException(platformSentence(PlatformSentence::handheldPinlessNeedsOwner));
        // The audit row is written in the same transaction as the confirmation, and the actor is
        // set after it, so a failure here leaves no session without its record.
        sql::exec(db, "INSERT INTO audit(id, actor, action, entity, detail, at) VALUES (?, ?, ?, ?, ?, ?)",
                  newId(), employeeId,
                  withoutPin ? QStringLiteral("pdaLoginWithoutPin") : QStringLiteral("login"), employeeId,
                  withoutPin ? QStringLiteral(
                                   "Móvil previamente enlazado; acceso sin PIN autorizado por la propiedad")
                             : QStringLiteral("PIN verificado; no se almacena el PIN"),
                  store.now());
        return *again;
    });

    // These are the facts refreshPdaActor later compares with the database; a different role or
    // PIN hash then ends the session.
    HandheldSignIn seen;
    seen.withoutPin = withoutPin;
    seen.pinHashSeen = rowTextOr(confirmed, "pinHash");
    seen.roleSeen = staffRoleFromName(rowText(confirmed, "role"));
    store.setHandheldSignIn(seen);
    // Needs the sign-in set just before: pdaEmployee reads withoutPin from the session, and in the
    // reverse order an owner without PIN would receive full owner rights.
    store.setActor(PdaOperationsInternal(store).pdaEmployee(confirmed));
    store.setOwnerAsManager(withoutPin && *seen.roleSeen == StaffRole::owner);
    store.setServiceSession(false);
    const Employee signedIn = *store.session().actor;
    co_return signedIn;
}

} // namespace

// Gives the handheld its own connection to the terminal's database but the same PIN queue, so that
// their PIN work goes through one line. The mode flags and clocks are taken over as they are now;
// the actor is not, so the new session starts signed out.
std::unique_ptr<PosStore> PdaOperations::pdaSession(PosStore& terminal) {
    if (!terminal.isOpen())
        throw std::logic_error("a handheld session needs the terminal's open store");
    auto session =
        std::make_unique<PosStore>(PosStoreInternal::connect(terminal.databasePath()), terminal.pinQueue());
    const Session& flags = terminal.session();
    session->setPublicDemo(flags.publicDemo);
    session->setTrainingMode(flags.inTraining());
    session->setOperatingMode(flags.operatingMode);
    session->setOnlineLinked(flags.onlineLinked);
    session->setTimeSource(terminal.timeSource());
    session->setPinClock(terminal.pinClock());
    session->markHandheld(std::make_unique<SessionChecks>(*session));
    return session;
}

// Starts from a plain handheld session and adds the signed-in employee with the facts of that
// sign-in, so refreshPdaActor judges the copy by the same role, hash and PIN-less state as the
// original.
std::unique_ptr<PosStore> PdaOperations::pdaPreparationSession(PosStore& session) {
    auto copy = pdaSession(session);
    const Session& from = session.session();
    copy->setActor(from.actor);
    copy->setOwnerAsManager(from.ownerAsManager);
    copy->setServiceSession(from.service);
    copy->setHandheldSignIn(from.handheldSignIn);
    // The rules are handed over instead of loaded, so the copy works with those the session holds
    // at this moment, even if the settings have changed since.
    StoreCaches& caches = copy->caches();
    caches.permissionRules = session.caches().permissionRules;
    caches.tariffRules = session.caches().tariffRules;
    caches.tpvConfig = session.caches().tpvConfig;
    caches.localPinlessManagers = session.caches().localPinlessManagers;
    caches.ownerManagerIds = session.caches().ownerManagerIds;
    return copy;
}

// The lambda captures the store's pointer and not this, because the queue may run it after this
// PdaOperations object is gone; the store itself has to live until then.
QCoro::Task<Employee> PdaOperations::loginPda(QString employeeId, QString pin) {
    PosStore* store = &m_store;
    return PinQueue::serialize<Employee>(
        store->pinQueue(), [store, employeeId, pin] { return pdaSignIn(*store, employeeId, pin); });
}

// Adds an audit row that names the device, which pdaSignIn does not know; it needs an employee who
// is already signed in.
void PdaOperations::recordPdaLogin(const QString& deviceId) {
    const Employee actor = m_store.requireActor();
    WriteRules rules;
    rules.stock = false;
    rules.sessionCheck = WriteRules::SessionCheck::person;
    m_store.write(rules, [&](WriteScope& scope) {
        scope.audit(QStringLiteral("pdaLogin"), deviceId, actor.shortName());
    });
}

QList<PdaLoginChoice> PdaOperations::pdaLoginChoices() {
    QList<PdaLoginChoice> choices;
    auto& db = internal(m_store).database();
    // Sorted by the stored name even where an alias is shown: somebody named Ana with the alias
    // Zoe is listed under A.
    for (const Row& row : sql::rows(db, "SELECT * FROM employees WHERE active = 1 ORDER BY name")) {
        const QString alias = rowTextOr(row, "alias");
        choices.append({rowText(row, "id"), alias.isEmpty() ? rowText(row, "name") : alias,
                        PdaOperationsInternal(m_store).pdaCanSkipPin(db, row)});
    }
    return choices;
}

void PdaOperations::refreshPdaEmployee() {
    const Employee actor = m_store.requireActor();
    const auto row = activeEmployee(internal(m_store).database(), actor.id);
    if (!row) {
        // Signs out before throwing, so the session does not keep an employee who is no longer
        // active.
        signOut(m_store);
        throw PosException(QStringLiteral("Empleado no disponible. Identifícate de nuevo."));
    }
    PdaOperationsInternal(m_store).refreshPdaActor(internal(m_store).database(), *row);
    loadRules(m_store);
}

// On success the actor is built anew from the given row, so edits to the employee take effect
// without another sign-in. On a mismatch the session is signed out first and then refused.
void PdaOperationsInternal::refreshPdaActor(SQLite::Database& executor, const Row& employeeRow) {
    const HandheldSignIn& seen = m_store.session().handheldSignIn;
    const QString role = rowText(employeeRow, "role");
    // A fact that was not recorded is not compared. A PIN session therefore ends when the role or
    // hash changes; a PIN-less one also ends when its permission is withdrawn. A session with
    // automaticDeviceId depends on its device assignment instead of the PIN-less setting.
    const bool stillValid =
        (!seen.roleSeen || role == staffRoleName(*seen.roleSeen)) &&
        (!seen.pinHashSeen || rowTextOr(employeeRow, "pinHash") == *seen.pinHashSeen) &&
        (!seen.automaticDeviceId ||
         KitchenOperationsInternal(m_store).assignedPdaStillValid(executor, employeeRow)) &&
        (!seen.withoutPin || seen.automaticDeviceId || pdaCanSkipPin(executor, employeeRow));
    if (!stillValid) {
        signOut(m_store);
        throw accessChanged();
    }
    const bool ownerWithoutPin = seen.withoutPin && role == QLatin1String("owner");
    m_store.setActor(pdaEmployee(employeeRow));
    m_store.setOwnerAsManager(ownerWithoutPin);
}

// Ties a remote operation to its employee and its device, both read in the caller's transaction,
// so a deactivation or a revoked pairing counts before anything is written.
void PdaOperationsInternal::requirePdaActor(SQLite::Database& transaction, const Employee& employee,
                                            const QString& operationId, const QString& permission) {
    m_store.revalidateActor(employee);
    const auto row = activeEmployee(transaction, employee.id);
    if (!row)
        throw PermissionDenied(permission::pdaPay);
    // The id must have four parts: "pda:tablet-0001:e7:pay1" passes for employee e7, while the
    // same id sent by e8 is refused. An extra colon in any part makes five and is refused too.
    const QStringList parts = operationId.split(QLatin1Char(':'));
    if (parts.size() != 4 || parts[0] != QLatin1String("pda") || parts[2] != employee.id)
        throw PosException(QStringLiteral("Cobro remoto no válido."));
    // The pairing must still be live, and kitchen screens are turned away whatever employee they
    // name.
    const auto record = pairing::record(transaction, parts[1]);
    if (!record || !pairing::live(*record) || record->value("kind", Json()) == "kitchen")
        throw PermissionDenied(permission::pdaPay);
    // An absent or null assignment lets any employee use the device; otherwise it must be this
    // one.
    const Json assigned = record->value("employeeId", Json());
    if (!assigned.is_null() && assigned != employee.id.toStdString())
        throw PermissionDenied(permission::pdaPay);
    // The loader of the sign-in, so that the rights compare with those the session began with.
    m_store.loadPermissionRules();
    refreshPdaActor(transaction, *row);
    // An empty permission means that identity and device are enough. The test follows the refresh
    // so that it applies to the rebuilt actor.
    if (!permission.isEmpty())
        m_store.requirePermission(permission);
}

bool PdaOperationsInternal::pdaOwnerAsManager(SQLite::Database& executor, const QString& employeeId) {
    return sql::text(executor, "SELECT value FROM settings WHERE key = ?",
                     QStringLiteral("tpv.ownerAsManager.") + employeeId)
               .value_or(QString()) == QLatin1String("true");
}

// An owner needs two settings, this one and the manager one: with "pda.pinless." on and
// "tpv.ownerAsManager." off the PIN is still required. For other roles the first is enough.
bool PdaOperationsInternal::pdaCanSkipPin(SQLite::Database& executor, const Row& employeeRow) {
    const QString id = rowText(employeeRow, "id");
    if (sql::text(executor, "SELECT value FROM settings WHERE key = ?", QStringLiteral("pda.pinless.") + id)
            .value_or(QString()) != QLatin1String("true"))
        return false;
    return rowText(employeeRow, "role") != QLatin1String("owner") || pdaOwnerAsManager(executor, id);
}

Employee PdaOperationsInternal::pdaEmployee(const Row& employeeRow) const {
    const Employee employee = Employee::fromRow(employeeRow);
    if (m_store.session().handheldSignIn.withoutPin && employee.role == StaffRole::owner)
        return employee.asManager();
    return employee;
}

} // namespace norvan
