#include "domain/cash_report_text.h"

#include "domain/date_text.h"
#include "domain/json_fields.h"
#include "domain/labels.h"
#include "domain/money.h"
#include "domain/plural.h"

#include <stdexcept>

namespace norvan {
namespace {

const QString lineBreak = QStringLiteral("\n");

qint64 centsOf(const Json* value, const std::string& key) {
    if (!value || !value->is_number_integer())
        throw std::invalid_argument("day report '" + key + "' is not an amount");
    return value->get<qint64>();
}

qint64 requiredAmount(const Json& object, const char* key) {
    return centsOf(jsonField(object, key), key);
}

const Json& requiredObject(const Json& report, const char* key) {
    const Json* value = jsonField(report, key);
    if (!value || !value->is_object())
        throw std::invalid_argument(std::string("day report '") + key + "' is not a map");
    return *value;
}

// Counts and amounts that older reports may lack read as 0.
QString plainOrZero(const Json& report, const char* key) {
    const Json* value = jsonField(report, key);
    return value ? jsonTextForm(*value) : QStringLiteral("0");
}

qint64 integerOrZero(const Json& report, const char* key) {
    const Json* value = jsonField(report, key);
    return value && value->is_number_integer() ? value->get<qint64>() : 0;
}

QString textOr(const Json& report, const char* key, const QString& fallback) {
    const Json* value = jsonField(report, key);
    return value ? jsonTextForm(*value) : fallback;
}

QString amountLine(const char* label, qint64 cents) {
    return QString::fromUtf8(label) + QStringLiteral(": ") + money(cents) + lineBreak;
}

QString amountOr(const Json& report, const char* key, const char* whenNull) {
    const Json* value = jsonField(report, key);
    return value ? money(centsOf(value, key)) : QString::fromUtf8(whenNull);
}

QString heading(const Json& report) {
    const Json* created = jsonField(report, "createdAt");
    if (!created || !created->is_string())
        throw std::invalid_argument("day report 'createdAt' is not a text");
    const QString day = formatLocalDateTime(textOr(report, "date", QString()) + QStringLiteral("T00:00:00"))
                            .section(QLatin1Char(' '), 0, 0);
    return QStringLiteral("Jornada del ") + day + QStringLiteral(" (corte ") +
           textOr(report, "cutoff", QStringLiteral("06:00")) + QStringLiteral(")") + lineBreak +
           textOr(report, "kind", QString()) + QStringLiteral(" · ") +
           formatLocalDateTime(jsonTextForm(*created)) + lineBreak + lineBreak;
}

QString cashLines(const Json& report) {
    const qint64 adjustment = integerOrZero(report, "openingAdjustment");
    QString text;
    text += amountLine("Ventas brutas documentadas", requiredAmount(report, "grossSales"));
    text += amountLine("Devoluciones de ventas", requiredAmount(report, "refunds"));
    text += amountLine("Reintegros de anticipos", requiredAmount(report, "advanceRefunds"));
    text += amountLine("Ventas tras devoluciones", requiredAmount(report, "salesAfterRefunds"));
    text += amountLine("Base neta documentada", requiredAmount(report, "netBase"));
    text += amountLine("Impagos", requiredAmount(report, "writeOffs"));
    text +=
        amountLine(adjustment != 0 ? "Efectivo trasladado del último recuento" : "Fondo inicial de jornada",
                   requiredAmount(report, "opening"));
    // Beside the opening it corrects, as the screen shows it.
    if (adjustment != 0) {
        text += amountLine("Fondo declarado al abrir", requiredAmount(report, "openingDeclared"));
        text += QStringLiteral("Ajuste de apertura: ") + money(adjustment) +
                QStringLiteral(" (incluido en entradas o retiradas)") + lineBreak;
    }
    text += amountLine("Entradas", requiredAmount(report, "cashEntries"));
    text += amountLine("Retiradas", requiredAmount(report, "cashWithdrawals"));
    text += amountLine("Efectivo esperado de jornada", requiredAmount(report, "expected"));
    for (const CashReportField& field : cashSettlementFields(report))
        text += amountLine(field.label, requiredAmount(report, field.key));
    if (report.contains("writeOffRecoveries"))
        text += amountLine("Impagos recuperados (no son nuevas ventas)",
                           requiredAmount(report, "writeOffRecoveries"));
    return text;
}

QString salesFigures(const Json& report) {
    return lineBreak + QStringLiteral("Documentos de venta: ") + plainOrZero(report, "documents") +
           QStringLiteral(" · Devolución: ") + plainOrZero(report, "refundDocuments") + lineBreak +
           QStringLiteral("Ticket medio por cuenta: ") + amountOr(report, "averageTicket", "Sin ventas") +
           lineBreak + QStringLiteral("Comensales: ") + plainOrZero(report, "guests") + lineBreak +
           QStringLiteral("Ticket medio por comensal: ") +
           amountOr(report, "averagePerGuest", "No informado") + lineBreak +
           amountLine("Invitaciones", integerOrZero(report, "invitations")) +
           amountLine("Descuentos", integerOrZero(report, "discounts"));
}

// An employee's name as the report's `employeeNames` has it, else the id itself.
QString employeeName(const Json& report, const QString& id) {
    const Json* names = jsonField(report, "employeeNames");
    const Json* name = names ? jsonField(*names, id.toStdString().c_str()) : nullptr;
    return name ? jsonTextForm(*name) : id;
}

QString authorisedBySuffix(const Json& report, const Json& entry) {
    const Json* supervisor = jsonField(entry, "authorisedBy");
    return supervisor ? QStringLiteral(" · autorizado por ") + employeeName(report, jsonTextForm(*supervisor))
                      : QString();
}

// One line per opening without a sale: when, who asked and who authorised it.
QString drawerOpeningLines(const Json& report) {
    const Json* openings = jsonField(report, "drawerOpenings");
    if (!openings || !openings->is_array())
        return {};
    QString text;
    for (const Json& opening : *openings) {
        if (!opening.is_object())
            continue;
        const auto at = parseLocalDateTime(textOr(opening, "at", QString()));
        text += QStringLiteral("  ") +
                (at ? at->toString(QStringLiteral("HH:mm")) : QStringLiteral("--:--")) +
                QStringLiteral(" · ") + employeeName(report, textOr(opening, "employee", QString())) +
                authorisedBySuffix(report, opening) + lineBreak;
    }
    return text;
}

QString drawerLines(const Json& report) {
    if (!report.contains("drawerNoSale"))
        return {};
    QString text;
    if (const qint64 uncertain = integerOrZero(report, "drawerUncertain"); uncertain > 0)
        text += QStringLiteral("Cajón: ") + countLabel(uncertain, u"pulso", u"pulsos") +
                QStringLiteral(" sin confirmar") + lineBreak;
    text += QStringLiteral("Cajón: ") +
            countLabel(integerOrZero(report, "drawerNoSale"), u"apertura sin venta", u"aperturas sin venta") +
            QStringLiteral(" · ") +
            countLabel(integerOrZero(report, "drawerPulses"), u"pulso enviado", u"pulsos enviados");
    if (const qint64 failed = integerOrZero(report, "drawerFailed"); failed >= 1)
        text += QStringLiteral(" · ") + countLabel(failed, u"fallido", u"fallidos");
    return text + lineBreak + drawerOpeningLines(report) +
           QStringLiteral("(Pulso enviado no confirma que el cajón se abriera.)") + lineBreak;
}

QString methodLines(const Json& report) {
    QString text = lineBreak +
                   QStringLiteral("Cobros netos (pueden incluir anticipos de cuentas abiertas):") + lineBreak;
    for (const auto& [method, amount] : requiredObject(report, "methods").items())
        text += paymentMethodLabel(QString::fromStdString(method)) + QStringLiteral(": ") +
                money(centsOf(&amount, method)) + lineBreak;
    return text;
}

QString taxLines(const Json& report) {
    QString text = lineBreak + QStringLiteral("IVA documentado:") + lineBreak;
    for (const auto& [rate, group] : requiredObject(report, "taxGroups").items())
        text += QString::fromStdString(rate) + QStringLiteral("% · Base ") +
                money(requiredAmount(group, "net")) + QStringLiteral(" · Cuota ") +
                money(requiredAmount(group, "vat")) + QStringLiteral(" · Total ") +
                money(requiredAmount(group, "gross")) + lineBreak;
    return text;
}

// The operations of one employee that another authorised; already counted in the lines above (cash
// moves in the entries and withdrawals).
QString authorisationLines(const Json& report, const QString& employee) {
    const Json* entries = jsonField(report, "authorisations");
    if (!entries || !entries->is_array())
        return {};
    QString text;
    for (const Json& entry : *entries) {
        if (!entry.is_object() || textOr(entry, "employee", QString()) != employee)
            continue;
        const Json* amount = jsonField(entry, "amount");
        text += QStringLiteral("    ") + cashKindLabel(textOr(entry, "kind", QString())) + QLatin1Char(' ') +
                money(centsOf(amount, "amount")) + authorisedBySuffix(report, entry) + lineBreak;
    }
    return text;
}

QString employeeLines(const Json& report) {
    QString text =
        lineBreak + QStringLiteral("Operaciones por empleado (identificador trazable):") + lineBreak;
    const Json& byEmployee = requiredObject(report, "byEmployee");
    for (const auto& [employee, kinds] : byEmployee.items()) {
        const QString id = QString::fromStdString(employee);
        text += employeeName(report, id) + lineBreak;
        if (!kinds.is_object())
            throw std::invalid_argument("day report 'byEmployee' holds an entry that is not a map");
        for (const auto& [kind, amount] : kinds.items())
            text += QStringLiteral("  ") + cashKindLabel(QString::fromStdString(kind)) +
                    QStringLiteral(": ") + money(centsOf(&amount, kind)) + lineBreak;
        text += authorisationLines(report, id);
    }
    // Whoever only moved cash under another's authorisation has no counts of their own above.
    QStringList named;
    if (const Json* entries = jsonField(report, "authorisations"); entries && entries->is_array()) {
        for (const Json& entry : *entries) {
            const QString id = entry.is_object() ? textOr(entry, "employee", QString()) : QString();
            if (id.isEmpty() || named.contains(id) || byEmployee.contains(id.toStdString()))
                continue;
            named.append(id);
            text += employeeName(report, id) + lineBreak + authorisationLines(report, id);
        }
    }
    return text;
}

QString carryLines(const Json& report) {
    if (!isExactlyTrue(report, "carryOpen"))
        return {};
    const Json* carried = jsonField(report, "carriedAccounts");
    const qsizetype count = carried && carried->is_array() ? qsizetype(carried->size()) : 0;
    QString text = lineBreak + QStringLiteral("Cuentas traspasadas: ") + QString::number(count) + lineBreak;
    for (const CarriedAccount& account : carriedAccounts(report))
        text +=
            QStringLiteral("  ") + account.label + QStringLiteral(": ") + money(account.amount) + lineBreak;
    return text + QStringLiteral("Motivo: ") + textOr(report, "carryReason", QString()) + lineBreak;
}

} // namespace

QList<CashReportField> cashSettlementFields(const Json& report) {
    QList<CashReportField> fields{{"Descuadres previos de turno", "previousShiftDifferences"}};
    if (jsonField(report, "counted"))
        fields.append({{"Contado", "counted"}, {"Descuadre", "difference"}});
    return fields;
}

QList<CarriedAccount> carriedAccounts(const Json& report) {
    QList<CarriedAccount> accounts;
    const Json* named = jsonField(report, "carriedDetails");
    if (!named || !named->is_array())
        return accounts;
    for (const Json& entry : *named) {
        if (!entry.is_object())
            continue;
        const Json* amount = jsonField(entry, "amount");
        accounts.append({textOr(entry, "label", QString()),
                         amount && amount->is_number_integer() ? amount->get<qint64>() : 0});
    }
    return accounts;
}

QString cashReportText(const Json& report) {
    return heading(report) + cashLines(report) + salesFigures(report) + drawerLines(report) +
           methodLines(report) + taxLines(report) + employeeLines(report) + carryLines(report) + lineBreak +
           textOr(report, "legend", QStringLiteral("PRUEBAS · SIN VALIDEZ FISCAL")) + lineBreak;
}

} // namespace norvan
