/*
 * Turns a day report held as JSON into the figures and the plain Spanish text of a cash closing.
 * cashReportText joins the blocks in print order, and each block reads its own fields from the
 * same unchanged report. Two ways of reading run side by side: required amounts throw
 * std::invalid_argument when absent or not an integer, while optional ones fall back to zero, a
 * default text or no line. dayCashFigures first reconciles the ways a closing may have been
 * stored; cashDrawerAmounts builds labelled amounts on it, and cashLines prints those.
 */
#include "domain/cash_report_text.h"

#include "domain/date_text.h"
#include "domain/json_fields.h"
#include "domain/labels.h"
#include "domain/money.h"
#include "domain/plural.h"

#include <algorithm>
#include <stdexcept>

namespace norvan {
namespace {

const QString lineBreak = QStringLiteral("\n");

// Accepts integers only, signed or unsigned; a float such as 12.0 is refused like a missing value.
// The key serves just to name the field in the error.
qint64 centsOf(const Json* value, const std::string& key) {
    if (!value || !value->is_number_integer())
        throw std::invalid_argument("day report '" + key + "' is not an amount");
    return value->get<qint64>();
}

qint64 requiredAmount(const Json& object, const char* key) {
    return centsOf(jsonField(object, key), key);
}

// Returns a reference into the report, not a copy. The loops below call items() straight on the
// result, and items() merely refers to the object, so a temporary copy could be gone before the
// first pass.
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

// A value of the wrong type also reads as 0, so use requiredAmount where a silent zero would
// mislead.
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

// Only a missing field gives the replacement text; one that is present but not an integer still
// throws.
QString amountOr(const Json& report, const char* key, const char* whenNull) {
    const Json* value = jsonField(report, key);
    return value ? money(centsOf(value, key)) : QString::fromUtf8(whenNull);
}

// Needs createdAt as a text and throws otherwise; date, cutoff and kind have fallbacks.
QString heading(const Json& report) {
    const Json* created = jsonField(report, "createdAt");
    if (!created || !created->is_string())
        throw std::invalid_argument("day report 'createdAt' is not a text");
    // The report holds a bare date, so midnight is added to make it an instant the formatter can
    // take, and the part before the first space is kept as the day.
    const QString day = formatLocalDateTime(textOr(report, "date", QString()) + QStringLiteral("T00:00:00"))
                            .section(QLatin1Char(' '), 0, 0);
    return QStringLiteral("Jornada del ") + day + QStringLiteral(" (corte ") +
           textOr(report, "cutoff", QStringLiteral("06:00")) + QStringLiteral(")") + lineBreak +
           textOr(report, "kind", QString()) + QStringLiteral(" · ") +
           formatLocalDateTime(jsonTextForm(*created)) + lineBreak + lineBreak;
}

// The drawer's block, apart from the sales: checked first, as every report carries its keys.
QString cashLines(const Json& report) {
    // Checks before composing, because cashDrawerAmounts leaves a missing amount empty instead of
    // failing and the loop below would print it as zero.
    for (const char* key :
         {"opening", "cashEntries", "cashWithdrawals", "expected", "previousShiftDifferences"})
        requiredAmount(report, key);
    // The declared fund is shown just when there was an adjustment, so it is required just then.
    if (integerOrZero(report, "openingAdjustment") != 0)
        requiredAmount(report, "openingDeclared");
    // A report without a count is accepted; once there is one, its difference must be there too.
    if (jsonField(report, "counted")) {
        requiredAmount(report, "counted");
        requiredAmount(report, "difference");
    }
    QString text = lineBreak;
    for (const CashReportAmount& amount : cashDrawerAmounts(report)) {
        // The checks above leave no amount empty here, so the zero is never what gets printed for
        // a missing field.
        text += amount.label + QStringLiteral(": ") + money(amount.cents.value_or(0)) + lineBreak;
        if (!amount.detail.isEmpty())
            text += QStringLiteral("  ") + amount.detail + lineBreak;
    }
    return text;
}

QString salesLines(const Json& report) {
    QString text;
    text += amountLine("Ventas brutas documentadas", requiredAmount(report, "grossSales"));
    text += amountLine("Devoluciones de ventas", requiredAmount(report, "refunds"));
    text += amountLine("Reintegros de anticipos", requiredAmount(report, "advanceRefunds"));
    text += amountLine("Ventas tras devoluciones", requiredAmount(report, "salesAfterRefunds"));
    text += amountLine("Base neta documentada", requiredAmount(report, "netBase"));
    text += amountLine("Impagos", requiredAmount(report, "writeOffs"));
    // Absence drops the line, but a key that is present must hold an integer or the report fails.
    if (report.contains("writeOffRecoveries"))
        text += amountLine("Impagos recuperados (no son nuevas ventas)",
                           requiredAmount(report, "writeOffRecoveries"));
    return text;
}

// Joins counts and averages, which may be missing, unlike the amounts of salesLines. A missing
// average is put into words, since a zero would read as a real average.
QString salesFigures(const Json& report) {
    return lineBreak + QStringLiteral("Documentos de venta: ") + plainOrZero(report, "documents") +
           QStringLiteral(" · Devolución: ") + plainOrZero(report, "refundDocuments") + lineBreak +
           QStringLiteral("Ticket medio por cuenta: ") + amountOr(report, "averageTicket", "Sin ventas") +
           lineBreak + QStringLiteral("Comensales: ") + plainOrZero(report, "guests") + lineBreak +
           QStringLiteral("Ticket medio por comensal: ") +
           perGuestAverage(report).value_or(QStringLiteral("No informado")) + lineBreak +
           amountLine("Invitaciones", integerOrZero(report, "invitations")) +
           amountLine("Descuentos", integerOrZero(report, "discounts"));
}

// An employee's name as the report's `employeeNames` has it, else the id itself.
QString employeeName(const Json& report, const QString& id) {
    const Json* names = jsonField(report, "employeeNames");
    const Json* name = names ? jsonField(*names, id.toStdString().c_str()) : nullptr;
    return name ? jsonTextForm(*name) : id;
}

// Gives an empty text when nobody else authorised the entry, so callers can append it without a
// check.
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
        // A malformed opening is passed over, and one with an unreadable time keeps its line with
        // dashes, so the rest of the list still prints.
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
    // The presence of this key decides the whole block: without it nothing is printed, not even
    // the uncertain or failed pulses.
    if (!report.contains("drawerNoSale"))
        return {};
    QString text;
    // Unconfirmed pulses get a line of their own ahead of the summary, and none when there are no
    // such pulses.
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
    // The key is both the method to label and the name given in the error if its amount is not an
    // integer.
    for (const auto& [method, amount] : requiredObject(report, "methods").items())
        text += paymentMethodLabel(QString::fromStdString(method)) + QStringLiteral(": ") +
                money(centsOf(&amount, method)) + lineBreak;
    return text;
}

QString taxLines(const Json& report) {
    QString text = lineBreak + QStringLiteral("IVA documentado:") + lineBreak;
    // The rate is printed as the key spells it. Net, tax and gross are read as stored, not worked
    // out from one another, and each is required.
    for (const auto& [rate, group] : requiredObject(report, "taxGroups").items())
        text += QString::fromStdString(rate) + QStringLiteral("% · Base ") +
                money(requiredAmount(group, "net")) + QStringLiteral(" · Cuota ") +
                money(requiredAmount(group, "vat")) + QStringLiteral(" · Total ") +
                money(requiredAmount(group, "gross")) + lineBreak;
    return text;
}

// The operations of one employee that another authorised; already counted in the lines above (cash
// moves in the entries and withdrawals).
QStringList authorisationLines(const Json& report, const QString& employee) {
    const Json* entries = jsonField(report, "authorisations");
    if (!entries || !entries->is_array())
        return {};
    QStringList lines;
    for (const Json& entry : *entries) {
        // Picks out one employee by exact id. An entry of another employee is skipped before its
        // amount is read, so a bad amount fails only when its own employee is listed.
        if (!entry.is_object() || textOr(entry, "employee", QString()) != employee)
            continue;
        const Json* amount = jsonField(entry, "amount");
        lines.append(cashKindLabel(textOr(entry, "kind", QString())) + QLatin1Char(' ') +
                     money(centsOf(amount, "amount")) + authorisedBySuffix(report, entry));
    }
    return lines;
}

QString employeeLines(const Json& report) {
    QString text =
        lineBreak + QStringLiteral("Operaciones por empleado (identificador trazable):") + lineBreak;
    for (const EmployeeOperations& employee : employeeOperations(report)) {
        text += employee.name + lineBreak;
        // Own counts are indented by two spaces and authorised operations by four, which sets the
        // latter apart as detail and not as further amounts to add.
        for (const CashReportAmount& count : employee.counts)
            text += QStringLiteral("  ") + count.label + QStringLiteral(": ") +
                    money(count.cents.value_or(0)) + lineBreak;
        for (const QString& authorised : employee.authorised)
            text += QStringLiteral("    ") + authorised + lineBreak;
    }
    return text;
}

QString carryLines(const Json& report) {
    // Prints nothing unless open accounts were carried over.
    if (!isExactlyTrue(report, "carryOpen"))
        return {};
    const Json* carried = jsonField(report, "carriedAccounts");
    // The number comes from carriedAccounts and the lines below from carriedDetails. A report with
    // three accounts and no details prints 3 and no lines.
    const qsizetype count = carried && carried->is_array() ? qsizetype(carried->size()) : 0;
    QString text = lineBreak + QStringLiteral("Cuentas traspasadas: ") + QString::number(count) + lineBreak;
    for (const CarriedAccount& account : carriedAccounts(report))
        text +=
            QStringLiteral("  ") + account.label + QStringLiteral(": ") + money(account.amount) + lineBreak;
    return text + QStringLiteral("Motivo: ") + textOr(report, "carryReason", QString()) + lineBreak;
}

} // namespace

