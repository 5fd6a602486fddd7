#include "data/sale/write_off_operations.h"

#include "data/cash/cash_operations.h"
#include "data/printing/print_job_operations.h"
#include "data/sale/comanda_text.h"
#include "data/sale/receipt_operations.h"
#include "data/settings/tpv_operations.h"
#include "data/store/pos_store.h"
#include "data/store/sql.h"
#include "domain/ids.h"
#include "domain/money.h"

namespace norvan {

namespace {

// The kitchen must hear about units it already has; units served at the bar never reached it.
QString cancellationTicket(const TabOrder& account, const QString& destination, const QString& reason) {
    QStringList rows;
    for (const OrderLine& line : account.lines) {
        if (line.voided || line.servedLocally() || line.sent <= 0 ||
            !line.destinations().contains(destination))
            continue;
        rows.append(QString::number(line.sent) + QStringLiteral(" x ") + ticketLine(line.name));
    }
    if (rows.isEmpty())
        return {};
    return noticeHeading(NoticeKind::cancelledAccount, account.label) + QLatin1Char('\n') +
           rows.join(QLatin1Char('\n')) + QLatin1Char('\n') + ticketLine(reason);
}

} // namespace

Receipt WriteOffOperations::writeOffOrder(const QString& orderId, const QString& reason,
                                          const OneOffAuthorization* authorization) {
    const Employee actor = m_store.requirePermission(permission::writeOff, authorization);
    const QString key = m_store.accessKey();
    const auto sessionCheck = [&] {
        m_store.requireSameSession(
            actor.id, key,
            QStringLiteral("La sesión cambió mientras se guardaba el cobro. No se ha guardado "
                           "nada: revisa la cuenta y vuelve a cobrar."));
    };
    const QString trimmed = reason.trimmed();

    return m_store.stockTransaction([&](SQLite::Database& db) {
        sessionCheck();
        m_store.requirePermission(permission::writeOff, authorization);
        const TabOrder account = m_store.editable(db, orderId, /*allowPlan=*/true);
        const qint64 pending = account.pending();
        if (trimmed.isEmpty() || pending <= 0)
            throw PosException(QStringLiteral("Indica el motivo y comprueba el importe pendiente."));
        sql::exec(db,
                  "INSERT INTO writeOffs(id, orderId, total, paid, amount, reason, employeeId, at) "
                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                  newId(), orderId, account.total(), account.paid, pending, trimmed, actor.id, m_store.now());
        m_store.audit(db, QStringLiteral("orderWrittenOff"), orderId,
                      money(pending) + QStringLiteral(" · ") + trimmed, authorization);
        CashOperations(m_store).serviceEvent(db, orderId, QStringLiteral("writeOff"), pending, trimmed);
        Receipt document = ReceiptOperations(m_store).recordReceipt(db, account, actor, pending, trimmed);
        sessionCheck();
        return document;
    });
}

void WriteOffOperations::cancelOrder(const QString& orderId, const QString& reason,
                                     const OneOffAuthorization* authorization) {
    const Employee actor = m_store.requirePermission(permission::voidSent, authorization);
    const QString key = m_store.accessKey();
    const auto sessionCheck = [&] {
        m_store.requireSameSession(
            actor.id, key,
            QStringLiteral("La sesión cambió mientras se guardaba el cobro. No se ha guardado "
                           "nada: revisa la cuenta y vuelve a cobrar."));
    };

    m_store.stockTransaction([&](SQLite::Database& db) {
        sessionCheck();
        m_store.requirePermission(permission::voidSent, authorization);
        TpvOperations(m_store).guardCancelOrder();
        const TabOrder account = m_store.editable(db, orderId);
        if (account.paid > 0)
            throw PosException(
                QStringLiteral("Esta cuenta tiene cobros. Usa Cerrar por impago para conservarlos."));
        if (reason.trimmed().isEmpty())
            throw PosException(QStringLiteral("Indica el motivo."));

        QStringList destinations;
        for (const OrderLine& line : account.lines) {
            for (const QString& destination : line.destinations()) {
                if (!destinations.contains(destination))
                    destinations.append(destination);
            }
        }
        PrintJobOperations jobs(m_store);
        for (const QString& destination : destinations) {
            const QString ticket = cancellationTicket(account, destination, reason);
            if (!ticket.isEmpty())
                jobs.enqueue(db, destination, ticket, orderId);
        }
        sql::exec(db, "UPDATE orders SET status = 'cancelled' WHERE id = ? AND status = 'open'", orderId);
        m_store.audit(db, QStringLiteral("orderCancelled"), orderId, reason, authorization);
        CashOperations(m_store).serviceEvent(db, orderId, QStringLiteral("cancel"), account.total(), reason);
        sessionCheck();
    });
}

} // namespace norvan
