/*
 * Turns instants into the business day they count for, with the cut-off read from the store's
 * settings.
 */
#include "data/store/business_date.h"

#include "data/store/pos_store.h"

namespace norvan {

int businessCutoffMinutes(PosStore& store) {
    bool ok = false;
    const int minutes = store.setting(QStringLiteral("businessCutoff")).toInt(&ok);
    return ok ? minutes : 360;
}

QString businessDate(const QDateTime& instant, int cutoffMinutes) {
    const QDateTime local = instant.toLocalTime();
    const QTime time = local.time();
    const int minuteOfDay = time.hour() * 60 + time.minute();
    // With a cut-off of 360, 05:59 is minute 359 and counts for the day before, while 06:00 is
    // minute 360 and stays.
    const QDate date = minuteOfDay < cutoffMinutes ? local.date().addDays(-1) : local.date();
    return dateKey(date);
}

QString dateKey(const QDate& date) {
    return QStringLiteral("%1-%2-%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

} // namespace norvan
