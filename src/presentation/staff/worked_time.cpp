/*
 * Turns clock events into seconds worked per employee and day. Corrections are first reduced to
 * one valid record per event, the events are then sorted by time for each employee, and a walk
 * over them pairs each start with the next end. Time counts on the day the stretch began, even
 * when it ends after midnight or in the records after the period.
 */
#include "presentation/staff/worked_time.h"

#include "domain/date_text.h"

#include <QHash>
#include <algorithm>
#include <map>

namespace norvan {
namespace {

struct Effective {
    TimeEvent event;
    qsizetype order = 0; // place in the lists read, which breaks a tie of recording times
    bool inside = false; // from the period, not from the records after it
};

// Any other kind, even an unknown one, is treated as an end.
bool starts(const QString& kind) {
    return kind == QLatin1String("in") || kind == QLatin1String("resume");
}

} // namespace

QList<WorkedDay> workedDays(const QList<TimeEvent>& records, const QList<TimeEvent>& after) {
    // The latest record of each event's chain stands for it.
    QHash<QString, Effective> chains;
    qsizetype order = 0;
    const auto take = [&](const QList<TimeEvent>& list, bool inside) {
        for (const TimeEvent& record : list) {
            const QString chain = record.originalId.value_or(record.id);
            const auto found = chains.constFind(chain);
            // On equal recording times the record read later wins. If the winner comes from the
            // later list, the event no longer counts as inside the period.
            if (found == chains.cend() || found->event.at <= record.at)
                chains.insert(chain, Effective{record, order, inside});
            ++order;
        }
    };
    take(records, true);
    take(after, false);
    QHash<QString, QList<Effective>> lines;
    for (const Effective& effective : std::as_const(chains))
        lines[effective.event.employeeId].append(effective);

    // Ordered by employee and date, which gives the result its order. Its elements also stay in
    // place as days are added, so the pointer to the open day remains valid.
    std::map<std::pair<QString, QDate>, WorkedDay> days;
    for (auto line = lines.begin(); line != lines.end(); ++line) {
        QList<Effective>& events = line.value();
        std::sort(events.begin(), events.end(), [](const Effective& a, const Effective& b) {
            return a.event.effectiveAt != b.event.effectiveAt ? a.event.effectiveAt < b.event.effectiveAt
                                                              : a.order < b.order;
        });
        std::optional<QDateTime> start;
        WorkedDay* open = nullptr;
        const auto dayOf = [&](const QDateTime& moment) -> WorkedDay& {
            WorkedDay& day = days[{line.key(), moment.date()}];
            day.employeeId = line.key();
            day.day = moment.date();
            return day;
        };
        for (const Effective& effective : std::as_const(events)) {
            const std::optional<QDateTime> moment = parseLocalDateTime(effective.event.effectiveAt);
            if (!moment)
                continue;
            if (starts(effective.event.kind)) {
                // Two starts in a row leave the first without an end: it adds no time and its day
                // is marked.
                if (open)
                    open->unclosed = true;
                open = nullptr;
                start.reset();
                // A start after the period opens nothing, as its hours belong to the next month.
                if (effective.inside) {
                    start = moment;
                    open = &dayOf(*moment);
                }
            } else if (open) {
                // In at 22:00 on the 31st and out at 02:00 adds 14400 seconds to the 31st. An end
                // with nothing open, such as an exit during a pause, is passed over.
                open->seconds += start->secsTo(*moment);
                open = nullptr;
                start.reset();
            }
        }
        if (open)
            open->unclosed = true;
    }
    QList<WorkedDay> result;
    for (const auto& [key, day] : days)
        result.append(day);
    return result;
}

QString workedHoursText(qint64 seconds) {
    // Drops unfinished minutes and lets hours pass 24: 59399 seconds give 16:29, and 360300 give
    // 100:05.
    const qint64 minutes = seconds / 60;
    return QStringLiteral("%1:%2").arg(minutes / 60).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

} // namespace norvan
