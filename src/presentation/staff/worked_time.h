#pragma once

#include "data/staff/time_event.h"

#include <QDate>
#include <QList>
#include <QString>

namespace norvan {

// The time one employee worked on one local day.
struct WorkedDay {
    QString employeeId;
    QDate day;
    qint64 seconds = 0;
    // A start ("in" or "resume") that day with no "pause" or "out" after it: it counts nothing.
    bool unclosed = false;

    bool operator==(const WorkedDay&) const = default;
};

// The days worked in a period, by employee id, then day. Each event counts as its latest correction
// (by recording time) gives it. Work runs from "in" or "resume" to the next "pause" or "out" and
// belongs to the day it started, so a shift past midnight stays on its first day. `after` holds the
// records that follow the period: they only end a span begun inside it. An end whose start lies
// before the period counts nothing here (that period counts it).
QList<WorkedDay> workedDays(const QList<TimeEvent>& records, const QList<TimeEvent>& after = {});

// "7:05": whole hours and minutes, the seconds left out.
QString workedHoursText(qint64 seconds);

} // namespace norvan
