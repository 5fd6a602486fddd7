/*
 * Opens the cash drawer, records movements, hands it from one employee to the next, works out what
 * it should hold and lists its ledger. Changes go through `m_store.write`, whose `WriteRules`
 * carry the rights and checks and whose body does the SQL and the audit; the
 * `CashOperationsInternal` steps take the caller's database handle, so several of them share one
 * transaction. The state they share is the shift whose `closedAt` is null: opening refuses when
 * there is one, and a handover closes it before inserting the next. Money is in whole cents, and a
 * count passes on as the next shift's opening.
 */
#include "data/cash/cash_operations_internal.h"
#include "data/store/pos_store_internal.h"

#include "data/documents/payment_methods.h"
#include "data/store/business_date.h"
#include "data/store/pos_store.h"
#include "data/store/sql.h"
#include "data/store/write_scope.h"
#include "domain/ids.h"
#include "domain/instant.h"
#include "domain/money.h"

#include <stdexcept>

namespace norvan {

namespace {

// The most units accepted of one denomination. The fifteen values add up to 88,888 cents, so the
// largest itemised count is 8,888,800,000 cents: too big for 32 bits, far inside a `qint64`.
constexpr qint64 kMaxUnits = 100000;
// 1,000,000.00 in cents. It bounds a declared opening, a typed total and a cash move in either
// direction.
constexpr qint64 kMaxCashCents = 100000000;

// Ties the short name used by callers and shown by `allowedCashOperations` to the permission key
// the store checks.
struct CashPermission {
    const char* operation;
    const char* key;
};

// The order here is the order in which `allowedCashOperations` lists the names. Seeing the balance
// is not in the table: `expectedCash` and the opening proposal ask for `permission::cashBalance`
// directly.
constexpr std::array<CashPermission, 4> kCashPermissions = {{
    {"open", permission::cashOpen},
    {"close", permission::cashClose},
    {"move", permission::cashMove},
    {"reports", permission::cashReports},
}};

// An unknown name is a mistake in the calling code, not something a cashier did, hence
// `std::invalid_argument` rather than a `PosException`.
QString cashPermissionKey(const QString& operation) {
    for (const CashPermission& permission : kCashPermissions) {
        if (operation == QLatin1String(permission.operation))
            return QString::fromLatin1(permission.key);
    }
    throw std::invalid_argument("unknown cash operation");
}

// Exact match against the list, so 300 is refused although it could be made up of 200 and 100.
bool isDenomination(qint64 cents) {
    const auto& all = cashDenominations();
    return std::find(all.begin(), all.end(), cents) != all.end();
}

} // namespace

// Cent values, largest first, from 500.00 down to 0.01. The list decides both which keys a count
// may have and which keys its snapshot writes, so changing it also changes the text that a
// repeated handover is compared with.
const std::array<qint64, 15>& cashDenominations() {
    static const std::array<qint64, 15> denominations = {50000, 20000, 10000, 5000, 2000, 1000, 500, 200,
                                                         100,   50,    20,    10,   5,    2,    1};
    return denominations;
}

// The session's own right is enough. Otherwise a one-off authorization must name the same actor
// and contain this very key; one given for another employee or for another operation ends in
// `PermissionDenied`.
void CashOperations::requireCashPermission(const QString& operation,
                                           const OneOffAuthorization* authorization) {
    const QString key = cashPermissionKey(operation);
    const Employee actor = m_store.requireActor();
    if (m_store.can(key))
        return;
    if (authorization && authorization->actor == actor.id && authorization->permissions.contains(key))
        return;
    throw PermissionDenied(key);
}

// Looks at the session's standing rights alone: a one-off authorization does not add names to this
// list.
QStringList CashOperations::allowedCashOperations() const {
    QStringList allowed;
    for (const CashPermission& permission : kCashPermissions) {
        if (m_store.can(QString::fromLatin1(permission.key)))
            allowed.append(QString::fromLatin1(permission.operation));
    }
    return allowed;
}

// Returns the open day or starts one, so calling it twice in a transaction gives the same id and a
// single row. A new day is stored with a null `closedAt`, which is what the first query looks for.
QString CashOperationsInternal::ensureBusinessDay(SQLite::Database& transaction,
                                                  const std::optional<QString>& dateKey) {
    if (const auto open =
            sql::text(transaction, "SELECT id FROM businessDays WHERE closedAt IS NULL LIMIT 1"))
        return *open;
    const int cutoff = businessCutoffMinutes(m_store);
    const QString id = newId();
    // Reached only when a new day begins, so products marked sold out stay so when a shift opens
    // within a day already under way.
    if (m_store.setting(QStringLiteral("resetSoldOutDaily")) == QLatin1String("true"))
        transaction.exec("UPDATE products SET soldOut = 0");
    // A date given by the caller wins over the clock. The key is fixed here for the life of the
    // day, which is why `setBusinessCutoff` refuses while one is open.
    const QString key = dateKey.value_or(businessDate(m_store.timeSource()(), cutoff));
    sql::exec(transaction, "INSERT INTO businessDays(id, dateKey, openedAt, closedAt) VALUES (?, ?, ?, NULL)",
              id, key, m_store.now());
    return id;
}

// Gives the open shift as a value, or nothing when the drawer is closed. `insertShift` leaves
// `counted` and `expected` null, so they stay empty here until the shift is closed.
std::optional<CashShift> CashOperations::shift() {
    const auto row = CashOperationsInternal(m_store).shift(internal(m_store).database());
    if (!row)
        return std::nullopt;
    const auto optionalText = [&](const char* column) {
        return rowIsNull(*row, column) ? std::nullopt : std::optional<QString>(rowText(*row, column));
    };
    // Keeps SQL null apart from zero: a drawer counted as empty is 0, one not yet counted is no
    // value.
    const auto optionalCents = [&](const char* column) {
        return rowIsNull(*row, column) ? std::nullopt : std::optional<qint64>(rowInteger(*row, column));
    };
    return CashShift{.id = rowText(*row, "id"),
                     .dayId = rowTextOr(*row, "dayId"),
                     .employeeId = rowText(*row, "employeeId"),
                     .openedAt = rowText(*row, "openedAt"),
                     .opening = rowInteger(*row, "opening"),
                     .closedAt = optionalText("closedAt"),
                     .counted = optionalCents("counted"),
                     .expected = optionalCents("expected")};
}

// There is no ORDER BY because at most one shift is meant to be open; the code that inserts shifts
// has to keep that true. Reading through the caller's handle lets a write see its own changes.
std::optional<Row> CashOperationsInternal::shift(SQLite::Database& executor) {
    return sql::row(executor, "SELECT * FROM shifts WHERE closedAt IS NULL LIMIT 1");
}

QStringList CashOperations::cashPermissions() const {
    m_store.requireActor();
    return allowedCashOperations();
}

// The three nulls make this the open shift at once, so the caller must first make sure there is no
// other: `openShift` checks for one and `handoverShift` closes the current one beforehand.
QString CashOperationsInternal::insertShift(SQLite::Database& transaction, qint64 opening,
                                            const QString& employeeId, const QString& dayId) {
    const QString id = newId();
    sql::exec(transaction,
              "INSERT INTO shifts(id, openedAt, opening, employeeId, closedAt, counted, expected, dayId) "
              "VALUES (?, ?, ?, ?, NULL, NULL, NULL, ?)",
              id, m_store.now(), opening, employeeId, dayId);
    return id;
}

// Records the count as its own row and closes the shift with the same figures and time. With an
// opening of 10000, cash payments of 5000 and a withdrawal of 2000, expected is 13000; the caller
// gets that back to work out the difference from the count. The operation id stored with the count
// is how a repeated handover is recognised.
qint64 CashOperationsInternal::closeShiftWithCount(SQLite::Database& transaction, const Row& shift,
                                                   const QString& operationId, const QString& snapshot,
                                                   qint64 counted, const QString& employeeId) {
    const QString shiftId = rowText(shift, "id");
    const qint64 expected = shiftExpected(transaction, shift);
    // Read once, so the count row and the shift's closing carry the same instant.
    const QString at = m_store.now();
    sql::exec(transaction,
              "INSERT INTO shiftCounts(id, operationId, shiftId, denominationSnapshot, counted, expected, "
              "employeeId, "
              "at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
              newId(), operationId, shiftId, snapshot, counted, expected, employeeId, at);
    sql::exec(transaction, "UPDATE shifts SET closedAt = ?, counted = ?, expected = ? WHERE id = ?", at,
              counted, expected, shiftId);
    return expected;
}

// The newest row that was closed with a count. A shift closed without one is passed over, since it
// has no amount to carry into the next opening.
std::optional<Row> CashOperationsInternal::lastCountedShift(SQLite::Database& executor) {
    return sql::row(executor, "SELECT * FROM shifts WHERE closedAt IS NOT NULL AND counted IS NOT NULL "
                              "ORDER BY rowid DESC LIMIT 1");
}

// The journal is read from the newest row back and stops at the opening of a shift older than the
// one sought: shifts open one after another, so an older opening means it was never journaled (a
// shift opened by a handover or carried over).
std::optional<Json> CashOperationsInternal::shiftOpeningResult(SQLite::Database& executor, const Row& shift,
                                                               bool orEarlier) {
    const QString shiftId = rowText(shift, "id");
    const QString openedAt = rowText(shift, "openedAt");
    // The openings alone, through service_operations_openings: its one key keeps them in row order.
    sql::CachedStatement openings(executor, "SELECT payload, result FROM serviceOperations "
                                            "WHERE instr(payload, 'openShift') > 0 "
                                            "AND (instr(payload, 'openShift') > 0) = 1 ORDER BY rowid DESC");
    // Rows are stepped one at a time, so the search reads no further back than the row that
    // settles it.
    while (openings->executeStep()) {
        const Json payload = parseJson(QString::fromStdString(openings->getColumn(0).getString()));
        const Json result = parseJson(QString::fromStdString(openings->getColumn(1).getString()));
        // The SQL matches the word anywhere in the payload, so a cash move whose reason mentions
        // openShift also arrives here. The parsed `kind` decides, and results without a usable
        // shift id are passed over as well.
        if (!payload.is_object() || payload.value("kind", Json()) != "openShift" || !result.is_object())
            continue;
        const auto opened = result.find("shiftId");
        if (opened == result.end() || !opened->is_string())
            continue;
        const QString openedShift = QString::fromStdString(opened->get<std::string>());
        if (openedShift == shiftId)
            return result;
        // The sought shift's own opening was handled above; this is another one, and its time
        // tells whether to go on. If that shift has no row there is nothing to compare and the
        // search continues.
        const auto otherOpenedAt =
            sql::text(executor, "SELECT openedAt FROM shifts WHERE id = ?", openedShift);
        // Say a shift opened at 08:00 was journaled and a handover opened the sought one at 14:00:
        // with `orEarlier` the 08:00 result is returned, without it nothing is. On equal times the
        // strict form keeps looking, as the sought opening may lie just behind. The times are
        // compared as text, so their format must sort in time order.
        if (otherOpenedAt && (orEarlier ? *otherOpenedAt <= openedAt : *otherOpenedAt < openedAt))
            return orEarlier ? std::optional<Json>(result) : std::nullopt;
    }
    return std::nullopt;
}

// The new shift starts with the cash last counted, and any difference from the declared fund
// becomes a cash move. With 15000 counted and 20000 declared, the row opens at 15000 with a move
// of +5000, so `shiftExpected` gives 20000 from the start.
QString CashOperations::openShift(qint64 declaredOpening, std::optional<QString> operationId,
                                  std::optional<QString> expectedPreviousShiftId,
                                  const OneOffAuthorization* authorization) {
    // Without an id from the caller, this call is an operation of its own. A caller that may
    // repeat the request has to pass the same id again.
    const QString id = operationId.value_or(newId());
    WriteRules rules;
    rules.operationId = id;
    // The `kind` written here is what `shiftOpeningResult` later looks for in the journal, so the
    // two must change together.
    rules.request =
        Json{{"kind", "openShift"},
             {"employee", m_store.requireActor().id},
             {"opening", declaredOpening},
             {"previous", expectedPreviousShiftId ? Json(*expectedPreviousShiftId) : Json(nullptr)}};
    rules.permission = cashPermissionKey(QStringLiteral("open"));
    rules.authorization = authorization;
    rules.sessionChanged = QStringLiteral("La sesión cambió. No se ha abierto la caja.");
    rules.validate = [&] {
        // Zero is allowed, as a drawer may open empty. An id made of blanks is refused because it
        // would identify nothing.
        if (declaredOpening < 0 || declaredOpening > kMaxCashCents || id.trimmed().isEmpty())
            throw PosException(QStringLiteral("Fondo o identificador de apertura inválido."));
    };
    const QString result = m_store.write(rules, [&](WriteScope& scope) {
        SQLite::Database& db = scope.db();
        // Checked inside the write, so the answer belongs to the same transaction as the insert
        // further down.
        if (CashOperationsInternal(m_store).shift(db))
            throw PosException(QStringLiteral("Ya hay una caja abierta."));
        const auto previous = CashOperationsInternal(m_store).lastCountedShift(db);
        // With no counted shift the id is empty, the same form `cashOpeningProposal` gives, so a
        // caller can hand the proposal's value back unchanged.
        const QString previousId = previous ? rowText(*previous, "id") : QString();
        // The cashier accepted a proposal based on a certain count. If another shift was counted
        // since, the carried amount is a different one and must be looked at again.
        if (expectedPreviousShiftId && *expectedPreviousShiftId != previousId)
            throw PosException(
                QStringLiteral("Ha cambiado el último arqueo. Revisa la propuesta de apertura."));
        // The very first opening has no count to carry, so the declared fund is taken as it is and
        // the adjustment is 0.
        const qint64 carried = previous ? rowInteger(*previous, "counted") : declaredOpening;
        const qint64 adjustment = declaredOpening - carried;
        // Declaring something other than the last count puts money in or takes it out, so the
        // right to open is not enough. With 15000 counted and 14000 declared, the adjustment is
        // -1000 and needs the right to move cash.
        if (adjustment != 0)
            requireCashPermission(QStringLiteral("move"), authorization);

        // Stores `carried`, not the declared fund: the adjustment is inserted apart, and
        // `shiftExpected` would count it twice if the opening already held it. The business day is
        // found or started in the same transaction.
        const QString shiftId = CashOperationsInternal(m_store).insertShift(
            db, carried, scope.actor().id, CashOperationsInternal(m_store).ensureBusinessDay(db));
        if (adjustment != 0) {
            const QString reason = QStringLiteral("Ajuste de apertura declarado · último arqueo ") +
                                   money(carried) + QStringLiteral(" · fondo ") + money(declaredOpening) +
                                   QStringLiteral(" · turno anterior ") + previousId;
            // Its id names the shift it opened (`LEDGER_CASH_MOVE_KIND`): the ledger tells it from a
            // withdrawal or an entry by that link.
            sql::exec(db,
                      "INSERT INTO cashMoves(id, shiftId, amount, reason, employeeId, at, authorisedBy) "
                      "VALUES (?1 || ':apertura', ?1, ?2, ?3, ?4, ?5, ?6)",
                      shiftId, adjustment, reason, scope.actor().id, m_store.now(),
                      authorisedBy(authorization));
            scope.audit(QStringLiteral("openingCashAdjusted"), shiftId,
                        money(adjustment) + QStringLiteral(" · ") + reason);
        }
        // This text is the operation's result. `cashOpeningProposal` reads `declaredOpening` back
        // from it, and a null `previousCounted` tells a first opening from one that follows a
        // count of zero.
        const Json opened = {{"shiftId", shiftId},
                             {"declaredOpening", declaredOpening},
                             {"previousCounted", previous ? Json(carried) : Json(nullptr)},
                             {"adjustment", adjustment}};
        scope.audit(QStringLiteral("shiftOpened"), shiftId,
                    QStringLiteral("Fondo declarado ") + money(declaredOpening) +
                        QStringLiteral(" · efectivo trasladado ") + money(carried) +
                        QStringLiteral(" · ajuste ") + money(adjustment));
        return compactJson(opened);
    });
    // The id is taken from the result text rather than from a variable set in the body, so it
    // depends only on what `write` returns.
    return QString::fromStdString(parseJson(result).value("shiftId", std::string()));
}

// Gives the id to pass back to `openShift` and, to those who may see the balance, the last count
// and the last declared fund. For others both amounts stay null, while the id is still given so
// that they can open.
Json CashOperations::cashOpeningProposal(const OneOffAuthorization* authorization) {
    return m_store.sessionRead(
        [&] {
            requireCashPermission(QStringLiteral("open"), authorization);
            auto& db = internal(m_store).database();
            const auto previous = CashOperationsInternal(m_store).lastCountedShift(db);
            Json proposal = {
                {"previousId", previous ? rowText(*previous, "id").toStdString() : std::string()},
                {"counted", nullptr},
                {"lastOpening", nullptr}};
            // Asks for the session's own right; an authorization to open does not reveal the
            // amounts.
            if (previous && m_store.can(permission::cashBalance)) {
                proposal["counted"] = rowInteger(*previous, "counted");
                // The fund last declared, not what a handover or a Z carried since: that is `counted`.
                const auto opened = CashOperationsInternal(m_store).shiftOpeningResult(db, *previous, true);
                // The default iterator merely fills the type when no opening was found: the next
                // condition tests `opened` first and so does not compare it. When no declared
                // integer can be read, the shift's stored opening is used.
                const auto declared = opened ? opened->find("declaredOpening") : Json::const_iterator();
                proposal["lastOpening"] = opened && declared != opened->end() && declared->is_number_integer()
                                              ? Json(declared->get<qint64>())
                                              : Json(rowInteger(*previous, "opening"));
            }
            return proposal;
        },
        permission::cashOpen, authorization);
}

// Closes the current shift with a count and opens the next with that same amount, in one
// transaction and within the same business day. The request is taken by value so that it outlives
// the wait, but the authorization is a pointer used again after it, so the caller must keep it
// alive until the task ends.
QCoro::Task<void> CashOperations::handoverShift(HandoverRequest request,
                                                const OneOffAuthorization* authorization) {
    // This object may be a temporary of the caller: after the PIN wait only locals are used.
    PosStore& store = m_store;
    // Taken before the wait, so that the write is tied to the person who started the handover and
    // not to whoever has the session when the PIN is verified.
    const CapturedSession outgoing = store.captureSession();
    // Without a PIN there is nobody to hand the drawer to.
    if (request.incomingId && (!request.incomingPin || request.incomingPin->isEmpty()))
        throw PosException(QStringLiteral("Falta el PIN del empleado que entra."));
    // The rights are checked before the PIN wait, which gives a refused person nothing to try.
    WriteRules rules;
    rules.captured = outgoing;
    rules.permission = cashPermissionKey(QStringLiteral("close"));
    // A handover is a closing and an opening at once, so it needs both rights.
    rules.morePermissions = {cashPermissionKey(QStringLiteral("open"))};
    rules.authorization = authorization;
    for (const QString& right : QStringList{rules.permission} + rules.morePermissions)
        store.requirePermission(right, authorization);
    // With no incoming employee the same person goes on: the drawer is counted and a new shift
    // starts under the same name.
    QString incomingId = outgoing.actor.id;
    if (request.incomingId) {
        const Employee incoming = co_await store.verifyEmployeePin(*request.incomingId, *request.incomingPin);
        incomingId = incoming.id;
    }
    CashOperationsInternal steps(store);
    // Checked before the write begins, so an invalid count leaves the open shift as it was.
    const qint64 counted = cashCount(request.count, request.countedTotal);
    // Unlike `openShift`, no id is made up here: it is what lets a repeated request find the count
    // already stored.
    const QString operationId = request.operationId.trimmed();
    if (operationId.isEmpty())
        throw PosException(QStringLiteral("Falta el identificador del relevo."));
    const QString snapshot = cashCountSnapshot(request.count, request.countedTotal);

    // Its journal is the count (shiftCounts by operation id), not the service journal.
    rules.sessionChanged = QStringLiteral("La sesión cambió. No se ha relevado la caja.");
    rules.stock = false;
    store.write(rules, [&](WriteScope& scope) {
        SQLite::Database& db = scope.db();
        // A repeat with the same id, count and incoming employee ends quietly, without closing the
        // shift that the first run opened. A different count or signer is an error. Comparing
        // plain text works because `cashCountSnapshot` writes equal counts in the same way.
        if (const auto done = sql::row(db, "SELECT * FROM shiftCounts WHERE operationId = ?", operationId)) {
            if (rowText(*done, "denominationSnapshot") != snapshot)
                throw PosException(QStringLiteral("El relevo ya tiene otro arqueo."));
            const auto signedBy =
                sql::text(db, "SELECT incoming FROM handoverSignatures WHERE operationId = ?", operationId);
            if (signedBy && *signedBy != incomingId)
                throw PosException(QStringLiteral("El relevo ya está firmado por otro empleado."));
            return;
        }
        const auto open = steps.shift(db);
        if (!open)
            throw PosException(QStringLiteral("No hay turno abierto."));
        const QString closedId = rowText(*open, "id");
        const QString outgoingId = outgoing.actor.id;
        // Must come before `insertShift`: otherwise two shifts would be open at once and `shift`
        // could return either.
        const qint64 expected =
            steps.closeShiftWithCount(db, *open, operationId, snapshot, counted, outgoingId);
        // The next shift starts from what was counted, so a difference stays with the one being
        // closed. If 13000 was expected and 12950 counted, the closed shift is 50 short and the
        // new one opens at 12950.
        const QString nextId = steps.insertShift(db, counted, incomingId, rowText(*open, "dayId"));
        sql::exec(db,
                  "INSERT INTO handoverSignatures(operationId, outgoing, incoming, at) VALUES (?, ?, ?, ?)",
                  operationId, outgoingId, incomingId, store.now());
        // Open accounts are not touched by the change of shift; their ids are collected just for
        // the audit text.
        QStringList kept;
        // By +rowid: ordering by the row id itself walks every account ever opened.
        for (const Row& order : sql::rows(db, "SELECT id FROM orders WHERE status = 'open' ORDER BY +rowid"))
            kept.append(rowText(order, "id"));
        scope.audit(QStringLiteral("shiftHandedOver"), closedId,
                    QStringLiteral("Salida ") + outgoingId + QStringLiteral(" · Entrada ") + incomingId +
                        QStringLiteral(" · Destino ") + nextId + QStringLiteral(" · contado ") +
                        money(counted) + QStringLiteral(" · descuadre ") +
                        money(subtractCents(counted, expected)) + QStringLiteral(" · cuentas conservadas ") +
                        kept.join(QStringLiteral(", ")));
    });
}

// Stores the cutoff as minutes after midnight, so 240 means 04:00. `ensureBusinessDay` uses it
// when it works out the date of a new day.
void CashOperations::setBusinessCutoff(int minutes) {
    WriteRules rules;
    rules.ownerOnly = true;
    rules.stock = false;
    rules.validate = [minutes] {
        // A day has 1440 minutes, so 1439 is 23:59 and 0 is midnight itself.
        if (minutes < 0 || minutes > 1439)
            throw PosException(QStringLiteral("Indica una hora de corte válida."));
    };
    m_store.write(rules, [&](WriteScope& scope) {
        // The open day already has a date worked out with the old cutoff. Changing it now would
        // leave that day on one rule and the clock on another.
        if (sql::text(scope.db(), "SELECT id FROM businessDays WHERE closedAt IS NULL LIMIT 1"))
            throw PosException(QStringLiteral("Cambia la hora de corte con la jornada cerrada."));
        sql::exec(scope.db(), "INSERT OR REPLACE INTO settings(key, value) VALUES ('businessCutoff', ?)",
                  QString::number(minutes));
        scope.audit(QStringLiteral("businessCutoffChanged"), QStringLiteral("cash"),
                    QString::number(minutes) + QStringLiteral(" minutos desde medianoche"));
    });
}

// The sign gives the direction: a positive amount goes into the drawer and a negative one leaves
// it, and `shiftExpected` adds it as it stands.
void CashOperations::cashMove(qint64 amount, const QString& reason, const QString& operationId,
                              const OneOffAuthorization* authorization) {
    // Trimmed before it goes into the request, so a repeat that differs just in outer blanks
    // describes the same operation, and a blank reason is caught by the check below.
    const QString trimmed = reason.trimmed();
    WriteRules rules;
    rules.operationId = operationId;
    rules.request = Json{{"kind", "cashMove"}, {"amount", amount}, {"reason", trimmed}};
    // The right and the person are checked again where the money is written.
    rules.permission = cashPermissionKey(QStringLiteral("move"));
    rules.authorization = authorization;
    rules.sessionChanged = QStringLiteral("La sesión cambió. No se ha registrado el movimiento.");
    rules.validate = [&] {
        // The bound of a payment: one typed amount never comes near what a sum of them can hold.
        if (amount == 0 || amount > kMaxCashCents || amount < -kMaxCashCents || trimmed.isEmpty())
            throw PosException(QStringLiteral("Indica el importe y el motivo."));
    };
    m_store.write(rules, [&](WriteScope& scope) {
        // The move belongs to the shift open at the time of writing, which may differ from the one
        // on screen when the amount was typed.
        const auto open = CashOperationsInternal(m_store).shift(scope.db());
        if (!open)
            throw PosException(QStringLiteral("Abre la caja antes de registrar el movimiento."));
        const QString shiftId = rowText(*open, "id");
        // The id is a fresh one, not derived from the shift, so the ledger shows this row as a
        // `cashMove` and not as an opening adjustment.
        sql::exec(scope.db(),
                  "INSERT INTO cashMoves(id, shiftId, amount, reason, employeeId, at, authorisedBy) "
                  "VALUES (?, ?, ?, ?, ?, ?, ?)",
                  newId(), shiftId, amount, trimmed, scope.actor().id, m_store.now(), scope.authorisedBy());
        scope.audit(QStringLiteral("cashMove"), shiftId, money(amount) + QStringLiteral(" · ") + trimmed);
        return shiftId;
    });
}

// What the open shift should hold now, or 0 with no shift open. A caller that must tell an empty
// drawer from a closed one has to ask `shift` as well.
qint64 CashOperations::expectedCash(const OneOffAuthorization* authorization) {
    const Employee employee = m_store.requirePermission(permission::cashBalance, authorization);
    auto& db = internal(m_store).database();
    CashOperationsInternal steps(m_store);
    const auto open = steps.shift(db);
    if (!open)
        return 0;
    const qint64 expected = steps.shiftExpected(db, *open);
    // The employee is compared again after the sum, so a figure worked out for one person is not
    // returned once another has taken over.
    if (m_store.requirePermission(permission::cashBalance, authorization).id != employee.id)
        throw PosException(QStringLiteral("El empleado ha cambiado. Vuelve a consultar caja."));
    return expected;
}

// Opening plus cash payments, cash moves and cash adjustments, the last two with their sign. For
// example, 10000 + 5000 - 2000 - 500 gives 12500. It does not look at `closedAt`, and
// `closeShiftWithCount` calls it just before closing the shift.
qint64 CashOperationsInternal::shiftExpected(SQLite::Database& transaction, const Row& shift) {
    const QString shiftId = rowText(shift, "id");
    // Payments count under the method they were taken with: a correction's own adjustments move the
    // amount between methods, so reading the corrected method as well would count it twice.
    const QList<Row> payments = sql::rows(
        transaction, "SELECT id, method, amount FROM payments WHERE shiftId = ? ORDER BY rowid", shiftId);
    // The empty second argument leaves corrections out. If 1500 taken in cash was later moved to
    // card, it still counts as +1500 here and the cash adjustment of -1500 below cancels it.
    const Json methods = effectivePaymentMethods(payments, {});
    // A shift without cash payments has no such key and adds 0.
    qint64 expected = addCents(rowInteger(shift, "opening"), methods.value("cash", qint64(0)));
    // Summed here rather than by SQL, whose SUM fails for good on an overflow.
    for (const Row& move :
         sql::rows(transaction, "SELECT amount FROM cashMoves WHERE shiftId = ? ORDER BY rowid", shiftId))
        expected = addCents(expected, rowInteger(move, "amount"));
    // Adjustments of other methods are left out because they do not change what is in the drawer.
    for (const Row& adjustment :
         sql::rows(transaction,
                   "SELECT amount FROM moneyAdjustments WHERE shiftId = ? AND method = 'cash' ORDER BY rowid",
                   shiftId))
        expected = addCents(expected, rowInteger(adjustment, "amount"));
    return expected;
}

// Adds value times units: two of 5000 and three of 200 give 10600. An empty count gives 0, and a
// single bad entry refuses the whole count.
qint64 CashOperations::countedCash(const DenominationCount& count) {
    qint64 total = 0;
    for (auto it = count.cbegin(); it != count.cend(); ++it) {
        if (!isDenomination(it.key()) || it.value() < 0 || it.value() > kMaxUnits)
            throw PosException(QStringLiteral("Arqueo inválido."));
        total += it.key() * it.value();
    }
    return total;
}

// Accepts either an itemised count or a typed total. Giving both is refused, even if they agree,
// so there is no doubt which one was meant. With neither, the result is an empty drawer, 0.
qint64 CashOperations::cashCount(const DenominationCount& count, std::optional<qint64> countedTotal) {
    if (!countedTotal)
        return countedCash(count);
    if (!count.isEmpty() || *countedTotal < 0 || *countedTotal > kMaxCashCents)
        throw PosException(QStringLiteral("Recuento de efectivo inválido."));
    return *countedTotal;
}

// The text kept with the count and compared when a handover is repeated. It checks nothing itself,
// and a key that is not a denomination would be dropped, so `cashCount` has to accept the count
// first, as `handoverShift` does.
QString CashOperations::cashCountSnapshot(const DenominationCount& count,
                                          std::optional<qint64> countedTotal) {
    if (countedTotal)
        return compactJson(Json{{"method", "total"}, {"counted", *countedTotal}});
    Json snapshot = Json::object();
    // Writes the denominations that were not counted as 0, so leaving one out and entering it as
    // zero give the same text.
    for (qint64 denomination : cashDenominations())
        snapshot[std::to_string(denomination)] = count.value(denomination, 0);
    return compactJson(snapshot);
}

namespace {

// One statement per source, each read newest first along its (at, id) index, merged by SQLite; the
// page key is the last row shown, so no page costs more than its own rows. A shift's opening is a row
// too, never printed as a voucher since no money moved: the day's first shift opens the drawer, any
// later one of its day was opened by a handover (no other way opens a shift while the day is open).
// A cash move's kind in the ledger: the opening adjustment is the move whose id names its shift.
#define LEDGER_CASH_MOVE_KIND                                                                                \
    "CASE WHEN id = shiftId || ':apertura' THEN 'openingAdjustment' ELSE 'cashMove' END"

// Cutting each source at ?3 loses nothing: with a limit of 50, no source can fill more than 50
// places, so at most 200 rows are merged to keep 50. Column names come from the first SELECT, so
// the other three must keep its order of columns.
constexpr const char* ledgerFirstPage =
    "SELECT * FROM (SELECT p.id, 'payment' AS kind, p.method, p.amount, o.label AS reference, "
    "p.employeeId, p.at, NULL AS authorisedBy FROM payments p JOIN orders o ON o.id = p.orderId "
    "ORDER BY p.at DESC, p.id DESC LIMIT ?3) "
    "UNION ALL SELECT * FROM (SELECT id, " LEDGER_CASH_MOVE_KIND ", 'cash', amount, reason, employeeId, at, "
    "authorisedBy "
    "FROM cashMoves "
    "ORDER BY at DESC, id DESC LIMIT ?3) "
    "UNION ALL SELECT * FROM (SELECT id, kind, method, amount, reason, employeeId, at, authorisedBy FROM "
    "moneyAdjustments "
    "ORDER BY at DESC, id DESC LIMIT ?3) "
    "UNION ALL SELECT * FROM (SELECT s.id, CASE WHEN EXISTS (SELECT 1 FROM shifts e WHERE e.dayId = s.dayId "
    "AND (e.openedAt < s.openedAt OR (e.openedAt = s.openedAt AND e.rowid < s.rowid))) "
    "THEN 'shiftHandover' ELSE 'shiftOpening' END, 'cash', s.opening, NULL, s.employeeId, s.openedAt, NULL "
    "FROM shifts s "
    "ORDER BY s.openedAt DESC, s.id DESC LIMIT ?3) "
    "ORDER BY at DESC, id DESC LIMIT ?3";
// Same sources and columns as `ledgerFirstPage`; a change to one belongs in both. The pair
// comparison takes rows with an earlier time, or with the same time and a smaller id, so rows
// sharing an instant are neither repeated nor skipped where two pages meet.
constexpr const char* ledgerNextPage =
    "SELECT * FROM (SELECT p.id, 'payment' AS kind, p.method, p.amount, o.label AS reference, "
    "p.employeeId, p.at, NULL AS authorisedBy FROM payments p JOIN orders o ON o.id = p.orderId "
    "WHERE (p.at, p.id) < (?1, ?2) ORDER BY p.at DESC, p.id DESC LIMIT ?3) "
    "UNION ALL SELECT * FROM (SELECT id, " LEDGER_CASH_MOVE_KIND ", 'cash', amount, reason, employeeId, at, "
    "authorisedBy "
    "FROM cashMoves "
    "WHERE (at, id) < (?1, ?2) ORDER BY at DESC, id DESC LIMIT ?3) "
    "UNION ALL SELECT * FROM (SELECT id, kind, method, amount, reason, employeeId, at, authorisedBy FROM "
    "moneyAdjustments "
    "WHERE (at, id) < (?1, ?2) ORDER BY at DESC, id DESC LIMIT ?3) "
    "UNION ALL SELECT * FROM (SELECT s.id, CASE WHEN EXISTS (SELECT 1 FROM shifts e WHERE e.dayId = s.dayId "
    "AND (e.openedAt < s.openedAt OR (e.openedAt = s.openedAt AND e.rowid < s.rowid))) "
    "THEN 'shiftHandover' ELSE 'shiftOpening' END, 'cash', s.opening, NULL, s.employeeId, s.openedAt, NULL "
    "FROM shifts s "
    "WHERE (s.openedAt, s.id) < (?1, ?2) ORDER BY s.openedAt DESC, s.id DESC LIMIT ?3) "
    "ORDER BY at DESC, id DESC LIMIT ?3";

// The fields are filled by position, so this order must follow that of `CashLedgerEntry`.
// `reference` and `authorisedBy` use the tolerant reader because shift openings have neither and
// payments have no authoriser.
CashLedgerEntry ledgerEntry(const Row& row) {
    return {rowText(row, "id"),        rowText(row, "kind"),          rowText(row, "method"),
            rowInteger(row, "amount"), rowTextOr(row, "reference"),   rowText(row, "employeeId"),
            rowText(row, "at"),        rowTextOr(row, "authorisedBy")};
}

} // namespace

// The ledger in one piece, for one shift or, with no id, for all: an absent id is bound as null
// and `?1 IS NULL` then lets each row through. It covers payments, moves and adjustments; shift
// openings appear in `cashLedgerPage` alone.
QList<CashLedgerEntry> CashOperations::cashLedger(const std::optional<QString>& shiftId,
                                                  const OneOffAuthorization* authorization) {
    return m_store.sessionRead(
        [&] {
            QList<CashLedgerEntry> entries;
            for (const Row& row :
                 sql::rows(internal(m_store).database(),
                           "SELECT p.id, 'payment' AS kind, p.method, p.amount, o.label AS "
                           "reference, p.employeeId, "
                           "p.at, NULL AS authorisedBy FROM payments p JOIN orders o ON o.id = p.orderId "
                           "WHERE ?1 IS NULL OR p.shiftId = ?1 "
                           "UNION ALL SELECT id, " LEDGER_CASH_MOVE_KIND ", 'cash', amount, reason, "
                           "employeeId, at, authorisedBy FROM cashMoves "
                           "WHERE ?1 IS NULL OR shiftId = ?1 "
                           "UNION ALL SELECT id, kind, method, amount, reason, employeeId, "
                           "at, authorisedBy FROM moneyAdjustments "
                           "WHERE ?1 IS NULL OR shiftId = ?1 "
                           "ORDER BY at DESC",
                           shiftId))
                entries.append(ledgerEntry(row));
            return entries;
        },
        permission::cashReports, authorization);
}

// `after` is the last entry of the page before, of which just the time and id are used; without it
// the newest rows come first. Entries added meanwhile with a later time do not shift the pages
// that follow.
QList<CashLedgerEntry> CashOperations::cashLedgerPage(const std::optional<CashLedgerEntry>& after, int limit,
                                                      const OneOffAuthorization* authorization) {
    return m_store.sessionRead(
        [&] {
            SQLite::Database& db = internal(m_store).database();
            // SQLite takes a negative LIMIT as no limit at all, so a negative value becomes 0 and
            // gives an empty page.
            const qint64 count = std::max(0, limit);
            QList<CashLedgerEntry> entries;
            // Both statements number their parameters alike. The first page uses just ?3, so the
            // two places of the key are bound as null.
            const QList<Row> rows = after ? sql::rows(db, ledgerNextPage, after->at, after->id, count)
                                          : sql::rows(db, ledgerFirstPage, nullptr, nullptr, count);
            entries.reserve(rows.size());
            for (const Row& row : rows)
                entries.append(ledgerEntry(row));
            return entries;
        },
        permission::cashReports, authorization);
}

// Writes an event of an account against the open shift and returns its id. It refuses when the
// drawer is closed, as the row needs a shift. It opens no transaction of its own, so the event
// stands or falls with the caller's other changes.
QString CashOperationsInternal::serviceEvent(SQLite::Database& transaction, const QString& orderId,
                                             const QString& kind, qint64 amount, const QString& reason,
                                             const std::optional<QString>& authorisedBy) {
    const auto open = CashOperationsInternal(m_store).shift(transaction);
    if (!open)
        throw PosException(QStringLiteral("Abre caja para registrar la operación."));
    const Employee actor = m_store.requireActor();
    const QString id = newId();
    sql::exec(transaction,
              "INSERT INTO serviceEvents(id, orderId, shiftId, kind, amount, reason, employeeId, at, "
              "authorisedBy) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
              id, orderId, rowText(*open, "id"), kind, amount, reason, actor.id, m_store.now(), authorisedBy);
    return id;
}

} // namespace norvan
