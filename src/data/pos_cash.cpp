/*
 * Opens cash shifts, works out what the drawer should hold, checks cash counts and reads the
 * ledger, all against the store's SQLite database. A shift or a business day is open while its
 * closedAt is NULL, and the open shift found that way is what expectedCash and serviceEvent work
 * on. Opening a shift secures a business day, carries the last counted cash forward and books any
 * difference as a cash move, which shiftExpected later adds back in. Methods that take a
 * transaction work inside the caller's and do not commit it.
 */
#include "data/pos_cash.h"

#include "data/business_date.h"
#include "data/pos_payments.h"
#include "data/pos_store.h"
#include "data/sql.h"
#include "domain/ids.h"
#include "domain/instant.h"
#include "domain/money.h"

#include <stdexcept>

namespace norvan {

namespace {

// Limit for one denomination. With all fifteen at this limit the sum is 8,888,800,000 cents, too
// large for 32 bits but far inside qint64.
constexpr qint64 kMaxUnits = 100000;
// 1,000,000.00 in cents; bounds a declared opening and a total typed without denominations.
constexpr qint64 kMaxCashCents = 100000000;

struct CashPermission {
    const char* operation;
    const char* key;
};

constexpr std::array<CashPermission, 4> kCashPermissions = {{
    {"open", "cashOpen"},
    {"close", "cashClose"},
    {"move", "cashMove"},
    {"reports", "cashReports"},
}};

// An operation outside the table throws instead of giving an empty key, so no permission is ever
// looked up under a blank name.
QString cashPermissionKey(const QString& operation) {
    for (const CashPermission& permission : kCashPermissions) {
        if (operation == QLatin1String(permission.operation))
            return QString::fromLatin1(permission.key);
    }
    throw std::invalid_argument("unknown cash operation");
}

bool isDenomination(qint64 cents) {
    const auto& all = cashDenominations();
    return std::find(all.begin(), all.end(), cents) != all.end();
}

} // namespace

// Values in cents, largest first, from 500.00 down to 0.01. Both the validation of a count and its
// stored snapshot use this one list.
const std::array<qint64, 15>& cashDenominations() {
    static const std::array<qint64, 15> denominations = {50000, 20000, 10000, 5000, 2000, 1000, 500, 200,
                                                         100,   50,    20,    10,   5,    2,    1};
    return denominations;
}

// An unset or non-numeric setting falls back to 360 minutes, six hours. A stored "0" parses, so it
// is kept as a real cutoff.
int businessCutoffMinutes(PosStore& store) {
    bool ok = false;
    const int minutes = store.setting(QStringLiteral("businessCutoff")).toInt(&ok);
    return ok ? minutes : 360;
}

void CashOperations::requireCashPermission(const QString& operation, const OneOffAuthorization* authorization) {
    // Resolved before the session is looked at, so an unknown operation fails the same way whoever
    // is signed in.
    const QString key = cashPermissionKey(operation);
    const Employee actor = m_store.requireActor();
    if (m_store.can(key))
        return;
    // The authorisation must name the employee signed in now as well as hold the key; one given to
    // a colleague is ignored.
    if (authorization && authorization->actor == actor.id && authorization->permissions.contains(key))
        return;
    throw PermissionDenied(key);
}

// Looks at the actor's own permissions only. An operation missing here can still pass
// requireCashPermission with a one-off authorisation.
QStringList CashOperations::allowedCashOperations() const {
    QStringList allowed;
    for (const CashPermission& permission : kCashPermissions) {
        if (m_store.can(QString::fromLatin1(permission.key)))
            allowed.append(QString::fromLatin1(permission.operation));
    }
    return allowed;
}

// Returns the open day when there is one, and then dateKey is ignored. Otherwise it inserts a new
// day, so repeated calls within a day give the same id.
QString CashOperations::ensureBusinessDay(SQLite::Database& transaction, const std::optional<QString>& dateKey) {
    if (const auto open = sql::text(transaction, "SELECT id FROM businessDays WHERE closedAt IS NULL LIMIT 1"))
        return *open;
    const int cutoff = businessCutoffMinutes(m_store);
    const QString id = newId();
    // Reached only when a new day starts, so a second shift on the same day leaves sold-out
    // products as they are. It shares the caller's transaction and is undone with it.
    if (m_store.setting(QStringLiteral("resetSoldOutDaily")) == QLatin1String("true"))
        transaction.exec("UPDATE products SET soldOut = 0");
    const QString key = dateKey.value_or(businessDate(m_store.timeSource()(), cutoff));
    sql::exec(transaction, "INSERT INTO businessDays(id, dateKey, openedAt, closedAt) VALUES (?, ?, ?, NULL)", id,
              key, m_store.now());
    return id;
}

std::optional<Row> CashOperations::shift() { return shift(m_store.database()); }

// Inside a transaction, pass its handle here. LIMIT 1 relies on openShift refusing to open a
// second shift while one is open.
std::optional<Row> CashOperations::shift(SQLite::Database& executor) {
    return sql::row(executor, "SELECT * FROM shifts WHERE closedAt IS NULL LIMIT 1");
}

// Opens the shift once per operationId: a repeat with the same id gets the stored result back
// instead of a second shift.
QString CashOperations::openShift(qint64 declaredOpening, std::optional<QString> operationId,
                                  const OneOffAuthorization* authorization) {
    const Employee actor = m_store.requireActor();
    requireCashPermission(QStringLiteral("open"), authorization);
    // Without an operationId each call gets a fresh id, so a repeated call is not recognised as
    // the same request.
    const QString id = operationId.value_or(newId());
    if (declaredOpening < 0 || declaredOpening > kMaxCashCents || id.trimmed().isEmpty())
        throw PosException(QStringLiteral("Fondo o identificador de apertura inválido."));
    const QString key = m_store.accessKey();
    // Ties the id to this amount and this employee; replayService and saveService both receive it
    // with the id.
    const QString fingerprint = compactJson(
        Json{{"kind", "openShift"}, {"declaredOpening", declaredOpening}, {"employee", actor.id}});

    // The access key is read before the transaction, so the check compares the session at the time
    // of the call with the one inside it.
    const auto sessionCheck = [&] {
        m_store.requireSameSession(actor.id, key,
            QStringLiteral("La sesión cambió. No se ha abierto la caja."));
    };
    const Json result = m_store.stockTransaction([&](SQLite::Database& db) -> Json {
        sessionCheck();
        // Must come before the open-shift check: on a retry the shift from the first call is
        // normally still open, and the retry would be refused instead of answered.
        if (const auto stored = m_store.replayService(db, id, fingerprint))
            return parseJson(*stored);
        if (shift(db))
            throw PosException(QStringLiteral("Ya hay una caja abierta."));

        const QString dayId = ensureBusinessDay(db);
        // Closed shifts without a count are skipped, and rowid settles two shifts closed at the
        // same instant.
        const auto previous = sql::integer(db, "SELECT counted FROM shifts WHERE closedAt IS NOT NULL "
                                               "AND counted IS NOT NULL ORDER BY closedAt DESC, rowid DESC LIMIT 1");
        // With 15000 counted last time and 14000 declared now, opening is 15000 and the adjustment
        // -1000. The first shift has nothing to carry, so the declared amount becomes the opening
        // and the adjustment is 0.
        const qint64 carried = previous.value_or(declaredOpening);
        const qint64 adjustment = declaredOpening - carried;
        const QString shiftId = newId();
        const QString at = m_store.now();
        sql::exec(db, "INSERT INTO shifts(id, openedAt, opening, employeeId, closedAt, counted, expected, dayId) "
                      "VALUES (?, ?, ?, ?, NULL, NULL, NULL, ?)",
                  shiftId, at, carried, actor.id, dayId);
        m_store.audit(db, QStringLiteral("shiftOpened"), shiftId, money(declaredOpening), authorization);
        if (adjustment != 0) {
            sql::exec(db, "INSERT INTO cashMoves(id, shiftId, amount, reason, employeeId, at) VALUES (?, ?, ?, ?, ?, ?)",
                      newId(), shiftId, adjustment, QStringLiteral("Ajuste del fondo de apertura"), actor.id, at);
            m_store.audit(db, QStringLiteral("openingCashAdjusted"), shiftId,
                          money(carried) + QStringLiteral(" → ") + money(declaredOpening), authorization);
        }
        Json opened = {{"shiftId", shiftId},
                       {"declaredOpening", declaredOpening},
                       {"previousCounted", previous ? Json(*previous) : Json(nullptr)},
                       {"adjustment", adjustment}};
        m_store.saveService(db, id, fingerprint, compactJson(opened));
        // Checked again after the writes, so a session that changed meanwhile throws before the
        // transaction's work is returned as done.
        sessionCheck();
        return opened;
    });
    // A new opening and a replayed one come back as the same JSON, so both are read the same way.
    return QString::fromStdString(result.value("shiftId", std::string()));
}

// Returns 0 when no shift is open, which the caller cannot tell from a shift that expects an empty
// drawer.
qint64 CashOperations::expectedCash(const OneOffAuthorization* authorization) {
    const Employee employee = m_store.requirePermission(QStringLiteral("cashBalance"), authorization);
    const auto open = shift();
    if (!open)
        return 0;
    const qint64 expected = shiftExpected(m_store.database(), *open);
    // The permission is asked for again after the sums, so a figure computed for one employee is
    // not handed to another who signed in meanwhile.
    if (m_store.requirePermission(QStringLiteral("cashBalance"), authorization).id != employee.id)
        throw PosException(QStringLiteral("El empleado ha cambiado. Vuelve a consultar caja."));
    return expected;
}

// Opening plus cash payments, cash moves and cash adjustments, the last two signed: 15000 + 4250 -
// 1000 - 500 gives 17750.
qint64 CashOperations::shiftExpected(SQLite::Database& transaction, const Row& shift) {
    const QString shiftId = rowText(shift, "id");
    // A corrected payment counts under its new method: the drawer holds what was really paid.
    const QList<Row> payments =
        sql::rows(transaction, "SELECT id, method, amount FROM payments WHERE shiftId = ? ORDER BY rowid", shiftId);
    // Chosen by the shift of the payment, not by when the correction was made, so a late
    // correction still changes the shift that took the money. The order puts later corrections
    // last.
    const QList<Row> corrections =
        sql::rows(transaction,
                  "SELECT c.paymentId, c.newMethod FROM paymentCorrections c JOIN payments p ON p.id = c.paymentId "
                  "WHERE p.shiftId = ? ORDER BY c.at, c.rowid",
                  shiftId);
    const Json methods = effectivePaymentMethods(payments, corrections);
    const qint64 cashPayments = methods.value("cash", qint64(0));
    // Includes the opening adjustment from openShift. That is why the shift row keeps the carried
    // amount: storing the declared one would count the difference twice.
    const qint64 moves =
        sql::integer(transaction, "SELECT COALESCE(SUM(amount), 0) FROM cashMoves WHERE shiftId = ?", shiftId)
            .value_or(0);
    const qint64 adjustments =
        sql::integer(transaction,
                     "SELECT COALESCE(SUM(amount), 0) FROM moneyAdjustments WHERE shiftId = ? AND method = 'cash'",
                     shiftId)
            .value_or(0);
    return rowInteger(shift, "opening") + cashPayments + moves + adjustments;
}

// Two of 5000 and three of 200 give 10600. An empty count is valid and gives 0.
qint64 CashOperations::countedCash(const DenominationCount& count) {
    qint64 total = 0;
    for (auto it = count.cbegin(); it != count.cend(); ++it) {
        // Checked before multiplying, which keeps each product and the running total within range.
        if (!isDenomination(it.key()) || it.value() < 0 || it.value() > kMaxUnits)
            throw PosException(QStringLiteral("Arqueo inválido."));
        total += it.key() * it.value();
    }
    return total;
}

qint64 CashOperations::cashCount(const DenominationCount& count, std::optional<qint64> countedTotal) {
    if (!countedTotal)
        return countedCash(count);
    // A count comes either as denominations or as a total, never both, so the two cannot
    // contradict each other.
    if (!count.isEmpty() || *countedTotal < 0 || *countedTotal > kMaxCashCents)
        throw PosException(QStringLiteral("Recuento de efectivo inválido."));
    return *countedTotal;
}

// Validates nothing, so the count should have passed cashCount first. A total is stored with its
// method; otherwise all denominations are written, zeros included, under their cents as text, and
// a key outside the list is dropped.
QString CashOperations::cashCountSnapshot(const DenominationCount& count, std::optional<qint64> countedTotal) {
    if (countedTotal)
        return compactJson(Json{{"method", "total"}, {"counted", *countedTotal}});
    Json snapshot = Json::object();
    for (qint64 denomination : cashDenominations())
        snapshot[std::to_string(denomination)] = count.value(denomination, 0);
    return compactJson(snapshot);
}

QList<Row> CashOperations::cashLedger(const std::optional<QString>& shiftId, const OneOffAuthorization* authorization) {
    return m_store.sessionRead(
        [&] {
            // ?1 is bound once and used in all three parts; without a shift id it is NULL and rows
            // of all shifts are listed. The first SELECT names the columns, so the others must
            // keep its order.
            return sql::rows(m_store.database(),
                             "SELECT p.id, 'payment' AS kind, p.method, p.amount, o.label AS reference, p.employeeId, "
                             "p.at FROM payments p JOIN orders o ON o.id = p.orderId "
                             "WHERE ?1 IS NULL OR p.shiftId = ?1 "
                             "UNION ALL SELECT id, 'cashMove', 'cash', amount, reason, employeeId, at FROM cashMoves "
                             "WHERE ?1 IS NULL OR shiftId = ?1 "
                             "UNION ALL SELECT id, kind, method, amount, reason, employeeId, at FROM moneyAdjustments "
                             "WHERE ?1 IS NULL OR shiftId = ?1 "
                             "ORDER BY at DESC",
                             shiftId);
        },
        QStringLiteral("cashReports"), authorization);
}

// The event belongs to the shift open at this moment, so without one it is refused rather than
// stored with no shift.
void CashOperations::serviceEvent(SQLite::Database& transaction, const QString& orderId, const QString& kind,
                                  qint64 amount, const QString& reason) {
    const auto open = shift(transaction);
    if (!open)
        throw PosException(QStringLiteral("Abre caja para registrar la operación."));
    const Employee actor = m_store.requireActor();
    sql::exec(transaction,
              "INSERT INTO serviceEvents(id, orderId, shiftId, kind, amount, reason, employeeId, at) "
              "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
              newId(), orderId, rowText(*open, "id"), kind, amount, reason, actor.id, m_store.now());
}

} // namespace norvan