// Brings the stored forms of a closing to one meaning: expected is the day's own reckoning,
// difference is the whole day's, and closingDifference is the part found at the last count.
// Callers should use these and not the raw fields.
DayCashFigures dayCashFigures(const Json& report) {
    DayCashFigures figures;
    figures.expected = integerOrZero(report, "expected");
    figures.handovers = integerOrZero(report, "previousShiftDifferences");
    const Json* counted = jsonField(report, "counted");
    // Without a count there is no difference to split, so just expected and handovers are filled
    // in.
    if (!counted || !counted->is_number_integer())
        return figures;
    figures.counted = counted->get<qint64>();
    const qint64 stored = integerOrZero(report, "difference");
    // A stored closingDifference settles the question: difference is then the whole day's and both
    // are taken as they are.
    if (const Json* closing = jsonField(report, "closingDifference");
        closing && closing->is_number_integer()) {
        figures.difference = stored;
        figures.closingDifference = closing->get<qint64>();
        return figures;
    }
    const Json* methods = jsonField(report, "methods");
    const qint64 cashTaken = methods ? integerOrZero(*methods, "cash") : 0;
    // Opening 10000, cash taken 50000, no entries and withdrawals of 5000 give 55000. Entries and
    // withdrawals are used whole here, including any opening adjustment, because the opening is
    // the amount before it.
    const qint64 ownFigures = subtractCents(
        addCents(addCents(integerOrZero(report, "opening"), cashTaken), integerOrZero(report, "cashEntries")),
        integerOrZero(report, "cashWithdrawals"));
    // With handovers of -200, a stored expected of 54800 equals 55000 - 200, which shows that the
    // handover differences were already folded in. With zero handovers both forms are equal and
    // the other branch serves.
    if (figures.handovers != 0 && figures.expected == addCents(ownFigures, figures.handovers)) {
        // Stored with the closing count's reference as `expected`.
        figures.expected = ownFigures;
        // Continuing with 54700 counted, the stored -100 is just the closing's part; adding -200
        // gives the day's -300, which is 54700 less the restored 55000.
        figures.difference = addCents(stored, figures.handovers);
        figures.closingDifference = stored;
    } else {
        figures.difference = stored;
        // Here the stored difference is already the day's: -300 less handovers of -200 leaves -100
        // for the closing.
        figures.closingDifference = subtractCents(stored, figures.handovers);
    }
    return figures;
}

