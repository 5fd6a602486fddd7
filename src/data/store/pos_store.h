#pragma once

#include "data/store/pin_credentials.h"
#include "data/store/pin_queue.h"
#include "data/store/session.h"
#include "data/store/staff_permission_keys.h"
#include "data/store/write_rules.h"
#include "domain/audit_entry.h"
#include "domain/clock.h"
#include "domain/dining_table.h"
#include "domain/employee.h"
#include "domain/json.h"
#include "domain/pos_exception.h"
#include "domain/receipt.h"
#include "domain/room.h"
#include "domain/tab_order.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace norvan {

class HandheldChecks;
class WriteScope;
struct StoreCaches;
struct StoreConnection;

// The one way to the terminal's database file: its connection, the signed-in session and the
// caches that operations share. Every data operation is a method of it or of an extension class
// that holds a PosStore&. What runs inside a transaction is in data/store/pos_store_internal.h.
class PosStore {
public:
    // A store over an open connection; without a queue it starts one of its own.
    explicit PosStore(std::unique_ptr<StoreConnection> connection, std::shared_ptr<PinQueue> pinQueue = {});
    ~PosStore();
    PosStore(const PosStore&) = delete;
    PosStore& operator=(const PosStore&) = delete;

    // Opens (creating when absent) and upgrades the file, repairs work cut off by the last
    // shutdown and reads the session flags. On failure no connection stays open.
    static std::unique_ptr<PosStore> open(const QString& path, Clock clock = systemClock());

    void close();
    // Called on the thread that uses the store from now on, after a worker opened it.
    void moveToCallingThread();
    // First run of an empty database: business name, the owner with a full PIN, rooms, tables,
    // families and, on request, example products.
    QCoro::Task<void> setup(QString businessName, QString ownerName, QString pin, bool examples = false);
    // The owner's verified copy of the live database to a new file.
    void backup(const QString& path);
    // The copy taken before a new program version first uses the file; false when it fails its check.
    bool upgradeCopy(const QString& path);
    // Records the program version that now uses the file, with the audit row of its copy when one
    // was taken.
    void recordAppVersion(const QString& version, const std::optional<QString>& copyDetail);
    bool isOpen() const { return m_connection != nullptr; }
    // The file the store works on (beside it go the logs); empty once closed, ":memory:" for a
    // database in memory.
    QString databasePath() const;
    // Drops the connection's prepared statements. Whoever changes the schema of an open store
    // calls it, so no statement prepared against the old schema runs again.
    void schemaChanged();

    // Who works here and how; one value, changed only through the setters below.
    const Session& session() const { return m_session; }
    // Setting the actor ends any owner-as-manager work.
    void setActor(std::optional<Employee> employee);

    // --- PIN sign-in -----------------------------------------------------------------------
    // Full PIN: the normal way in, and the only way into administration.
    QCoro::Task<Employee> login(QString employeeId, QString pin);
    // The full-PIN check alone (authorisations, time clock, handovers, restores).
    QCoro::Task<Employee> verifyEmployeePin(QString employeeId, QString pin);
    // The same check for a caller whose task already holds the PIN queue.
    QCoro::Task<Employee> verifyEmployeePinInQueue(QString employeeId, QString pin) {
        return checkFullPin(std::move(employeeId), std::move(pin));
    }
    // Service PIN of four digits, or no PIN where the access options allow it; reduced rights.
    QCoro::Task<Employee> loginService(QString employeeId, QString pin = {});
    // Derivation on a background worker; a fresh salt unless one is given.
    static QFuture<PinCredentials> pinCredentials(const QString& pin,
                                                  const std::optional<QString>& salt = std::nullopt);
    // A supervisor's one-off authorisation for the signed-in actor: the object the rerun of the
    // refused action carries to its store calls.
    QCoro::Task<OneOffAuthorization> authorize(QString permission, QString supervisorId, QString pin);

