/*
 * Opens two read-only reports, deleted lines and staff consumption, and registers the actions that
 * lead to them. Each opener builds a loader that queries the store for a range and flattens the
 * typed rows into key and value maps, plus a column list using the same keys. A shared helper
 * wraps both in a page, hands it to the main context and waits. The loaders run later, when the
 * page first shows or its range changes, not when the action starts.
 */
#include "presentation/reports/sale_reports_entries.h"

#include "data/sale/sale_report_operations.h"
#include "data/store/staff_permission_keys.h"
#include "presentation/reports/simple_report_page.h"
#include "presentation/shell/action_registry.h"
#include "presentation/shell/main_context.h"
#include "presentation/shell/route_rights.h"

#include <QPointer>

namespace norvan {
namespace {

// A report page over the main screen that closes itself; the opener waits for it to go.
QCoro::Task<void> openReport(MainContext& context, QString title, ReportLoader loader,
                             ReportColumns columns) {
    // The close callback has to refer to a page that doesn't exist yet when the callback is made,
    // so both share this box, which is filled once the constructor returns. The box holds a
    // guarded pointer that owns nothing: it empties itself when the page is destroyed, and a late
    // close then does nothing.
    auto page = std::make_shared<QPointer<QWidget>>();
    *page = new SimpleReportPage(std::move(title), std::move(loader), std::move(columns), [page] {
        // Deferred deletion, because the call comes from a click on a button inside the page,
        // which must outlive its own signal.
        if (*page)
            (*page)->deleteLater();
    });
    QWidget* opened = page->data();
    co_await context.openPage(opened);
}

} // namespace

QCoro::Task<void> openDeletedLinesReport(MainContext& context) {
    PosStore* store = &context.store();
    // Captures the store pointer by value, since the page keeps the loader and calls it again for
    // each new range. The body never suspends, so the query runs in the caller's thread; an
    // exception is kept in the task and reaches whoever awaits it.
    ReportLoader loader = [store](QDateTime from, QDateTime to) -> QCoro::Task<QList<ReportRow>> {
        QList<ReportRow> rows;
        for (const DeletedLineRow& line : SaleReportOperations(*store).deletedLinesReport(from, to)) {
            // The keys must match those of the columns below, because the page looks up each cell
            // by key. A line without an account stores an invalid value, which gives an empty
            // cell.
            rows.append({{QStringLiteral("at"), line.at},
                         {QStringLiteral("employee"), line.employee},
                         {QStringLiteral("account"), line.account ? QVariant(*line.account) : QVariant()},
                         {QStringLiteral("action"), line.action},
                         {QStringLiteral("detail"), line.detail}});
        }
        co_return rows;
    };
    const ReportColumns columns{{QStringLiteral("at"), QStringLiteral("Fecha")},
                                {QStringLiteral("employee"), QStringLiteral("Empleado")},
                                {QStringLiteral("account"), QStringLiteral("Cuenta")},
                                {QStringLiteral("action"), QStringLiteral("Tipo")},
                                {QStringLiteral("detail"), QStringLiteral("Detalle")}};
    const QString title = QStringLiteral("Histórico de líneas eliminadas");
    co_await openReport(context, title, std::move(loader), columns);
}

QCoro::Task<void> openStaffConsumptionReport(MainContext& context) {
    PosStore* store = &context.store();
    ReportLoader loader = [store](QDateTime from, QDateTime to) -> QCoro::Task<QList<ReportRow>> {
        QList<ReportRow> rows;
        for (const StaffConsumptionRow& row : SaleReportOperations(*store).staffConsumptionReport(from, to)) {
            // The key "amount" makes the cell formatter treat the value as money; "accounts" has
            // no special format and is shown as a plain number.
            rows.append({{QStringLiteral("employee"), row.employee},
                         {QStringLiteral("accounts"), row.accounts},
                         {QStringLiteral("amount"), row.amount}});
        }
        co_return rows;
    };
    const ReportColumns columns{{QStringLiteral("employee"), QStringLiteral("Empleado")},
                                {QStringLiteral("accounts"), QStringLiteral("Cuentas")},
                                {QStringLiteral("amount"), QStringLiteral("Importe a precio de venta")}};
    const QString title = QStringLiteral("Consumo de personal");
    co_await openReport(context, title, std::move(loader), columns);
}

void registerSaleReportActions(ActionRegistry& registry) {
    registry.add({.id = QStringLiteral("deleted-lines"),
                  .order = 190,
                  .label = fixedText(QStringLiteral("Líneas eliminadas")),
                  .symbol = Symbol::remove,
                  .permission = QString::fromLatin1(permission::reports),
                  .run = openDeletedLinesReport,
                  .group = QStringLiteral("Documentos"),
                  .detail = fixedText(QStringLiteral("siempre activo")),
                  .refusal = fixedText(QStringLiteral("Necesitas permiso para consultar informes"))});
    // Listed only to whoever may open it.
    const QString staffReport = QStringLiteral("Informe de consumo de personal");
    // One string serves as the label and as the name asked of the route rights, so changing the
    // wording also changes which right is looked up. The lambda keeps its own copy, as it runs
    // long after this function has returned.
    registry.add(
        {.id = QStringLiteral("staff-consumption-report"),
         .order = 330,
         .label = fixedText(staffReport),
         .symbol = Symbol::reports,
         .permission = QString::fromLatin1(permission::reports),
         .visible =
             [staffReport](MainContext& context) { return context.allows(RoutePlace::action, staffReport); },
         .run = openStaffConsumptionReport,
         .group = QStringLiteral("Documentos")});
}

} // namespace norvan
