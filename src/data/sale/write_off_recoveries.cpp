/*
 * Collects money for a write-off document whose account is already closed, and stores it as
 * moneyAdjustments rows, one per payment method used. The amounts are validated first, a state
 * check compares them with what the document still owes, and the write callback repeats that
 * comparison before it stores the rows and an audit entry. The callback returns its result as JSON
 * text, which comes back through PosStore::write and is parsed for the caller. The operation id
 * ties the steps together, so that a retry finds the first answer.
 */
#include "data/sale/write_off_recoveries.h"
#include "data/store/pos_store_internal.h"

#include "data/cash/cash_operations_internal.h"
#include "data/documents/document_history_internal.h"
#include "data/documents/document_operations.h"
#include "data/sale/payment_operations_internal.h"
#include "data/store/pos_store.h"
#include "data/store/sql.h"
#include "data/store/write_scope.h"
#include "domain/ids.h"
#include "domain/money.h"

#include <array>

namespace norvan {

namespace {

// Each amount is held between 0 and the limit before the three are added. Cash handed over must
// cover the cash charged, and must be 0 when no cash is charged: cash 1500 with tendered 2000
// passes, card 1500 with tendered 500 does not.
bool validAmounts(const WriteOffCollection& collection) {
    for (const qint64 amount : {collection.cash, collection.card, collection.bizum, collection.tendered}) {
        if (amount < 0 || amount > kMaxPaymentAmount)
            return false;
    }
    return collection.cash + collection.card + collection.bizum > 0 &&
           collection.tendered >= collection.cash && (collection.cash > 0 || collection.tendered == 0);
}

} // namespace

Json WriteOffRecoveries::collectWriteOff(const WriteOffCollection& collection,
                                         const OneOffAuthorization* authorization) {
    const QString sessionChanged = QStringLiteral("La sesión cambió. No se ha guardado el cobro.");
    WriteRules rules;
    rules.permission = permission::recoverWriteOff;
    rules.authorization = authorization;
    rules.sessionChanged = sessionChanged;
    rules.lostRightIsSessionChange = true;
    // The prefix keeps these ids apart from other journal ids. The moneyAdjustments rows and the
    // result carry the caller's id without it.
    rules.operationId = QStringLiteral("recovery:") + collection.operationId;
    // Everything that defines the collection apart from its id. A field added to
    // WriteOffCollection belongs here too, or two differing requests would look the same.
    rules.request = Json{{"kind", "writeOffRecovery"}, {"receiptId", collection.receiptId},
                         {"cash", collection.cash},    {"card", collection.card},
                         {"bizum", collection.bizum},  {"tendered", collection.tendered}};
    rules.validate = [&] {
        if (!validAmounts(collection))
            throw PosException(QStringLiteral("Revisa los importes y el efectivo entregado."));
        // The journal id carries a prefix, so the journal alone would take a blank id.
        if (collection.operationId.trimmed().isEmpty())
            throw PosException(QStringLiteral("Falta identificador de operación."));
    };

    // The journal lookup has to come before the comparison. After 1000 of 1000 is collected the
    // balance is 0, so a retry of that same collection would otherwise be refused as too much.
    rules.stateCheck = [&] {
        auto& db = internal(m_store).database();
        // A collection already made under this id answers as itself once authorised.
        if (sql::integer(db, "SELECT 1 FROM serviceOperations WHERE id = ?", *rules.operationId))
            return;
        const qint64 amount = collection.cash + collection.card + collection.bizum;
        if (DocumentHistoryInternal::writeOffRecovery(db, collection.receiptId)["remaining"].get<qint64>() <
            amount)
            throw PosException(QStringLiteral("No puedes cobrar más que el impago pendiente."));
    };
    const QString stored = m_store.write(rules, [&](WriteScope& scope) -> QString {
        SQLite::Database& db = scope.db();
        const qint64 amount = collection.cash + collection.card + collection.bizum;
        // Read again here because another collection may have lowered the balance since the state
        // check. With 5000 left and 2000 collected the result reports 3000 remaining; an amount
        // equal to the balance is accepted and leaves 0.
        const Json state = DocumentHistoryInternal::writeOffRecovery(db, collection.receiptId);
        const qint64 remaining = state["remaining"].get<qint64>();
        if (remaining < amount)
            throw PosException(QStringLiteral("No puedes cobrar más que el impago pendiente."));
        // The rows are booked on this shift, so a collection by card or bizum alone needs one as
        // well.
        const auto shift = CashOperationsInternal(m_store).shift(db);
        if (!shift)
            throw PosException(QStringLiteral("Abre la caja antes de recuperar el impago."));
        const QStringList enabled = enabledMethods(db);
        // One list drives both loops, so a method is checked and stored under the same name.
        const std::array<std::pair<const char*, qint64>, 3> methods{
            {{"cash", collection.cash}, {"card", collection.card}, {"bizum", collection.bizum}}};
        // All methods are checked before the first insert. One with nothing charged may be
        // disabled.
        for (const auto& [method, cents] : methods) {
            if (cents > 0 && !enabled.contains(QString::fromLatin1(method)))
                throw PosException(QStringLiteral("Forma de pago desactivada."));
        }

        const Row row = *sql::row(db, "SELECT * FROM receipts WHERE id = ?", collection.receiptId);
        const Receipt document = Receipt::fromRow(row);
        // The snapshot's order id goes first; the row's own column is used when the snapshot has
        // none or holds something other than text.
        const auto snapshotOrder = document.snapshot.find("orderId");
        const QString orderId = snapshotOrder != document.snapshot.end() && snapshotOrder->is_string()
                                    ? QString::fromStdString(snapshotOrder->get<std::string>())
                                    : rowText(row, "orderId");
        // Used only to choose the legend of the result.
        const QString mode =
            DocumentOperations::documentModeOf(document.snapshot, m_store.session().inTraining());
        // Taken once, so the result and all the rows carry the same time.
        const QString at = m_store.now();
        const QString shiftId = rowText(*shift, "id");
        const Employee& actor = scope.actor();
        // Change concerns cash alone: tendered 2000 for cash 1500 gives 500, whatever was paid by
        // card or bizum.
        const Json result = {
            {"operationId", collection.operationId},
            {"receiptId", collection.receiptId},
            {"number", document.number},
            {"orderId", orderId},
            {"amount", amount},
            {"methods", {{"cash", collection.cash}, {"card", collection.card}, {"bizum", collection.bizum}}},
            {"tendered", collection.tendered},
            {"change", collection.tendered - collection.cash},
            {"remaining", remaining - amount},
            {"employeeId", actor.id},
            {"employee", actor.name},
            {"at", at},
            {"shiftId", shiftId},
            {"legend", DocumentOperations::documentLegendFor(mode)},
        };
        const QString reason = QStringLiteral("Recuperación de impago ") + document.number;
        // Cash 1000 and card 500 make two rows under one operationId, while the result shows a
        // single amount of 1500. The rows hold the amount charged, not the cash handed over.
        for (const auto& [method, cents] : methods) {
            if (cents <= 0)
                continue;
            sql::exec(
                db,
                "INSERT INTO moneyAdjustments(id, operationId, kind, sourceId, orderId, shiftId, method, "
                "amount, reason, employeeId, at, authorisedBy) "
                "VALUES (?, ?, 'writeOffRecovery', ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                newId(), collection.operationId, collection.receiptId, orderId, shiftId, method, cents,
                reason, actor.id, at, scope.authorisedBy());
        }
        scope.audit(QStringLiteral("writeOffRecovered"), collection.receiptId,
                    money(amount) + QStringLiteral(" · ") + document.number + QStringLiteral(" · saldo ") +
                        money(remaining - amount) + QStringLiteral(" · ") + collection.operationId);
        return compactJson(result);
    });
    // The first call and a retry both go through this parse, so they give the caller the same
    // shape.
    return parseJson(stored);
}

} // namespace norvan
