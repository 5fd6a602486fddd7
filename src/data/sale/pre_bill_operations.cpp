/*
 * Marks an open account as having asked for its bill and returns the text to show or print. The
 * mark, the total at that moment and the audit entry are written in one write; the text is then
 * built from the account read there. No payment is recorded.
 */
#include "data/sale/pre_bill_operations.h"
#include "data/store/pos_store_internal.h"

#include "data/store/pos_store.h"
#include "data/store/sql.h"
#include "data/store/write_scope.h"
#include "domain/money.h"

namespace norvan {

QString PreBillOperations::requestBill(const QString& orderId) {
    const TabOrder account = m_store.write(WriteRules{}, [&](WriteScope& scope) {
        // A plan in progress is allowed, since asking for the bill does not alter what is being
        // split.
        const TabOrder current = internal(m_store).editable(scope.db(), orderId, /*allowPlan=*/true);
        if (current.total() < 1)
            throw PosException(QStringLiteral("La cuenta está vacía."));
        // Stores the full total, not the pending amount, so it can be compared with a later total.
        sql::exec(scope.db(), "UPDATE orders SET billRequestedAt = ?, billRequestedTotal = ? WHERE id = ?",
                  m_store.now(), current.total(), orderId);
        scope.audit(QStringLiteral("billRequested"), orderId, money(current.pending()));
        return current;
    });
    return preBillText(account);
}

QString preBillText(const TabOrder& account) {
    QStringList rows{account.label, QStringLiteral("PRE-CUENTA · NO ES UN COBRO")};
    if (account.guests > 0)
        rows.append(QStringLiteral("Comensales: ") + QString::number(account.guests));
    if (!account.notes.isEmpty())
        rows.append(QStringLiteral("Notas: ") + account.notes.join(QStringLiteral(" · ")));
    // Voided lines are left out of the listing.
    for (const OrderLine& line : account.lines) {
        if (line.voided)
            continue;
        QString entry = QString::number(line.quantity) + QStringLiteral(" x ") + line.name +
                        QStringLiteral(" · ") + money(line.total());
        if (const QString options = line.optionsText(); !options.isEmpty())
            entry += QStringLiteral("\n  ") + options;
        rows.append(entry);
    }
    const qint64 count = account.itemCount();
    rows.append(QString::number(count) +
                (count == 1 ? QStringLiteral(" artículo") : QStringLiteral(" artículos")));
    rows.append(QStringLiteral("TOTAL ") + money(account.total()));
    rows.append(QStringLiteral("Cobrado ") + money(account.paid));
    rows.append(QStringLiteral("Pendiente ") + money(account.pending()));
    return rows.join(QLatin1Char('\n'));
}

} // namespace norvan