// Lists the drawer's amounts in reading order. A field that is missing or not an integer gives an
// empty amount, not zero, so a caller can tell the two apart.
QList<CashReportAmount> cashDrawerAmounts(const Json& report) {
    const auto amountOf = [&report](const char* key) -> std::optional<qint64> {
        const Json* value = jsonField(report, key);
        return value && value->is_number_integer() ? std::optional<qint64>(value->get<qint64>())
                                                   : std::nullopt;
    };
    // Takes a part out of an amount and keeps an empty amount empty.
    const auto less = [](std::optional<qint64> amount, qint64 part) {
        return amount ? std::optional<qint64>(subtractCents(*amount, part)) : std::nullopt;
    };
    const DayCashFigures figures = dayCashFigures(report);
    const qint64 adjustment = integerOrZero(report, "openingAdjustment");
    QList<CashReportAmount> amounts;
    if (adjustment != 0) {
        // The adjustment is a cash move of the day's first shift: named here, not among the
        // entries or withdrawals.
        amounts.append({QStringLiteral("Efectivo trasladado del último recuento"), amountOf("opening")});
        amounts.append({QStringLiteral("Ajuste de apertura"), adjustment});
        amounts.append({QStringLiteral("Fondo declarado al abrir"), amountOf("openingDeclared")});
    } else {
        amounts.append({QStringLiteral("Fondo inicial de jornada"), amountOf("opening")});
    }
    const Json* methods = jsonField(report, "methods");
    const Json* cash = methods ? jsonField(*methods, "cash") : nullptr;
    // A missing cash method counts as zero, since a day may have had no cash payments.
    amounts.append({QStringLiteral("Cobros netos en efectivo"),
                    cash && cash->is_number_integer() ? cash->get<qint64>() : 0});
    // A positive adjustment is taken out of the entries and a negative one out of the withdrawals,
    // as it has its own line. With -1500 the entries stay as they are and withdrawals of 4000 show
    // as 2500. Leaving this out would show the same money twice.
    amounts.append(
        {QStringLiteral("Entradas"), less(amountOf("cashEntries"), std::max<qint64>(adjustment, 0))});
    amounts.append({QStringLiteral("Retiradas"),
                    less(amountOf("cashWithdrawals"), std::max<qint64>(subtractCents(0, adjustment), 0))});
    // Shows the reconciled figure, which may differ from the stored field whose presence is tested
    // here.
    amounts.append({QStringLiteral("Efectivo esperado de jornada"),
                    jsonField(report, "expected") ? std::optional<qint64>(figures.expected) : std::nullopt});
    // Before a count, the handover differences are the only ones known, so they get their own line
    // and the list ends.
    if (!figures.counted) {
        amounts.append({QStringLiteral("Descuadre en relevos"), amountOf("previousShiftDifferences")});
        return amounts;
    }
    amounts.append({QStringLiteral("Contado"), figures.counted});
    CashReportAmount day{QStringLiteral("Descuadre de la jornada"), figures.difference};
    // Splits the difference only when handovers contributed; otherwise the closing's part would
    // just repeat the total.
    if (figures.handovers != 0)
        day.detail = QStringLiteral("en relevos ") + money(figures.handovers) +
                     QStringLiteral(" · en el cierre ") + money(figures.closingDifference.value_or(0));
    amounts.append(day);
    return amounts;
}

