/*
 * Checks that the clock text has 24 hours and leading zeros, and that a running clock takes up a
 * change in the time source it was given.
 */
#include "presentation/shell/live_clock.h"

#include "support/eventually.h"
#include <gmock/gmock.h>

using namespace norvan;

TEST(LiveClock, TwentyFourHourClockWithLeadingZeros) {
    EXPECT_EQ(liveClockText(QDateTime(QDate(2026, 3, 1), QTime(9, 5, 3))), QStringLiteral("09:05:03"));
    EXPECT_EQ(liveClockText(QDateTime(QDate(2026, 3, 1), QTime(23, 59, 59))), QStringLiteral("23:59:59"));
    QDateTime now(QDate(2026, 3, 1), QTime(9, 5, 3));
    LiveClock clock([&] { return now; });
    now = now.addSecs(1);
    ASSERT_EVENTUALLY_EQ(clock.text(), QStringLiteral("09:05:04"));
}
