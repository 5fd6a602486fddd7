// Splitting an account into another and charging it in equal parts.
#include "data/sale/split_operations.h"
#include "data/sale/move_operations_internal.h"
#include "data/sale/split_operations_internal.h"
#include "data/store/pos_store_internal.h"

#include "data/sale/line_operations_internal.h"
#include "data/sale/next_part.h"
#include "data/sale/receipt_operations_internal.h"
#include "data/store/pos_store.h"
#include "data/store/sql.h"
#include "data/store/staff_permission_keys.h"
#include "data/store/write_scope.h"
#include "domain/ids.h"
#include "domain/money.h"
#include "domain/pos_exception.h"

#include <QSet>

namespace norvan {

namespace {

const QString kSessionChanged =
    QStringLiteral("La sesión cambió. No se ha modificado la cuenta; revísala y vuelve a intentarlo.");
const QString kNoSelection = QStringLiteral("Selecciona unidades para separar.");
const QString kOtherSelection = QStringLiteral("La operación ya se utilizó con otra selección.");
// Added to the label of each split-off account and tested by `originTable`. Changing it would stop
// existing parts from being recognised.
const QString kSplitOffSuffix = QStringLiteral(" · separada");

// The child of an earlier split under the id, none for a new id; the id of another split is refused.
std::optional<QString> earlierSplit(SQLite::Database& db, const QString& operationId, const QString& orderId,
                                    const std::optional<QString>& selection) {
    const auto row =
        sql::row(db, "SELECT sourceId, childId, selection FROM accountSplits WHERE id = ?", operationId);
    if (!row)
        return std::nullopt;
    // The selection is compared as text with the JSON stored by `splitOff`. A caller that cannot
    // rebuild it passes none, and then only the source account has to match.
    if (rowText(*row, "sourceId") != orderId || (selection && rowText(*row, "selection") != *selection))
        refuse(kOtherSelection);
    return rowText(*row, "childId");
}

// What `splitOff` needs from either entry point. `guests` is how many diners move to the new
// account; zero leaves the original's count alone.
struct Split {
    QString orderId;
    UnitSelection selection;
    QString operationId;
    qint64 guests = 0;
};

// Runs wholly inside the caller's write, so the new account, the moved lines and the split's
// record are stored together. Refusals come before the first insert.
QString splitOff(PosStore& store, WriteScope& scope, const Split& split) {
    SQLite::Database& db = scope.db();
    const QString text = compactJson(MoveOperationsInternal::selectionJson(split.selection));
    // Comes before the checks on the account, because the first run has already changed it: a
    // repeat must return the same child even if the units are gone or the account can no longer be
    // edited.
    if (auto child = earlierSplit(db, split.operationId, split.orderId, text))
        return *child;

    const TabOrder account = internal(store).editable(db, split.orderId);
    internal(store).requireMovePermission(db, split.orderId);
    QStringList lineIds;
    for (const UnitCount& entry : split.selection)
        lineIds.append(entry.lineId);
    LineOperationsInternal::rejectNegativeLines(db, lineIds);
    // Only a plan without a cancellation blocks the split, since the plan's row stays stored after
    // it is cancelled.
    if (sql::integer(db,
                     "SELECT 1 FROM installmentPlans p WHERE p.orderId = ? "
                     "AND NOT EXISTS (SELECT 1 FROM planCancellations c WHERE c.orderId = p.orderId)",
                     split.orderId))
        refuse(QStringLiteral("No se separan artículos de una cuenta ya repartida por partes."));
    const QList<LinePortion> portions = MoveOperationsInternal::portions(
        db, split.orderId, split.selection, QStringLiteral("La selección ya no está disponible."));
    const qint64 amount = MoveOperationsInternal::amount(portions);
    // What stays must still cover what has been paid. With a total of 5000 cents and 3000 paid,
    // separating 2000 is accepted and 2500 is refused, because 2500 would remain.
    if (account.total() - amount < account.paid)
        refuse(
            QStringLiteral("Los cobros existentes permanecen en la cuenta original. Separa menos unidades."));

    const QString childId = newId();
    const QString at = store.now();
    // The part has no table of its own; `originTable` finds one through the split's record. It
    // belongs to the employee who splits, not to the one on the original account.
    sql::exec(
        db,
        "INSERT INTO orders(id, label, tableId, tariff, employeeId, status, createdAt, tariffId, guests) "
        "VALUES (?, ?, NULL, ?, ?, 'open', ?, ?, ?)",
        childId, account.label + kSplitOffSuffix, tariffName(account.tariff), scope.actor().id, at,
        account.effectiveTariff(), split.guests);
    const QHash<QString, QString> newLines =
        MoveOperationsInternal::divideLines(db, split.orderId, portions, childId);
    // The operation's id is the row's key, which is what lets `earlierSplit` recognise a repeat.
    sql::exec(db,
              "INSERT INTO accountSplits(id, sourceId, childId, selection, employeeId, at) "
              "VALUES (?, ?, ?, ?, ?, ?)",
              split.operationId, split.orderId, childId, text, scope.actor().id, at);
    // Stops at zero when more diners move than the account had: 2 guests less 3 leaves 0, while
    // the new account still has 3.
    if (split.guests > 0)
        sql::exec(db, "UPDATE orders SET guests = max(0, guests - ?) WHERE id = ?", split.guests,
                  split.orderId);
    MoveOperationsInternal::carryAccountFacts(db, split.orderId, childId);
    // A part stays at its table: the kitchen's paper needs no word, only a ticket still to print
    // follows its units.
    MoveOperationsInternal::followPaper(store, db, account, portions, newLines, childId, false);
    scope.audit(QStringLiteral("unitsSplit"), split.orderId,
                QStringLiteral("Destino ") + childId + QStringLiteral(" · ") + money(amount) +
                    QStringLiteral(" · ") + text);
    // Comes last, so the original account is already at its reduced size, which may now equal
    // exactly what was paid.
    ReceiptOperationsInternal(store).finishReduction(db, split.orderId);
    return childId;
}

// No operation id is set on the rules here or by the callers. Repeated splits are answered from
// `accountSplits` instead.
WriteRules accountRules() {
    WriteRules rules;
    rules.sessionChanged = kSessionChanged;
    return rules;
}

} // namespace

// Climbs from a part to the nearest account above it that has a table. If C was split from B and B
// from A, and only A has a table, C gets A's. The label test spares other accounts the queries.
std::optional<QString> SplitOperationsInternal::originTable(SQLite::Database& db, const QString& orderId,
                                                            const QString& label) {
    if (!label.endsWith(kSplitOffSuffix))
        return std::nullopt;
    QSet<QString> seen{orderId};
    QString part = orderId;
    while (const auto source = sql::text(db, "SELECT sourceId FROM accountSplits WHERE childId = ?", part)) {
        // The account's own table wins; a row of `orderTables` is used only when it has none.
        if (const auto table = sql::text(db,
                                         "SELECT COALESCE(o.tableId, (SELECT t.tableId FROM orderTables t "
                                         "WHERE t.orderId = o.id LIMIT 1)) FROM orders o WHERE o.id = ?",
                                         *source))
            return table;
        // Ends the climb if the records ever form a loop, which would otherwise never finish.
        if (seen.contains(*source))
            break;
        seen.insert(*source);
        part = *source;
    }
    return std::nullopt;
}

QString SplitOperations::splitUnits(const QString& orderId, const UnitSelection& selection,
                                    const QString& operationId, qint64 guestsTransferred) {
    WriteRules rules = accountRules();
    rules.validate = [&] {
        if (operationId.trimmed().isEmpty() || !MoveOperationsInternal::wellFormed(selection))
            refuse(kNoSelection);
        // Zero is valid and means the units move without any diners.
        if (guestsTransferred < 0 || guestsTransferred > 100)
            refuse(QStringLiteral("Comensales entre 0 y 100."));
    };
    const Split split{orderId, selection, operationId, guestsTransferred};
    return m_store.write(rules, [&](WriteScope& scope) { return splitOff(m_store, scope, split); });
}

QString SplitOperations::splitSeat(const QString& orderId, qint64 seat, const QString& operationId) {
    WriteRules rules = accountRules();
    rules.validate = [&] {
        // Seats count from 1, so lines with a lower seat value cannot be separated this way.
        if (seat < 1)
            refuse(QStringLiteral("Indica un comensal."));
        if (operationId.trimmed().isEmpty())
            refuse(kNoSelection);
    };
    return m_store.write(rules, [&](WriteScope& scope) {
        SQLite::Database& db = scope.db();
        // A repeat finds the seat already gone from the account: the split's own row answers it.
        if (auto child = earlierSplit(db, operationId, orderId, std::nullopt))
            return *child;
        // A plain read is enough here, as `splitOff` makes its own editable and permission checks
        // before changing anything.
        const auto account = internal(m_store).order(db, orderId);
        if (!account)
            refuse(QStringLiteral("Indica un comensal."));
        Split split{orderId, {}, operationId, 1};
        for (const OrderLine& line : account->lines) {
            // Takes the line's full quantity, whether sent or not. One diner moves with the seat,
            // as set in the `Split` above.
            if (!line.voided && line.seat == seat)
                split.selection.append({line.id, line.quantity});
        }
        if (split.selection.isEmpty())
            refuse(kNoSelection);
        return splitOff(m_store, scope, split);
    });
}

// A first plan is stored with the amount pending at that moment. Asking again for the same number
// of parts changes nothing, while another number or a cancelled plan is refused.
void SplitOperations::planEqualParts(const QString& orderId, qint64 parts) {
    WriteRules rules = accountRules();
    rules.validate = [&] {
        if (parts < 2 || parts > 50)
            refuse(QStringLiteral("Elige entre 2 y 50 partes."));
    };
    m_store.write(rules, [&](WriteScope& scope) {
        SQLite::Database& db = scope.db();
        const TabOrder account = internal(m_store).editable(db, orderId, /*allowPlan=*/true);
        const qint64 pending = account.pending();
        // Thirty cents cannot make 50 parts, but 50 cents can, at one cent each. This also applies
        // to a repeated request, as it comes before the stored plan is read.
        if (pending < parts)
            refuse(QStringLiteral("Cada parte debe ser al menos un céntimo."));
        const auto planned =
            sql::integer(db, "SELECT parts FROM installmentPlans WHERE orderId = ?", orderId);
        if (!planned) {
            sql::exec(db, "INSERT INTO installmentPlans(orderId, amount, parts, at) VALUES (?, ?, ?, ?)",
                      orderId, pending, parts, m_store.now());
            scope.audit(QStringLiteral("equalPartsPlanned"), orderId,
                        QString::number(parts) + QStringLiteral(" partes · ") + money(pending) +
                            QStringLiteral(" · documento único al cierre"));
            return;
        }
        // A cancelled plan is still found by the query above, so its cancellation has to be looked
        // up separately.
        if (sql::integer(db, "SELECT 1 FROM planCancellations WHERE orderId = ?", orderId))
            refuse(
                QStringLiteral("El reparto anterior está anulado. Usa importes libres o separa artículos; no "
                               "se reactiva un reparto anulado."));
        if (*planned != parts)
            refuse(QStringLiteral("Esta cuenta ya tiene un reparto. No se cambia después de iniciarlo."));
    });
}

namespace {

// An equal plan can be cancelled while none of its parts is paid.
void requirePlanCancellable(SQLite::Database& db, const QString& orderId) {
    // Payments under other labels do not prevent the cancellation; only those recognised as parts
    // of the plan do.
    for (const Row& row : sql::rows(db, "SELECT label FROM paymentOperations WHERE orderId = ?", orderId)) {
        if (isPaidPartLabel(rowText(row, "label")))
            refuse(QStringLiteral("Ya hay partes cobradas; se conserva el reparto original."));
    }
    if (!sql::integer(db, "SELECT 1 FROM installmentPlans WHERE orderId = ?", orderId))
        refuse(QStringLiteral("Esta cuenta no tiene reparto."));
}

} // namespace

// Asks in advance, without writing, whether the plan could be cancelled, and returns the refusal's
// message. The answer holds only for this moment, so `cancelEqualPlan` checks again.
std::optional<QString> SplitOperations::cancelPlanRefusal(const QString& orderId) {
    try {
        requirePlanCancellable(internal(m_store).database(), orderId);
    } catch (const PosException& refusal) {
        return refusal.message();
    }
    return std::nullopt;
}

void SplitOperations::cancelEqualPlan(const QString& orderId, const QString& reason,
                                      const OneOffAuthorization* authorization) {
    WriteRules rules = accountRules();
    rules.permission = permission::voidSent;
    rules.authorization = authorization;
    // Trimmed once, so the text that passes validation is the one stored and audited.
    const QString trimmed = reason.trimmed();
    rules.validate = [&] {
        if (trimmed.isEmpty())
            refuse(QStringLiteral("Indica el motivo del cambio."));
    };
    rules.stateCheck = [&] { requirePlanCancellable(internal(m_store).database(), orderId); };
    m_store.write(rules, [&](WriteScope& scope) {
        SQLite::Database& db = scope.db();
        internal(m_store).editable(db, orderId, /*allowPlan=*/true);
        // Repeated inside the transaction because a part may have been paid since the earlier
        // check.
        requirePlanCancellable(db, orderId);
        // The plan's row is not deleted. `splitOff` and `planEqualParts` recognise the cancelled
        // plan by this row beside it.
        sql::exec(
            db,
            "INSERT OR IGNORE INTO planCancellations(orderId, employeeId, reason, at) VALUES (?, ?, ?, ?)",
            orderId, scope.actor().id, trimmed, m_store.now());
        scope.audit(QStringLiteral("equalPlanCancelled"), orderId, trimmed);
    });
}

} // namespace norvan
