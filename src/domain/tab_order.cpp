/*
 * Derives an account's sums and counts from its lines on each call, so they follow any change to
 * those lines. Item counts take signed units and skip voided lines and modifiers, while unsent
 * skips only voided ones. markUnprinted needs the lines loaded first, since it matches jobs
 * against their ids, and it adds to the marks already there. The two column readers give none or
 * an empty list for a value that is not text.
 */
#include "domain/tab_order.h"

#include "domain/instant.h"
#include "domain/json_fields.h"

#include <QSet>
#include <algorithm>

namespace norvan {

namespace {

QString familyNameOf(const OrderLine& line) {
    const Json* family = jsonField(line.details, "familyName");
    return family ? jsonTextForm(*family) : QStringLiteral("Otros");
}

// A negative line counts against the others: a line of 3 units and a negative one of 1 count as 2.
qint64 signedUnits(const OrderLine& line) {
    return line.negative() ? -line.quantity : line.quantity;
}

bool countsAsItem(const OrderLine& line) {
    return !line.voided && !line.isModifier();
}

} // namespace

QString ticketPrintText(TicketPrint print) {
    switch (print) {
    case TicketPrint::failed:
        return QStringLiteral("Sin imprimir");
    case TicketPrint::uncertain:
        return QStringLiteral("Impresión incierta");
    case TicketPrint::noPrinter:
        break;
    }
    return QStringLiteral("Sin impresora");
}

QString billRequestedText(const TabOrder& order) {
    return order.preBillOutdated() ? QStringLiteral("Pre-cuenta desfasada") : QStringLiteral("Cuenta pedida");
}

qint64 TabOrder::total() const {
    qint64 sum = 0;
    for (const OrderLine& line : lines)
        sum += line.total();
    return sum;
}

qint64 TabOrder::unsent() const {
    qint64 sum = 0;
    for (const OrderLine& line : lines) {
        if (!line.voided)
            sum += line.quantity - line.sent;
    }
    return sum;
}

qint64 TabOrder::itemCount() const {
    qint64 sum = 0;
    for (const OrderLine& line : lines) {
        if (countsAsItem(line))
            sum += signedUnits(line);
    }
    return sum;
}

QList<FamilyCount> TabOrder::itemCountByFamily() const {
    QList<FamilyCount> counts;
    for (const OrderLine& line : lines) {
        if (!countsAsItem(line))
            continue;
        const QString family = familyNameOf(line);
        // The linear search over a list, rather than a map, keeps families in order of first
        // appearance.
        auto found = std::find_if(counts.begin(), counts.end(),
                                  [&](const FamilyCount& entry) { return entry.family == family; });
        if (found == counts.end())
            counts.append({family, signedUnits(line)});
        else
            found->count += signedUnits(line);
    }
    return counts;
}

// The lowest positive course among lines not voided: courses 2, 0 and 3 give 2. With no such
// course the answer is 1.
qint64 TabOrder::firstCourse() const {
    std::optional<qint64> first;
    for (const OrderLine& line : lines) {
        if (!line.voided && line.course > 0 && (!first || line.course < *first))
            first = line.course;
    }
    return first.value_or(1);
}

void TabOrder::markUnprinted(const QList<PrintJob>& jobs) {
    QSet<QString> ids;
    for (const OrderLine& line : lines)
        ids.insert(line.id);
    for (const PrintJob& job : jobs) {
        // The uncertain status is tested before needsAttention(), so such a job keeps its own mark
        // whatever that call answers.
        const TicketPrint print = job.status == QLatin1String("uncertain") ? TicketPrint::uncertain
                                  : job.needsAttention()                   ? TicketPrint::failed
                                                                           : TicketPrint::noPrinter;
        // TicketPrint runs from weightiest to lightest, so the smaller value wins: failed replaces
        // noPrinter, never the reverse.
        if (job.lines.isEmpty() && !job.notice.isEmpty() && job.orderId == id &&
            (!unprintedNotice || print < *unprintedNotice))
            unprintedNotice = print;
        for (const PrintJobLine& carried : job.lines) {
            // A job may carry lines of other accounts; these are passed over.
            if (!ids.contains(carried.lineId))
                continue;
            const auto marked = unprinted.constFind(carried.lineId);
            if (marked == unprinted.constEnd() || print < *marked)
                unprinted.insert(carried.lineId, print);
        }
    }
}

std::optional<QDateTime> TabOrder::localTimeFromColumn(const QVariant& value) {
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    const auto instant = parseInstant(value.toString());
    if (!instant)
        return std::nullopt;
    return localTimeOf(*instant);
}

QStringList TabOrder::notesFromColumn(const QVariant& value) {
    QStringList notes;
    if (value.typeId() != QMetaType::QString)
        return notes;
    const Json decoded = parseJson(value.toString());
    if (!decoded.is_array())
        return notes;
    for (const Json& note : decoded) {
        if (note.is_string())
            notes.append(QString::fromStdString(note.get<std::string>()));
    }
    return notes;
}

} // namespace norvan
