#include "presentation/cash/cash_report_table.h"

#include "domain/cash_report_text.h"
#include "domain/date_text.h"
#include "domain/json_fields.h"
#include "domain/money.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <stdexcept>

namespace norvan {
namespace {

using Kind = CashReportLine::Kind;

QString amountText(const Json* value) {
    if (!value)
        return QStringLiteral("—");
    return value->is_number_integer() ? money(value->get<qint64>()) : jsonTextForm(*value);
}

QString countText(const Json* value) {
    return value ? jsonTextForm(*value) : QStringLiteral("—");
}

qint64 integerOr(const Json* value, qint64 fallback) {
    return value && value->is_number_integer() ? value->get<qint64>() : fallback;
}

QString methodLabel(const std::string& method) {
    if (method == "cash")
        return QStringLiteral("Efectivo");
    if (method == "card")
        return QStringLiteral("Tarjeta");
    if (method == "bizum")
        return QStringLiteral("Bizum");
    return QString::fromStdString(method);
}

// What each employee did, as the paper lists it; a report whose counts cannot be read shows none.
void employeeSection(const Json& report, QList<CashReportLine>& lines) {
    QList<EmployeeOperations> employees;
    try {
        employees = employeeOperations(report);
    } catch (const std::invalid_argument&) {
        return;
    }
    if (employees.isEmpty())
        return;
    lines.append({Kind::Section, QStringLiteral("Operaciones por empleado"), {}});
    for (const EmployeeOperations& employee : employees) {
        lines.append({Kind::Text, employee.name, {}});
        for (const CashReportAmount& count : employee.counts)
            lines.append({Kind::Row, count.label, money(count.cents.value_or(0))});
        for (const QString& authorised : employee.authorised)
            lines.append({Kind::Note, authorised, {}});
    }
}

} // namespace

QList<CashReportLine> cashReportLines(const Json& report) {
    QList<CashReportLine> lines;
    const auto text = [&](const QString& t) { lines.append({Kind::Text, t, {}}); };
    const auto section = [&](const char* title) {
        lines.append({Kind::Section, QString::fromUtf8(title), {}});
    };
    const auto amount = [&](const char* label, const char* key) {
        lines.append({Kind::Row, QString::fromUtf8(label), amountText(jsonField(report, key))});
    };
    const auto count = [&](const char* label, const char* key) {
        lines.append({Kind::Row, QString::fromUtf8(label), countText(jsonField(report, key))});
    };
    const auto zeroAmount = [&](const char* label, const char* key) {
        const Json* value = jsonField(report, key);
        lines.append({Kind::Row, QString::fromUtf8(label), value ? amountText(value) : money(0)});
    };

    const QString day = cashReportDay(report);
    const Json* cutoff = jsonField(report, "cutoff");
    text(QStringLiteral("Jornada del ") + day + QStringLiteral(" (corte ") +
         (cutoff ? jsonTextForm(*cutoff) : QStringLiteral("06:00")) + QStringLiteral(")"));
    const Json* legend = jsonField(report, "legend");
    text(legend ? jsonTextForm(*legend) : QStringLiteral("PRUEBAS · SIN VALIDEZ FISCAL"));

    section("Ventas");
    amount("Consumo bruto", "grossSales");
    amount("Devoluciones", "refunds");
    amount("Después de devoluciones", "salesAfterRefunds");
    amount("Base", "netBase");
    count("Documentos", "documents");
    amount("Ticket medio", "averageTicket");
    count("Comensales", "guests");
    lines.append({Kind::Row, QStringLiteral("Ticket medio por comensal"),
                  perGuestAverage(report).value_or(QStringLiteral("—"))});

    section("Cobros por método");
    if (const Json* methods = jsonField(report, "methods"); methods && methods->is_object()) {
        for (auto it = methods->begin(); it != methods->end(); ++it)
            lines.append({Kind::Row, methodLabel(it.key()), amountText(&it.value())});
    }

    section("IVA");
    if (const Json* groups = jsonField(report, "taxGroups"); groups && groups->is_object()) {
        for (auto it = groups->begin(); it != groups->end(); ++it)
            lines.append({Kind::Row, QString::fromStdString(it.key()) + QStringLiteral("% · cuota"),
                          amountText(jsonField(it.value(), "vat"))});
    }

    section("Caja");
    for (const CashReportAmount& figure : cashDrawerAmounts(report)) {
        lines.append({Kind::Row, figure.label, figure.cents ? money(*figure.cents) : QStringLiteral("—")});
        if (!figure.detail.isEmpty())
            lines.append({Kind::Note, figure.detail, {}});
    }

    section("Incidencias");
    amount("Impagos", "writeOffs");
    zeroAmount("Impagos recuperados · sin duplicar ventas", "writeOffRecoveries");
    zeroAmount("Invitaciones", "invitations");
    zeroAmount("Descuentos", "discounts");

    if (jsonField(report, "drawerNoSale")) {
        section("Cajón");
        count("Aperturas sin venta", "drawerNoSale");
        count("Pulsos enviados", "drawerPulses");
        if (integerOr(jsonField(report, "drawerFailed"), 0) > 0)
            count("Pulsos fallidos", "drawerFailed");
        if (integerOr(jsonField(report, "drawerUncertain"), 0) > 0)
            count("Pulsos sin confirmar", "drawerUncertain");
        lines.append(
            {Kind::Note,
             QStringLiteral("«Pulso enviado» significa que la impresora recibió la orden; no confirma que el "
                            "cajón se abriera."),
             {}});
    }
    employeeSection(report, lines);
    if (isExactlyTrue(report, "carryOpen")) {
        section("Cuentas traspasadas");
        const QList<CarriedAccount> carried = carriedAccounts(report);
        for (const CarriedAccount& account : carried)
            lines.append({Kind::Row, account.label, money(account.amount)});
        const Json* ids = jsonField(report, "carriedAccounts");
        if (carried.isEmpty() && ids && ids->is_array()) // an older Z kept only their ids
            lines.append({Kind::Row, QStringLiteral("Cuentas"), QString::number(ids->size())});
        const Json* reason = jsonField(report, "carryReason");
        lines.append(
            {Kind::Note, QStringLiteral("Motivo: ") + (reason ? jsonTextForm(*reason) : QString()), {}});
    }
    return lines;
}

QString cashReportDay(const Json& report) {
    const Json* date = jsonField(report, "date");
    return formatLocalDateTime((date ? jsonTextForm(*date) : QString()) + QStringLiteral("T12:00:00"))
        .section(QLatin1Char(' '), 0, 0);
}

CashReportTable::CashReportTable(const Json& report, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("cashReportTable"));
    auto* grid = new QGridLayout(this);
    // The amounts keep clear of the scroll bar that a long report brings.
    grid->setContentsMargins(0, 0, 20, 0);
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(6);
    grid->setColumnStretch(0, 1);
    int row = 0;
    const auto wide = [&](QWidget* widget) { grid->addWidget(widget, row++, 0, 1, 2); };
    for (const CashReportLine& line : cashReportLines(report)) {
        auto* label = new QLabel(line.label, this);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        switch (line.kind) {
        case Kind::Text:
            wide(label);
            break;
        case Kind::Section: {
            auto* divider = new QFrame(this);
            divider->setFrameShape(QFrame::HLine);
            wide(divider);
            QFont font = label->font();
            font.setBold(true);
            label->setFont(font);
            wide(label);
            break;
        }
        case Kind::Note: {
            QFont font = label->font();
            font.setPointSizeF(font.pointSizeF() * 0.85);
            label->setFont(font);
            wide(label);
            break;
        }
        case Kind::Row: {
            auto* value = new QLabel(line.value, this);
            value->setTextFormat(Qt::PlainText);
            value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grid->addWidget(label, row, 0);
            grid->addWidget(value, row++, 1);
            break;
        }
        }
    }
}

} // namespace norvan
