#include "presentation/cash/cash_prints.h"

#include "domain/cash_report_text.h"
#include "domain/date_text.h"
#include "domain/json_fields.h"
#include "domain/labels.h"
#include "domain/money.h"

#include <QStringList>

namespace norvan {

QString cashReportTitle(const Json& report) {
    const Json* number = jsonField(report, "number");
    const QString name = number && number->is_string() ? QString::fromStdString(number->get<std::string>())
                                                       : QStringLiteral("X");
    return name + QStringLiteral(" · FISCAL NO CONECTADO");
}

CashPrint cashReportPrint(const Json& report) {
    return {cashReportTitle(report), cashReportText(report)};
}

CashPrint cashVoucherPrint(const CashLedgerEntry& entry) {
    // The stored kind and the employee's id, not their labels: the voucher is a record.
    return {QStringLiteral("Movimiento de caja · FISCAL NO CONECTADO"),
            QStringList{entry.kind, QStringLiteral("Referencia: ") + entry.id,
                        money(entry.amount) + QStringLiteral(" · ") + paymentMethodLabel(entry.method),
                        QStringLiteral("Motivo o cuenta: ") + entry.reference,
                        QStringLiteral("Empleado: ") + entry.employeeId, formatLocalDateTime(entry.at)}
                .join(QLatin1Char('\n'))};
}

} // namespace norvan