    // --- Accounts and floor reads --------------------------------------------------------------
    // The account whatever its status; none when no account has the id.
    std::optional<TabOrder> order(const QString& orderId);
    // Every open account, oldest first, assembled with a fixed number of queries.
    QList<TabOrder> openOrders();
    // Opens a bar account, or gives the account of a tapped table (a new one only when asked
    // for a separate account), with its first article when one is given. Returns the account id.
    struct OpenOrderRequest {
        std::optional<QString> tableId;
        QString label = QStringLiteral("Cuenta de barra");
        Tariff tariff = Tariff::barra;
        std::optional<QString> tariffId;
        qint64 guests = 0;
        bool separateOnTable = false;
        std::optional<QString> firstProductId;
        std::optional<QString> formatId;
        Json selections = Json::object();
        qint64 quantity = 1;
        std::optional<qint64> askedPrice;
        bool servedLocally = false;
        std::optional<QString> operationId;
    };
    QString openOrder(const OpenOrderRequest& request, const OneOffAuthorization* authorization = nullptr);
    QList<DiningTable> tables();
    QList<Room> rooms();
    // The 100 latest sale receipts and refunds, newest first.
    QList<Receipt> receipts(const OneOffAuthorization* authorization = nullptr);

    // --- Session gates ---------------------------------------------------------------------
    // The actor, refusing when nobody is signed in or, for owner-only work, when the actor is
    // not the owner at full rights.
    Employee requireActor(bool owner = false) const;
    // Inside a transaction: the employee captured before the work must still be the actor.
    void revalidateActor(const Employee& captured) const;
    void revalidateOwner(const Employee& captured) const;
    // The same person with the same rights as when the operation began, else the operation's
    // own "La sesión cambió…" sentence.
    void requireSameSession(const QString& actorId, const QString& accessKey, const QString& sentence) const;
    // A read bound to one unchanged session: gates before and after, same access key.
    template <typename Body>
    auto sessionRead(Body&& body, const QString& permission = {},
                     const OneOffAuthorization* authorization = nullptr);
    // Paper, drawer and devices are refused in a public demo.
    void requireExternalEffects() const;
    // The store clock's now as UTC instant text.
    QString now() const;

    // A missing key reads as empty text.
    QString setting(const QString& key);
    // The latest 100 audit rows, newest first.
    QList<AuditEntry> history(const OneOffAuthorization* authorization = nullptr);

    // --- Staff permissions ---------------------------------------------------------------------
    void loadPermissionRules();
    Json rolePermissions(StaffRole role) const;
    Json effectivePermissions(const Employee& employee) const;
    // For the actor (narrowed in a service session) unless an employee is given.
    bool can(const QString& key, const Employee* employee = nullptr) const;
    // Fingerprint of the signed-in session: same text, same person with the same rights.
    QString accessKey() const;
    Employee requirePermission(const QString& key, const OneOffAuthorization* authorization = nullptr) const;
    int discountLimit(const OneOffAuthorization* authorization = nullptr) const;
    // Validation of a permission map; refuses with the sentence of the first bad member.
    static void checkPermissions(const Json& permissions);

    // --- Write transaction and operation journal -----------------------------------------------
    // The one write path. Before the transaction: the actor (or the owner) and the right, then
    // the rules' `validate`. Inside one transaction: the session and the right again, the journal
    // (a repeated operation id returns its stored result without running the body), the body, the
    // journal entry, the session once more, commit. The body takes a `WriteScope&` and returns the
    // journal result as text, or nothing; an operation without a journal may return any value.
    template <typename Body> auto write(const WriteRules& rules, Body&& body);
    // The person and rights of this moment, for an operation that waits before it writes.
    CapturedSession captureSession(bool owner = false) const;
    // Owner-only write of one setting.
    void setSetting(const QString& key, const QString& value);

    // The handheld mark and the handheld link's re-checks, set together by the link alone.
    void markHandheld(std::unique_ptr<HandheldChecks> checks);

