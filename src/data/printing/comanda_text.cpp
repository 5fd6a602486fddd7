// Preparation ticket text.
#include "data/printing/comanda_text.h"

#include "data/printing/print_job_operations.h"
#include "data/printing/print_job_operations_internal.h"
#include "data/settings/tpv_operations.h"
#include "data/settings/tpv_options.h"
#include "data/store/pos_store.h"
#include "domain/date_text.h"
#include "domain/json_fields.h"

#include <algorithm>

namespace norvan {

namespace {

// Shared by the ticket and the allergy notice, so the kitchen reads the same warning on both.
const QString kAccountAllergyLead = QStringLiteral("⚠ CLIENTE CON ALERGIA: ");

// One printed row of the ticket: one order line, or several identical ones merged.
struct Group {
    QString key;
    OrderLine line; // the last line added
    qint64 units = 0;
};

// Merging joins lines only when course, name, options, note and allergens all agree, so a unit
// with a different note or allergen keeps its own row. Without merging the line id keeps each line
// apart.
QString groupKey(const OrderLine& line, bool merge) {
    if (!merge)
        return line.id;
    return QString::number(line.course) + QLatin1Char('|') + line.name + QLatin1Char('|') +
           line.optionsText() + QLatin1Char('|') + line.note + QLatin1Char('|') +
           line.allergens().join(QLatin1Char(','));
}

// Groups keep the order in which their first line appears, which is the order they are printed in.
QList<Group> groupsOf(const QList<OrderLine>& lines, bool merge) {
    QList<Group> groups;
    for (const OrderLine& line : lines) {
        const QString key = groupKey(line, merge);
        auto found = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.key == key; });
        if (found == groups.end())
            found = groups.insert(groups.end(), Group{key, line, 0});
        found->line = line;
        // Counts only what has not been sent: a line of 3 with 1 already sent adds 2.
        found->units += line.quantity - line.sent;
    }
    return groups;
}

// Only a stored true turns a template flag on.
bool flag(const Json& layout, const char* key) {
    // The key is tested first because indexing a const Json object with an absent key is
    // undefined.
    return layout.is_object() && layout.contains(key) && layout[key] == true;
}

} // namespace

// Replaces line breaks and other control characters with spaces, so typed text such as a note
// cannot start a printed line of its own or pass control codes on.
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

// Stores what comandaKindOf reads back from the "paper" field. A ticket that marches no course
// keeps an explicit null.
Json comandaKindJson(const ComandaKind& kind) {
    Json stored = jsonObject(4);
    stored["march"] = kind.march ? Json(*kind.march) : Json(nullptr);
    stored["listsHeld"] = kind.listsHeld;
    stored["employee"] = kind.employee;
    stored["at"] = kind.at;
    return stored;
}

// Gives nullopt when there is no "paper" object. Inside it each field is read leniently: a march
// that is not an integer stays unset, and listsHeld is true only for a stored true.
std::optional<ComandaKind> comandaKindOf(const Json& origin) {
    const Json* stored = jsonField(origin, "paper");
    if (!stored || !stored->is_object())
        return std::nullopt;
    ComandaKind kind;
    if (const Json* march = jsonField(*stored, "march"); march && march->is_number_integer())
        kind.march = march->get<qint64>();
    kind.listsHeld = jsonField(*stored, "listsHeld") && (*stored)["listsHeld"] == true;
    kind.employee = jsonTextOrEmpty(*stored, "employee");
    kind.at = jsonTextOrEmpty(*stored, "at");
    return kind;
}

// The allergy goes before the notes. An account with neither gives an empty list, so callers can
// append the result without a check.
QStringList accountCautions(const TabOrder& account) {
    QStringList lines;
    if (!account.allergy.isEmpty())
        lines.append(kAccountAllergyLead + ticketLine(account.allergy));
    if (!account.notes.isEmpty())
        lines.append(QStringLiteral("NOTAS DE LA CUENTA: ") +
                     ticketLine(account.notes.join(QStringLiteral(" · "))));
    return lines;
}

