// Preparation ticket text.
#include "data/sale/comanda_text.h"

#include "data/printing/print_job_operations.h"
#include "data/settings/tpv_operations.h"
#include "data/settings/tpv_options.h"
#include "data/store/pos_store.h"
#include "domain/date_text.h"

#include <algorithm>

namespace norvan {

namespace {

const QString kAccountAllergyLead = QStringLiteral("⚠ CLIENTE CON ALERGIA: ");

struct Group {
    QString key;
    OrderLine line; // the last line added
    qint64 units = 0;
};

QString groupKey(const OrderLine& line, bool merge) {
    if (!merge)
        return line.id;
    return QString::number(line.course) + QLatin1Char('|') + line.name + QLatin1Char('|') +
           line.optionsText() + QLatin1Char('|') + line.note + QLatin1Char('|') +
           line.allergens().join(QLatin1Char(','));
}

QList<Group> groupsOf(const QList<OrderLine>& lines, bool merge) {
    QList<Group> groups;
    for (const OrderLine& line : lines) {
        const QString key = groupKey(line, merge);
        auto found = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.key == key; });
        if (found == groups.end())
            found = groups.insert(groups.end(), Group{key, line, 0});
        found->line = line;
        found->units += line.quantity - line.sent;
    }
    return groups;
}

// Only a stored true turns a template flag on.
bool flag(const Json& layout, const char* key) {
    return layout.is_object() && layout.contains(key) && layout[key] == true;
}

} // namespace

QString ticketLine(const QString& text) {
    QString line = text;
    for (QChar& c : line) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line ||
            category == QChar::Separator_Paragraph)
            c = QLatin1Char(' ');
    }
    return line;
}

QString comandaText(PosStore& store, const TabOrder& account, const QString& destination,
                    const QList<OrderLine>& lines, std::optional<qint64> marchCourse, const QString& suffix,
                    const QString& at) {
    const TpvOperations tpv(store);
    const Json layout = tpv.tpvTemplate(QStringLiteral("comanda"));
    const QList<Group> groups = groupsOf(lines, tpv.tpvBool(option::agruparCantidadesCocina));
    qint64 total = 0;
    for (const Group& group : groups)
        total += group.units;

    QString text;
    const auto put = [&text](const QString& line) { text += line + QLatin1Char('\n'); };
    if (marchCourse)
        put(QStringLiteral("MARCHAR PASE ") + QString::number(*marchCourse));
    put(ticketLine(account.label));
    // A bar account or a split-off part records no guests: "Comensales: 0" would tell the cook nothing.
    if (flag(layout, "showGuests") && account.guests > 0)
        put(QStringLiteral("Comensales: ") + QString::number(account.guests));
    if (!account.allergy.isEmpty())
        put(kAccountAllergyLead + ticketLine(account.allergy));
    if (!account.notes.isEmpty())
        put(QStringLiteral("NOTAS DE LA CUENTA: ") + ticketLine(account.notes.join(QStringLiteral(" · "))));
    if (flag(layout, "showWaiter") && store.session().actor)
        put(QStringLiteral("Empleado: ") + store.session().actor->shortName());
    if (flag(layout, "showTime"))
        put(formatLocalDateTime(at));
    if (flag(layout, "showItemCount"))
        put(destinationLabel(destination) + QStringLiteral(": ") + QString::number(total) +
            (total == 1 ? QStringLiteral(" artículo") : QStringLiteral(" artículos")));

    const bool headings = tpv.tpvBool(option::ordenarPorPases);
    const bool uppercase = flag(layout, "uppercase");
    std::optional<qint64> lastCourse;
    for (const Group& group : groups) {
        const OrderLine& line = group.line;
        if (headings && lastCourse != line.course) {
            put(line.course == 0 ? QStringLiteral("PASE 0 · BEBIDAS")
                                 : QStringLiteral("PASE ") + QString::number(line.course));
            lastCourse = line.course;
        }
        put(QString::number(group.units) + QStringLiteral(" x ") +
            ticketLine(uppercase ? line.name.toUpper() : line.name));
        if (const QString options = line.optionsText(); !options.isEmpty())
            put(QStringLiteral("  OPCIONES: ") + ticketLine(options));
        if (const QStringList allergens = line.allergens(); !allergens.isEmpty())
            put(QStringLiteral("  ⚠ ALÉRGENOS: ") + allergens.join(QStringLiteral(", ")));
        if (!line.note.isEmpty())
            put(QStringLiteral("  NOTA: ") + ticketLine(line.note));
    }

    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    text.truncate(end);
    return text + suffix;
}

QString noticeHeading(NoticeKind kind, const QString& accountLabel) {
    switch (kind) {
    case NoticeKind::voidedUnits:
        return QStringLiteral("ANULACIÓN · ") + ticketLine(accountLabel);
    case NoticeKind::cancelledAccount:
        return QStringLiteral("CANCELADA · ") + ticketLine(accountLabel);
    case NoticeKind::allergy:
        // Too long for one line in the notice's large print: the account goes under it.
        return QStringLiteral("MODIFICACIÓN DE ALERGIA\n") + ticketLine(accountLabel);
    case NoticeKind::modification:
        break;
    }
    return QStringLiteral("MODIFICACIÓN · ") + ticketLine(accountLabel);
}

QString noticeKey(NoticeKind kind) {
    switch (kind) {
    case NoticeKind::voidedUnits:
        return QStringLiteral("voidedUnits");
    case NoticeKind::cancelledAccount:
        return QStringLiteral("cancelledAccount");
    case NoticeKind::allergy:
        return QStringLiteral("allergy");
    case NoticeKind::modification:
        break;
    }
    return QStringLiteral("modification");
}

QString allergyNotice(const QString& accountLabel, const QString& allergy, const QString& removed) {
    return noticeHeading(NoticeKind::allergy, accountLabel) + QLatin1Char('\n') +
           (allergy.isEmpty() ? QStringLiteral("ALERGIA RETIRADA: ") + ticketLine(removed)
                              : kAccountAllergyLead + ticketLine(allergy));
}

QStringList sentDestinations(const TabOrder& account) {
    QStringList destinations;
    for (const OrderLine& line : account.lines) {
        if (line.voided || line.kitchenSent() == 0)
            continue;
        for (const QString& destination : line.destinations()) {
            if (!destinations.contains(destination))
                destinations.append(destination);
        }
    }
    return destinations;
}

QString unitNoteHeading(const QString& accountLabel) {
    return QStringLiteral("MODIFICACIÓN\n") + ticketLine(accountLabel);
}

} // namespace norvan