    void setOwnerAsManager(bool on) { m_session.ownerAsManager = on; }
    void setTrainingMode(bool on) { m_session.training = on; }
    void setPublicDemo(bool on) { m_session.publicDemo = on; }
    void setOperatingMode(const QString& mode) { m_session.operatingMode = mode; }
    void setServiceSession(bool on) { m_session.service = on; }
    void setOnlineLinked(bool on) { m_session.onlineLinked = on; }
    void setRestoreInProgress(bool on) { m_session.restoreInProgress = on; }
    void setHandheldSignIn(HandheldSignIn seen) { m_session.handheldSignIn = std::move(seen); }
    const Clock& timeSource() const { return m_timeSource; }
    void setTimeSource(Clock clock) { m_timeSource = std::move(clock); }
    // Lock-outs run on their own clock (the system clock), so tests can move it apart.
    const Clock& pinClock() const { return m_pinClock; }
    void setPinClock(Clock clock) { m_pinClock = std::move(clock); }

    const std::shared_ptr<PinQueue>& pinQueue() const { return m_pinQueue; }
    const std::optional<QString>& startupNotice() const { return m_startupNotice; }
    void setStartupNotice(std::optional<QString> notice) { m_startupNotice = std::move(notice); }
    // What operations keep between calls; declared in data/store/store_caches.h, for the data
    // layer alone.
    StoreCaches& caches() { return *m_caches; }
    const StoreCaches& caches() const { return *m_caches; }

private:
    QCoro::Task<Employee> checkFullPin(QString employeeId, QString pin);
    QCoro::Task<Employee> serviceSignIn(QString employeeId, QString pin);
    void recordPinFailure(const QString& employeeId, qint64 failedBefore, const QString& detail);

    QString runWrite(const WriteRules& rules, const std::function<QString(WriteScope&)>& body);
    void sessionGate(const QString& permission, const OneOffAuthorization* authorization) const;
    // `effectivePermissions`, kept in the caches until its sources change; valid until the next call.
    const Json& keptPermissions(const Employee& employee) const;

    friend class PosStoreInternal;

    std::unique_ptr<StoreConnection> m_connection;
    Session m_session;
    Clock m_timeSource = systemClock();
    Clock m_pinClock = systemClock();
    std::shared_ptr<PinQueue> m_pinQueue;
    std::optional<QString> m_startupNotice;
    std::unique_ptr<StoreCaches> m_caches;
    std::unique_ptr<HandheldChecks> m_handheldChecks;
};

template <typename Body> auto PosStore::write(const WriteRules& rules, Body&& body) {
    using Result = std::invoke_result_t<Body&, WriteScope&>;
    if constexpr (std::is_void_v<Result>) {
        runWrite(rules, [&](WriteScope& scope) {
            body(scope);
            return QString();
        });
    } else if constexpr (std::is_convertible_v<Result, QString> &&
                         !std::is_same_v<std::remove_cvref_t<Result>, Json>) {
        // Json converts to QString too, yet it is a value, not the journal's text.
        return runWrite(rules, [&](WriteScope& scope) -> QString { return body(scope); });
    } else {
        // A result the journal cannot store as text: such an operation is never journaled.
        if (rules.operationId)
            throw std::logic_error("a journaled write returns its result as text");
        std::optional<Result> result;
        runWrite(rules, [&](WriteScope& scope) {
            result.emplace(body(scope));
            return QString();
        });
        return std::move(*result);
    }
}

template <typename Body>
auto PosStore::sessionRead(Body&& body, const QString& permission, const OneOffAuthorization* authorization) {
    sessionGate(permission, authorization);
    const QString key = accessKey();
    auto result = body();
    sessionGate(permission, authorization);
    if (accessKey() != key)
        throw PosException(QStringLiteral("La sesión ha cambiado. Vuelve a consultar con tu PIN."));
    return result;
}

} // namespace norvan