// Returns nothing when the average is missing or not an integer, leaving the caller to choose the
// wording.
std::optional<QString> perGuestAverage(const Json& report) {
    const Json* average = jsonField(report, "averagePerGuest");
    if (!average || !average->is_number_integer())
        return std::nullopt;
    return money(average->get<qint64>()) + QStringLiteral(" · ") +
           countLabel(integerOrZero(report, "guests"), u"comensal", u"comensales");
}

// Works in two passes: first those with counts of their own, then those who appear only in
// authorisations. Throws if byEmployee or one of its entries is not a map, or if an amount is not
// an integer.
QList<EmployeeOperations> employeeOperations(const Json& report) {
    QList<EmployeeOperations> employees;
    const Json& byEmployee = requiredObject(report, "byEmployee");
    for (const auto& [employee, kinds] : byEmployee.items()) {
        const QString id = QString::fromStdString(employee);
        if (!kinds.is_object())
            throw std::invalid_argument("day report 'byEmployee' holds an entry that is not a map");
        EmployeeOperations operations{employeeName(report, id), {}, authorisationLines(report, id)};
        for (const auto& [kind, amount] : kinds.items())
            operations.counts.append({cashKindLabel(QString::fromStdString(kind)), centsOf(&amount, kind)});
        employees.append(operations);
    }
    // Whoever only moved cash under another's authorisation has no counts of their own above.
    QStringList named;
    if (const Json* entries = jsonField(report, "authorisations"); entries && entries->is_array()) {
        for (const Json& entry : *entries) {
            const QString id = entry.is_object() ? textOr(entry, "employee", QString()) : QString();
            // authorisationLines collects a person's entries in one go, so each id may be added
            // only once; a second entry of the same id, or an id from the first pass, would repeat
            // the lines. Entries without an id are skipped.
            if (id.isEmpty() || named.contains(id) || byEmployee.contains(id.toStdString()))
                continue;
            named.append(id);
            employees.append({employeeName(report, id), {}, authorisationLines(report, id)});
        }
    }
    return employees;
}

// Reads leniently: no list gives no accounts, an entry that is not a map is skipped, and a missing
// label or amount becomes an empty text or zero.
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

// Blocks that need a blank line before them bring it themselves, so an optional block that returns
// nothing leaves no gap behind. A missing required field throws and no partial text is returned.
QString cashReportText(const Json& report) {
    return heading(report) + salesLines(report) + cashLines(report) + salesFigures(report) +
           drawerLines(report) + methodLines(report) + taxLines(report) + employeeLines(report) +
           carryLines(report) + lineBreak +
           textOr(report, "legend", QStringLiteral("PRUEBAS · SIN VALIDEZ FISCAL")) + lineBreak;
}

} // namespace norvan
