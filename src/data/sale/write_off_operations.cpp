/*
 * Ends an open account in one of two ways: writing off its pending rest, which stores a writeOffs
 * row and makes a receipt, or cancelling it, which needs an account with nothing paid. Both build
 * WriteRules whose state check looks at the account as it stands, then do their work in a callback
 * given to PosStore::write, which reads the account again and repeats the test. Both leave an
 * audit entry and a service event next to their main change.
 */
#include "data/sale/write_off_operations.h"
#include "data/printing/print_job_operations_internal.h"
#include "data/store/pos_store_internal.h"

#include "data/cash/cash_operations_internal.h"
#include "data/printing/comanda_text.h"
#include "data/printing/print_job_operations.h"
#include "data/sale/receipt_operations_internal.h"
#include "data/settings/tpv_operations.h"
#include "data/store/pos_store.h"
#include "data/store/sql.h"
#include "data/store/write_scope.h"
#include "domain/ids.h"
#include "domain/money.h"

namespace norvan {

namespace {

// The kitchen must hear about units it already has; units served at the bar never reached it.
QString cancellationTicket(const TabOrder& account, const QString& destination, const QString& reason) {
    // A line with 3 units sent gives "3 x " and its name; units not yet sent are left out of the
    // notice.
    QStringList rows;
    for (const OrderLine& line : account.lines) {
        if (line.voided || line.servedLocally() || line.sent <= 0 ||
            !line.destinations().contains(destination))
            continue;
        rows.append(QString::number(line.sent) + QStringLiteral(" x ") + ticketLine(line.name));
    }
    // The empty text tells cancelOrder to queue no notice for this destination, as when its lines
    // are all voided or unsent.
    if (rows.isEmpty())
        return {};
    return noticeHeading(NoticeKind::cancelledAccount, account.label) + QLatin1Char('\n') +
           rows.join(QLatin1Char('\n')) + QLatin1Char('\n') + ticketLine(reason);
}

// The rules of a change that settles an account: the right, and the person and rights unchanged.
WriteRules settlingRules(const char* permission, const OneOffAuthorization* authorization) {
    WriteRules rules;
    rules.permission = permission;
    rules.authorization = authorization;
    rules.sessionChanged = QStringLiteral("La sesión cambió mientras se guardaba el cobro. No se ha guardado "
                                          "nada: revisa la cuenta y vuelve a cobrar.");
    return rules;
}

// Said before the right is asked for (the account as it stands) and again inside the write.
[[noreturn]] void refuseWriteOff() {
    throw PosException(QStringLiteral("Indica el motivo y comprueba el importe pendiente."));
}

// Points to the write-off, which keeps the payments, as the way to close an account that has some.
[[noreturn]] void refuseCancellingPaid() {
    throw PosException(QStringLiteral("Esta cuenta tiene cobros. Usa Cerrar por impago para conservarlos."));
}

} // namespace

Receipt WriteOffOperations::writeOffOrder(const QString& orderId, const QString& reason,
                                          const OneOffAuthorization* authorization) {
    const QString trimmed = reason.trimmed();
    WriteRules rules = settlingRules(permission::writeOff, authorization);
    // Nothing left to write off is refused before anyone is asked to authorise it.
    rules.stateCheck = [&] {
        // An account that is not found passes here, and the reason is not looked at: both are left
        // to the code inside the write.
        const auto account = internal(m_store).order(internal(m_store).database(), orderId);
        if (account && account->pending() <= 0)
            refuseWriteOff();
    };
    return m_store.write(rules, [&](WriteScope& scope) {
        SQLite::Database& db = scope.db();
        const TabOrder account = internal(m_store).editable(db, orderId, /*allowPlan=*/true);
        // Read once and used for the row, the audit entry, the event and the receipt, so the four
        // carry the same amount.
        const qint64 pending = account.pending();
        // The amount is tested again because a payment may have arrived since the state check. A
        // reason made of spaces counts as none.
        if (trimmed.isEmpty() || pending <= 0)
            refuseWriteOff();
        sql::exec(db,
                  "INSERT INTO writeOffs(id, orderId, total, paid, amount, reason, employeeId, at) "
                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                  newId(), orderId, account.total(), account.paid, pending, trimmed, scope.actor().id,
                  m_store.now());
        scope.audit(QStringLiteral("orderWrittenOff"), orderId,
                    money(pending) + QStringLiteral(" · ") + trimmed);
        CashOperationsInternal(m_store).serviceEvent(db, orderId, QStringLiteral("writeOff"), pending,
                                                     trimmed, scope.authorisedBy());
        return ReceiptOperationsInternal(m_store).recordReceipt(db, account, scope.actor(), pending, trimmed);
    });
}

void WriteOffOperations::cancelOrder(const QString& orderId, const QString& reason,
                                     const OneOffAuthorization* authorization) {
    WriteRules rules = settlingRules(permission::voidSent, authorization);
    // Only payments are tested ahead of the write; a missing reason is refused inside it.
    rules.stateCheck = [&] {
        const auto account = internal(m_store).order(internal(m_store).database(), orderId);
        if (account && account->paid > 0)
            refuseCancellingPaid();
    };
    m_store.write(rules, [&](WriteScope& scope) {
        SQLite::Database& db = scope.db();
        // Comes first, so whatever this guard throws goes before the messages about payments or
        // the reason.
        TpvOperations(m_store).guardCancelOrder();
        const TabOrder account = internal(m_store).editable(db, orderId);
        if (account.paid > 0)
            refuseCancellingPaid();
        // Trimmed for this test only: the notices, the audit entry and the event are given the
        // reason as typed.
        if (reason.trimmed().isEmpty())
            throw PosException(QStringLiteral("Indica el motivo."));

        // Distinct destinations in order of first appearance, so each gets one notice at most:
        // lines for A, B and A again give A, B. Voided and unsent lines count here too;
        // cancellationTicket filters them.
        QStringList destinations;
        for (const OrderLine& line : account.lines) {
            for (const QString& destination : line.destinations()) {
                if (!destinations.contains(destination))
                    destinations.append(destination);
            }
        }
        PrintJobOperationsInternal jobs(m_store);
        for (const QString& destination : destinations) {
            const QString ticket = cancellationTicket(account, destination, reason);
            if (!ticket.isEmpty())
                jobs.enqueueNotice(db, destination, ticket, orderId, noticeKey(NoticeKind::cancelledAccount));
        }
        // The condition on status limits the change to an account still open; one with another
        // status is left as it is.
        sql::exec(db, "UPDATE orders SET status = 'cancelled' WHERE id = ? AND status = 'open'", orderId);
        scope.audit(QStringLiteral("orderCancelled"), orderId, reason);
        // Nothing was paid, so the event carries the whole total.
        CashOperationsInternal(m_store).serviceEvent(db, orderId, QStringLiteral("cancel"), account.total(),
                                                     reason, scope.authorisedBy());
    });
}

} // namespace norvan