// Builds the ticket from the top down: course call, account, guests, cautions, waiter, time and
// item count, then the groups with their details. The template switches guests, waiter, time,
// count and capitals, while allergy, options, allergens and notes are printed whenever present.
QString comandaText(PosStore& store, const TabOrder& account, const QString& destination,
                    const QList<OrderLine>& lines, const ComandaKind& kind) {
    const TpvOperations tpv(store);
    const Json layout = tpv.tpvTemplate(QStringLiteral("comanda"));
    const QList<Group> groups = groupsOf(lines, tpv.tpvBool(option::agruparCantidadesCocina));
    qint64 total = 0;
    // Sums units rather than rows, so the item count is the same whether or not lines are merged.
    for (const Group& group : groups)
        total += group.units;

    QString text;
    const auto put = [&text](const QString& line) { text += line + QLatin1Char('\n'); };
    if (kind.march)
        put(QStringLiteral("MARCHAR PASE ") + QString::number(*kind.march));
    put(ticketLine(account.label));
    // A bar account or a split-off part records no guests: "Comensales: 0" would tell the cook nothing.
    if (flag(layout, "showGuests") && account.guests > 0)
        put(QStringLiteral("Comensales: ") + QString::number(account.guests));
    for (const QString& caution : accountCautions(account))
        put(caution);
    if (flag(layout, "showWaiter") && !kind.employee.isEmpty())
        put(QStringLiteral("Empleado: ") + kind.employee);
    if (flag(layout, "showTime"))
        put(formatLocalDateTime(kind.at));
    if (flag(layout, "showItemCount"))
        put(destinationName(store, destination) + QStringLiteral(": ") + QString::number(total) +
            (total == 1 ? QStringLiteral(" artículo") : QStringLiteral(" artículos")));

    const bool headings = tpv.tpvBool(option::ordenarPorPases);
    const bool uppercase = flag(layout, "uppercase");
    std::optional<qint64> lastCourse;
    for (const Group& group : groups) {
        const OrderLine& line = group.line;
        // A heading is printed when the course changes from the previous group; nothing is sorted
        // here. Lines in courses 1, 1, 2 give two headings, but 1, 2, 1 would give three.
        // lastCourse starts empty, so even course 0 gets its heading first.
        if (headings && lastCourse != line.course) {
            put(line.course == 0 ? QStringLiteral("PASE 0 · BEBIDAS")
                                 : QStringLiteral("PASE ") + QString::number(line.course));
            lastCourse = line.course;
        }
        // Only the product name follows the uppercase flag; options and notes keep the case they
        // were typed in.
        put(QString::number(group.units) + QStringLiteral(" x ") +
            ticketLine(uppercase ? line.name.toUpper() : line.name));
        if (const QString options = line.optionsText(); !options.isEmpty())
            put(QStringLiteral("  OPCIONES: ") + ticketLine(options));
        if (const QStringList allergens = line.allergens(); !allergens.isEmpty())
            put(QStringLiteral("  ⚠ ALÉRGENOS: ") + allergens.join(QStringLiteral(", ")));
        if (!line.note.isEmpty())
            put(QStringLiteral("  NOTA: ") + ticketLine(line.note));
    }

    // Drops the last line break and any blank end, so the waiting block or the end of the paper
    // follows the last printed character directly.
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    text.truncate(end);
    return kind.listsHeld ? text + waitingBlock(account, destination, account.firstCourse()) : text;
}

// Shared by noticeText and allergyNotice. A modification leaves the switch and takes the final
// return, which also answers for a value outside the enum.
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

// Fixed identifiers, separate from the printed wording, so a heading can be reworded without
// changing them.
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

// An empty allergy means it was withdrawn, and the notice then names the removed one so the cook
// knows which warning no longer holds.
QString allergyNotice(const QString& accountLabel, const QString& allergy, const QString& removed) {
    return noticeHeading(NoticeKind::allergy, accountLabel) + QLatin1Char('\n') +
           (allergy.isEmpty() ? QStringLiteral("ALERGIA RETIRADA: ") + ticketLine(removed)
                              : kAccountAllergyLead + ticketLine(allergy));
}

// Each destination appears once, in order of first use, and one line may add several. Voided lines
// and lines with nothing sent are skipped, so a station that received nothing is not listed.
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

// Breaks after the title and puts the account on its own line, unlike the one-line heading
// noticeHeading gives a modification.
QString unitNoteHeading(const QString& accountLabel) {
    return QStringLiteral("MODIFICACIÓN\n") + ticketLine(accountLabel);
}

// Cautions are added for a modification only, so an allergy notice built here carries just its
// heading and the given rows.
QString noticeText(NoticeKind kind, const TabOrder& account, const QStringList& rows) {
    QStringList lines{noticeHeading(kind, account.label)};
    // A void or a cancellation asks for nothing to be made.
    if (kind == NoticeKind::modification)
        lines.append(accountCautions(account));
    lines.append(rows);
    return lines.join(QLatin1Char('\n'));
}

// The cautions come before the rows, so an allergy is read ahead of the change itself.
QString unitNoteText(const TabOrder& account, const QStringList& rows) {
    return (QStringList{unitNoteHeading(account.label)} + accountCautions(account) + rows)
        .join(QLatin1Char('\n'));
}

} // namespace norvan
