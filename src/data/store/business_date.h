#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

namespace norvan {

class PosStore;

// The business date key ("2026-03-29") of an instant: its local calendar date, one day earlier
// when the local time of day is before the cut-off (minutes after midnight). Working on the
// calendar keeps a daylight-saving change from moving a sale to another day.
QString businessDate(const QDateTime& instant, int cutoffMinutes);

// The `businessCutoff` setting in minutes after local midnight; absent or not a whole number: 360.
int businessCutoffMinutes(PosStore& store);

// A calendar date as a key, without any cut-off.
QString dateKey(const QDate& date);

} // namespace norvan
