// Quantity entry, staff consumption and the small sale reports.
#include "data/sale/sale_report_operations.h"
#include "data/store/pos_store_internal.h"

#include "data/sale/line_attribute_operations.h"
#include "data/sale/quantity_operations.h"
#include "data/settings/tpv_operations.h"
#include "data/settings/tpv_options.h"
#include "data/store/pos_store.h"
#include "data/store/sql.h"
#include "domain/instant.h"

#include <algorithm>

namespace norvan {

namespace {

// Guards quantity entry, records staff consumption as an invitation and reads small reports from
// what was stored. The two writing methods only check and prepare their input, then hand over to
// the quantity and line attribute operations. Staff consumption has no table of its own here: a
// prefix in the reason marks it, and the report finds it by that same prefix. The dated reports
// take a period that includes `from` and excludes `to`, and ask for the reports permission.
constexpr qint64 kMaxQuantity = 999;
// Shared by `staffConsumption`, which writes it, and the report, which looks for it in stored
// reasons. Changing the text would leave consumptions recorded before out of the report.
const QString kStaffPrefix = QStringLiteral("Consumo de personal: ");
const QString kAuthorizedPrefix = QStringLiteral("Autorizado por ");

// A lowered quantity, also when a supervisor's authorisation heads the detail.
bool lowered(const QString& detail) {
    // Looks for a leading minus, after skipping an authorisation if there is one. "Autorizado por
    // X · -2" has its first separator after the X; skipping its 3 characters leaves "-2", a
    // lowered quantity. An authorisation with no separator after it counts as not lowered.
    QStringView text(detail);
    if (text.startsWith(kAuthorizedPrefix)) {
        const qsizetype rest = text.indexOf(QStringLiteral(" · "));
        if (rest < 0)
            return false;
        text = text.mid(rest + 3);
    }
    return text.startsWith(QLatin1Char('-'));
}

} // namespace

std::optional<Receipt> SaleReportOperations::setLineQuantity(
    const QString& orderId, const QString& lineId, qint64 quantity, const QString& operationId,
    bool servedLocally, const std::optional<QMap<QString, qint64>>& expectedQuantities,
    const std::optional<QMap<QString, qint64>>& removedExtras, const OneOffAuthorization* authorization) {
    // The setting closes this way of entering a quantity for everyone, before the number itself is
    // looked at.
    if (!TpvOperations(m_store).tpvBool(option::permitirModificarCantidad))
        refuse(QStringLiteral("Configuración: modificar la cantidad con CANT está desactivado."));
    // 0 is refused, so this entry cannot be used to remove a line.
    if (quantity < 1 || quantity > kMaxQuantity)
        refuse(QStringLiteral("Escribe una cantidad entre 1 y 999."));
    return QuantityOperations(m_store).changeLineQuantity({.orderId = orderId,
                                                           .lineId = lineId,
                                                           .quantity = quantity,
                                                           .expectedQuantities = expectedQuantities,
                                                           .removedExtras = removedExtras,
                                                           .operationId = operationId,
                                                           .servedLocally = servedLocally},
                                                          authorization);
}

std::optional<Receipt> SaleReportOperations::staffConsumption(const QString& orderId,
                                                              const QString& employeeId,
                                                              const QString& operationId,
                                                              const OneOffAuthorization* authorization) {
    // Inactive employees too: a consumption may be recorded after someone left.
    const auto name =
        sql::text(internal(m_store).database(), "SELECT name FROM employees WHERE id = ?", employeeId);
    // An id with no employee stops here, before anything is written.
    if (!name)
        refuse(QStringLiteral("Elige un empleado."));
    // The name, not the id, goes into the reason. The consumption therefore stays under the name
    // the employee had when it was recorded, even if that changes later.
    return LineAttributeOperations(m_store).reducePrice(
        {.orderId = orderId, .reason = kStaffPrefix + *name, .operationId = operationId, .invitation = true},
        authorization);
}

// Groups the matching invitations by the name that follows the prefix and puts the highest amount
// first. Events are read in insertion order, which decides the order of equal amounts.
QList<StaffConsumptionRow>
SaleReportOperations::staffConsumptionReport(const QDateTime& from, const QDateTime& to,
                                             const OneOffAuthorization* authorization) {
    return m_store.sessionRead(
        [&] {
            QList<StaffConsumptionRow> rows;
            for (const Row& event :
                 sql::rows(internal(m_store).database(),
                           "SELECT reason, amount FROM serviceEvents WHERE kind = 'invitation' "
                           "AND at >= ? AND at < ? ORDER BY rowid",
                           instantText(from), instantText(to))) {
                const QString reason = rowText(event, "reason");
                // Compared exactly: an invitation merely mentioning staff is no consumption.
                if (!reason.startsWith(kStaffPrefix))
                    continue;
                // Everything after the prefix is the name, so employees with the same name share
                // one row.
                const QString employee = reason.mid(kStaffPrefix.size());
                auto row = std::find_if(rows.begin(), rows.end(),
                                        [&](const StaffConsumptionRow& r) { return r.employee == employee; });
                // `insert` returns the position of the new row, so the sums below work the same
                // for a new and a known employee.
                if (row == rows.end())
                    row = rows.insert(rows.end(), StaffConsumptionRow{.employee = employee});
                // Each event adds one to the accounts, with no check for a repeated account.
                row->accounts += 1;
                row->amount += rowInteger(event, "amount");
            }
            // The stable sort keeps ties in order of first appearance: 500, 900, 500 becomes 900,
            // then the first 500, then the second.
            std::stable_sort(rows.begin(), rows.end(),
                             [](const StaffConsumptionRow& a, const StaffConsumptionRow& b) {
                                 return a.amount > b.amount;
                             });
            return rows;
        },
        permission::reports, authorization);
}

// Lists voided lines, cancelled orders and lowered quantities from the audit, newest first, with
// `rowid` settling equal times. The left joins keep entries whose actor or order has no matching
// row: the employee then shows as the stored actor and the account stays empty.
QList<DeletedLineRow> SaleReportOperations::deletedLinesReport(const QDateTime& from, const QDateTime& to,
                                                               const OneOffAuthorization* authorization) {
    return m_store.sessionRead(
        [&] {
            QList<DeletedLineRow> rows;
            for (const Row& entry : sql::rows(
                     internal(m_store).database(),
                     "SELECT a.at, a.action, a.detail, a.entity, COALESCE(e.name, a.actor) AS employee, "
                     "o.label AS account FROM audit a LEFT JOIN employees e ON e.id = a.actor "
                     "LEFT JOIN orders o ON o.id = a.entity "
                     "WHERE a.action IN ('lineVoided', 'orderCancelled', 'quantityChanged') AND a.at >= ? "
                     "AND a.at < ? ORDER BY a.at DESC, a.rowid DESC",
                     instantText(from), instantText(to))) {
                const QString action = rowText(entry, "action");
                const QString detail = rowText(entry, "detail");
                // Raised quantities share the action with lowered ones and differ only in the
                // detail text, so they are dropped here and not in the query.
                if (action == QLatin1String("quantityChanged") && !lowered(detail))
                    continue;
                // A null account becomes no value, which keeps an entry without a matching order
                // apart from one whose label is an empty text.
                rows.append({.at = rowText(entry, "at"),
                             .action = action,
                             .detail = detail,
                             .entity = rowText(entry, "entity"),
                             .employee = rowText(entry, "employee"),
                             .account = rowIsNull(entry, "account")
                                            ? std::nullopt
                                            : std::optional(rowText(entry, "account"))});
            }
            return rows;
        },
        permission::reports, authorization);
}

// Counts whole tables, with no period. Invoices and delivery notes are each the sum of two tables,
// so 3 rows of a kind in `testInvoices` and 4 in `customerDocuments` show as 7.
QList<QPair<QString, qint64>> SaleReportOperations::documentCounters() {
    SQLite::Database& db = internal(m_store).database();
    // A query that yields no value counts as 0.
    const auto count = [&](const char* query) { return sql::integer(db, query).value_or(0); };
    return {
        {QStringLiteral("Tickets de cobro (PR)"), count("SELECT COUNT(*) FROM receipts")},
        {QStringLiteral("Devoluciones (DV)"), count("SELECT COUNT(*) FROM refunds")},
        {QStringLiteral("Cierres Z"), count("SELECT COUNT(*) FROM dayClosures")},
        {QStringLiteral("Facturas"),
         count("SELECT (SELECT COUNT(*) FROM testInvoices WHERE kind = 'factura') + "
               "(SELECT COUNT(*) FROM customerDocuments WHERE kind = 'factura')")},
        {QStringLiteral("Albaranes"),
         count("SELECT (SELECT COUNT(*) FROM testInvoices WHERE kind = 'albaran') + "
               "(SELECT COUNT(*) FROM customerDocuments WHERE kind = 'albaran')")},
    };
}

} // namespace norvan
