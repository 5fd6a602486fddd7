/*
 * Takes a payment on an open account, in one or several methods, and closes the account with a
 * receipt when nothing is left pending. Inside a single write it first settles repeats, then
 * compares the account with what the caller saw, sends unsent units as the checkout rule decides,
 * and only then records the money. Payments hold one row per method, while paymentOperations holds
 * the whole request under the caller's id. Handheld payments pass through the same path with an
 * extra permission and a stored result of their own.
 */
#include "data/sale/payment_operations.h"
#include "data/sale/payment_operations_internal.h"
#include "data/store/pos_store_internal.h"

#include "data/cash/cash_operations_internal.h"
#include "data/documents/document_operations_internal.h"
#include "data/sale/receipt_operations_internal.h"
#include "data/sale/send_operations_internal.h"
#include "data/settings/tpv_operations.h"
#include "data/store/pos_store.h"
#include "data/store/sql.h"
#include "data/store/write_scope.h"
#include "domain/ids.h"
#include "domain/json.h"
#include "domain/money.h"
#include "domain/plural.h"

#include <array>

namespace norvan {

namespace {

// Each figure is bounded before they are added up, so a negative one cannot be hidden by the sum.
// Cash 1000 with card 500 needs at least 1000 tendered: 2000 passes with 1000 change, 900 does
// not. A card payment passes with nothing tendered.
bool validAmounts(const PaymentRequest& request) {
    for (const qint64 amount : {request.cash, request.card, request.bizum, request.tendered}) {
        if (amount < 0 || amount > kMaxPaymentAmount)
            return false;
    }
    return request.cash + request.card + request.bizum > 0 && request.tendered >= request.cash &&
           !request.operationId.trimmed().isEmpty();
}

// A handheld payment's journal result: the receipt (none while the account stays open) and the
// units it sent, which a repeat must say again. Older rows hold the receipt id or "partial" alone.
QString handheldResult(const std::optional<Receipt>& receipt, qint64 sentUnits) {
    // The receipt is null for a partial payment, while the sent units are stored either way,
    // because a partial payment can send too.
    return compactJson({{"receipt", receipt ? Json(receipt->id) : Json()}, {"sentUnits", sentUnits}});
}

// Anything that is not an object with a whole number under sentUnits counts as nothing sent, which
// covers the older rows.
qint64 sentUnitsOf(const QString& stored) {
    const Json result = parseJson(stored);
    if (!result.is_object() || !result.contains("sentUnits") || !result["sentUnits"].is_number_integer())
        return 0;
    return result["sentUnits"].get<qint64>();
}

} // namespace

QStringList enabledMethods(SQLite::Database& transaction) {
    // No stored row and an empty one mean different things: without the setting all three methods
    // are on, while an empty value means every method is switched off.
    const auto stored = sql::text(transaction, "SELECT value FROM settings WHERE key = 'paymentMethods'");
    if (!stored)
        return {QStringLiteral("cash"), QStringLiteral("card"), QStringLiteral("bizum")};
    if (stored->isEmpty())
        return {};
    return stored->split(QLatin1Char(','));
}

QStringList PaymentOperations::enabledMethods() {
    return norvan::enabledMethods(internal(m_store).database());
}

// Fills a request from plain arguments. The expected figures, the handheld request and the
// callbacks are not set here, so they stay as PaymentRequest starts them.
std::optional<Receipt> PaymentOperations::pay(const QString& orderId, const QString& operationId, qint64 cash,
                                              qint64 card, qint64 tendered, qint64 bizum,
                                              const QString& label, bool queueUnsent) {
    PaymentRequest request;
    request.orderId = orderId;
    request.operationId = operationId;
    request.cash = cash;
    request.card = card;
    request.tendered = tendered;
    request.bizum = bizum;
    request.label = label;
    request.queueUnsent = queueUnsent;
    return pay(request);
}

QString sentAtCloseSentence(qint64 units) {
    return countLabel(units, u"unidad enviada", u"unidades enviadas") +
           QStringLiteral(" a preparación al cobrar.");
}

std::optional<Receipt> PaymentOperations::pay(const PaymentRequest& request) {
    // The payment keeps its own journal (paymentOperations, by the caller's id): a retry must give
    // back the account's receipt even after a later payment closed it, which a stored text cannot.
    WriteRules rules;
    // Only a handheld payment asks for this right; one without a remote request sets no permission
    // here.
    if (request.remoteRequest)
        rules.permission = permission::pdaPay;
    rules.sessionChanged = QStringLiteral("La sesión cambió mientras se guardaba el cobro. No se ha guardado "
                                          "nada: revisa la cuenta y vuelve a cobrar.");
    rules.validate = [&] {
        if (!validAmounts(request))
            throw PosException(QStringLiteral(
                "Revisa los importes. El efectivo entregado debe cubrir el cobro en efectivo."));
    };

    return m_store.write(rules, [&](WriteScope& scope) -> std::optional<Receipt> {
        SQLite::Database& db = scope.db();
        const Employee& actor = scope.actor();
        if (request.remoteRequest) {
            internal(m_store).requireHandheldActor(db, actor, request.operationId, permission::pdaPay);
            // A repeat from a handheld reports the units the first attempt sent, as nothing is
            // sent a second time. It does not return here: the lookups below find the payment and
            // answer with the receipt.
            if (const auto stored =
                    internal(m_store).replayService(db, request.operationId, *request.remoteRequest)) {
                if (const qint64 sent = sentUnitsOf(*stored); sent > 0 && request.onSentAtClose)
                    request.onSentAtClose(sent);
            }
        }

        // An id already used must come back with the same account, amounts, tendered cash and
        // label. The expected total and pending are not compared, since they may have moved on
        // since the first attempt.
        if (const auto done =
                sql::row(db, "SELECT * FROM paymentOperations WHERE id = ?", request.operationId)) {
            if (rowText(*done, "orderId") != request.orderId || rowInteger(*done, "cash") != request.cash ||
                rowInteger(*done, "card") != request.card || rowInteger(*done, "bizum") != request.bizum ||
                rowInteger(*done, "tendered") != request.tendered || rowText(*done, "label") != request.label)
                throw PosException(QStringLiteral("Este identificador ya se utilizó con otros importes."));
        }
        // A repeat has to be answered before `editable` is called, because the account may have
        // been closed since. One row is enough to recognise it, as all rows of a mixed payment
        // share the operation id.
        if (const auto earlier =
                sql::row(db, "SELECT orderId FROM payments WHERE operationId = ? ORDER BY rowid LIMIT 1",
                         request.operationId)) {
            if (rowText(*earlier, "orderId") != request.orderId)
                throw PosException(QStringLiteral("Este cobro pertenece a otra cuenta."));
            // The receipt is looked up by account, so repeating a first partial payment also
            // returns the receipt a later payment produced. With none yet, the account is still
            // open.
            if (const auto stored = sql::row(db, "SELECT * FROM receipts WHERE orderId = ?", request.orderId))
                return DocumentOperationsInternal(m_store).documentFromRow(*stored);
            return std::nullopt;
        }

        TabOrder account = internal(m_store).editable(db, request.orderId, /*allowPlan=*/true);
        // Each figure the caller saw is compared on its own: a caller may know the total only.
        if ((request.expectedTotal && account.total() != *request.expectedTotal) ||
            (request.expectedPending && account.pending() != *request.expectedPending))
            throw PosException(
                QStringLiteral("La cuenta ha cambiado en otro terminal. Actualízala y revisa el cobro."));
        // Tendered cash plays no part here: change is not income. With 3000 pending, cash 2000 and
        // card 1000 close the account, and 3001 in total is refused.
        const qint64 amount = request.cash + request.card + request.bizum;
        const qint64 pending = account.pending();
        if (pending < amount)
            throw PosException(QStringLiteral("El cobro supera el importe pendiente."));
        // While a plan runs, both the amount and the label must match its next part, because the
        // label is what later marks the payment as a part of the plan.
        if (account.partAmount && (amount != *account.partAmount || request.label != account.partLabel))
            throw PosException(QStringLiteral(
                "Hay un reparto por partes: cobra la parte indicada. No cambies sus importes."));
        const auto shift = CashOperationsInternal(m_store).shift(db);
        if (!shift)
            throw PosException(QStringLiteral("La caja está cerrada."));
        // Sending first: a part paid for dishes nobody cooks is worse than a ticket early. What it
        // sends is decided once (`paymentSend`), and the owner's rule refuses what it leaves unsent.
        const bool closing = amount == pending;
        const PaymentSend decision = paymentSend(account, closing, request.queueUnsent, request.heldAtClose);
        // The guard comes before anything is queued, so a refused checkout has sent no ticket for
        // this payment.
        TpvOperations(m_store).guardCheckout(decision);
        const qint64 sent = SendOperationsInternal(m_store).queueForPayment(db, account, decision);
        // Told only when something was really sent, at a point where the payment rows are not yet
        // written.
        if (sent > 0 && request.onSentAtClose)
            request.onSentAtClose(sent);

        const QStringList enabled = norvan::enabledMethods(db);
        const QString at = m_store.now();
        const std::array<std::pair<const char*, qint64>, 3> methods{
            {{"cash", request.cash}, {"card", request.card}, {"bizum", request.bizum}}};
        // One row for each method with money in it: cash 1000 and card 500 make two rows with ids
        // of their own. Unused methods are skipped before the enabled check, so a method switched
        // off blocks only a payment that uses it.
        for (const auto& [method, cents] : methods) {
            if (cents <= 0)
                continue;
            if (!enabled.contains(QString::fromLatin1(method)))
                throw PosException(QStringLiteral("Esta forma de pago está desactivada."));
            sql::exec(
                db,
                "INSERT INTO payments(id, operationId, orderId, shiftId, amount, method, employeeId, at) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                newId(), request.operationId, request.orderId, rowText(*shift, "id"), cents, method, actor.id,
                at);
        }
        // Keeps what the payments rows do not: tendered cash, the label and the unused methods as
        // zeros. The repeat check above compares against exactly these columns.
        sql::exec(db,
                  "INSERT INTO paymentOperations(id, orderId, cash, card, bizum, tendered, label, at) "
                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                  request.operationId, request.orderId, request.cash, request.card, request.bizum,
                  request.tendered, request.label, at);
        // Change is what was tendered beyond the cash part: 2000 given for 1250 in cash leaves
        // 750, whatever was paid by card.
        internal(m_store).audit(db, QStringLiteral("paymentRecorded"), request.orderId,
                                money(amount) + QStringLiteral(" · ") + request.label +
                                    QStringLiteral(" · cambio ") + money(request.tendered - request.cash));

        std::optional<Receipt> receipt;
        if (closing) {
            // The account in hand with the payments just written, which pay it off (no part of a
            // plan remains); sending brought its lines in step with what it wrote. Taken, not
            // copied: the receipt needs no second copy of every line.
            TabOrder paid = std::move(account);
            paid.paid += amount;
            paid.partAmount.reset();
            paid.partLabel.clear();
            // Units still unsent at closing are those the decision above left out; the audit entry
            // records how many, so the closed account shows they never went to the kitchen through
            // this payment.
            if (const qint64 unsent = paid.unsent(); unsent > 0) {
                internal(m_store).audit(db, QStringLiteral("closedAlreadyServed"), request.orderId,
                                        QString::number(unsent) +
                                            QStringLiteral(" unidades · sin envío automático al cobrar"));
            }
            receipt = ReceiptOperationsInternal(m_store).recordReceipt(db, paid, actor);
        }

        // Stored last because the result needs the receipt's id. The permission is asked for again
        // just before saving.
        if (request.remoteRequest) {
            m_store.requirePermission(permission::pdaPay);
            internal(m_store).saveService(db, request.operationId, *request.remoteRequest,
                                          handheldResult(receipt, sent));
        }
        // Reached only by a payment recorded in this call; a repeat has already returned above, so
        // the callback does not run twice for one payment.
        if (request.onNewPayment)
            request.onNewPayment();
        return receipt;
    });
}

} // namespace norvan
