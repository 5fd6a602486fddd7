/*
 * Runs workedDays over a table of clock records and compares the resulting WorkedDay lines with
 * the expected ones, then checks how a number of seconds is written as hours. The two helpers keep
 * the table short: event builds a record from a brief instant, day builds an expected line from
 * whole minutes. Each case passes two lists, the records being counted and those that follow them,
 * because a shift begun in the first may end in the second.
 */
#include "presentation/staff/worked_time.h"

#include <gtest/gtest.h>

using namespace norvan;

namespace {

// One record of employee "a" (or `employee`): kind, effective and recorded UTC instants of December
// 2024 written "dd hh:mm", and the original it corrects.
TimeEvent event(const char* id, const char* kind, const char* effective, const char* original = nullptr,
                const char* employee = "a") {
    // Turns "02 08:00" into "2024-12-02T08:00:00.000Z". The text needs exactly one space, since
    // replace changes each one it finds.
    const auto instant = [](const char* text) {
        return QStringLiteral("2024-12-%1:00.000Z").arg(QString::fromLatin1(text).replace(' ', 'T'));
    };
    TimeEvent record;
    record.id = QString::fromLatin1(id);
    record.employeeId = QString::fromLatin1(employee);
    record.kind = QString::fromLatin1(kind);
    if (original)
        record.originalId = QString::fromLatin1(original);
    record.effectiveAt = instant(effective);
    // Recorded in the order of the ids, a correction after its original.
    record.at = QStringLiteral("2024-12-31T00:00:%1.000Z").arg(record.id.right(2).rightJustified(2, '0'));
    return record;
}

// The line holds seconds, so the 7 * 60 + 45 minutes of the first case are expected as 27900.
WorkedDay day(int date, qint64 minutes, bool unclosed = false, const char* employee = "a") {
    return WorkedDay{QString::fromLatin1(employee), QDate(2024, 12, date), minutes * 60, unclosed};
}

} // namespace

// Times are UTC; the days are Madrid's (UTC+1 in December).
TEST(WorkedTimeTest, SpansFromStartToPauseOrOutCountOnTheDayTheyBegin) {
    // In the correction case record 04 was made after 03, so the start is 07:30 and not 07:00,
    // which leaves 90 minutes up to 09:00. In the last-shift case 21:00 to 23:30 UTC is 22:00 to
    // 00:30 in Madrid: the end falls in January, yet the 150 minutes stay on the 31st.
    const struct {
        const char* name;
        QList<TimeEvent> records;
        QList<TimeEvent> after;
        QList<WorkedDay> expected;
    } cases[] = {
        {"a day with a break",
         {event("01", "in", "02 08:00"), event("02", "pause", "02 12:00"), event("03", "resume", "02 12:30"),
          event("04", "out", "02 16:15")},
         {},
         {day(2, 7 * 60 + 45)}},
        {"leaving while paused",
         {event("01", "in", "02 08:00"), event("02", "pause", "02 10:00"), event("03", "out", "02 11:00")},
         {},
         {day(2, 120)}},
        {"a night past midnight stays on its first day",
         {event("01", "in", "03 19:00"), event("02", "out", "04 00:30")},
         {},
         {day(3, 5 * 60 + 30)}},
        {"a start with no end counts nothing and says so",
         {event("01", "in", "05 08:00"), event("02", "out", "05 09:00"), event("03", "in", "05 10:00")},
         {},
         {day(5, 60, true)}},
        {"an end whose start is in the month before",
         {event("01", "out", "01 01:00"), event("02", "in", "01 08:00"), event("03", "out", "01 09:00")},
         {},
         {day(1, 60)}},
        {"the next day ends the month's last shift, and its own starts are not counted",
         {event("01", "in", "31 21:00")},
         {event("02", "out", "31 23:30"), event("03", "in", "31 23:45"), event("04", "out", "31 23:50")},
         {day(31, 150)}},
        {"the latest correction counts, the original not",
         {event("01", "in", "02 08:00"), event("03", "in", "02 07:00", "01"),
          event("04", "in", "02 07:30", "01"), event("02", "out", "02 09:00")},
         {},
         {day(2, 90)}},
        {"each person on their own line",
         {event("01", "in", "02 08:00"), event("02", "in", "02 08:30", nullptr, "b"),
          event("03", "out", "02 09:00"), event("04", "out", "02 10:30", nullptr, "b")},
         {},
         {day(2, 60), day(2, 120, false, "b")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(workedDays(c.records, c.after), c.expected) << c.name;
}

// Seconds are cut, not rounded: 25559 seconds are 7 hours, 5 minutes and 59 seconds, shown as
// 7:05. Hours run on past a day, so 31 hours are not turned into 7.
TEST(WorkedTimeTest, HoursAreWholeMinutes) {
    EXPECT_EQ(workedHoursText(0), QStringLiteral("0:00"));
    EXPECT_EQ(workedHoursText(7 * 3600 + 5 * 60 + 59), QStringLiteral("7:05"));
    EXPECT_EQ(workedHoursText(31 * 3600), QStringLiteral("31:00"));
}
