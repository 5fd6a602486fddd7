/*
 * Checks how wake-up triggers are merged into one recovery, how its notice is timed, and how the
 * minimum window size follows the display ratio. The scheduler reads time through a function, so
 * the cases move a plain variable instead of waiting.
 */
#include "runner/dpi_geometry.h"
#include "runner/recovery_scheduler.h"

#include <gtest/gtest.h>

using namespace norvan;

namespace {

class RecoverySchedulerTest : public testing::Test {
protected:
    qint64 now = 1'000'000;
    // The lambda reads the member on each call, so changing now is enough to move the scheduler's
    // clock.
    RecoveryScheduler scheduler{[this] { return now; }};
};

// The second request is absorbed and its reason lost. nativeMs counts from the accepted request:
// asked at 1,000,000 and taken at 1,000,040 gives 40. Once pending is cleared, a new request is
// accepted.
TEST_F(RecoverySchedulerTest, OnePendingRecoveryKeepsTheFirstReason) {
    EXPECT_TRUE(scheduler.request(QStringLiteral("system")));
    now += 40;
    EXPECT_FALSE(scheduler.request(QStringLiteral("screen")));
    scheduler.clearPending();
    scheduler.countRun();
    const ResumeNotice notice = scheduler.takeNotice();
    EXPECT_EQ(notice.reason, QStringLiteral("system"));
    EXPECT_EQ(notice.nativeMs, 40);
    EXPECT_EQ(scheduler.runs(), 1);
    EXPECT_TRUE(scheduler.request(QStringLiteral("screen")));
}

// Without postFailed the request would stay pending and block every later trigger, although
// nothing was on its way to carry it out.
TEST_F(RecoverySchedulerTest, FailedPostLetsTheNextTriggerPostAgain) {
    EXPECT_TRUE(scheduler.request(QStringLiteral("display")));
    scheduler.postFailed();
    EXPECT_TRUE(scheduler.request(QStringLiteral("unlock")));
}

TEST_F(RecoverySchedulerTest, LockTimeIsReportedOnceWithTheNextRecovery) {
    scheduler.sessionLocked();
    now += 30'000;
    scheduler.sessionReconnected();
    EXPECT_EQ(scheduler.takeNotice().lockedMs, 30'000);
    // Taking a notice uses up the lock time, so a later recovery does not report the same lock
    // again.
    EXPECT_EQ(scheduler.takeNotice().lockedMs, 0);

    // A connect without a lock before it measures nothing.
    now += 5'000;
    scheduler.sessionReconnected();
    EXPECT_EQ(scheduler.takeNotice().lockedMs, 0);
}

// Zero is a valid clock reading, so it cannot double as the mark for "not locked".
TEST_F(RecoverySchedulerTest, LockStartingAtClockZeroIsStillMeasured) {
    RecoveryScheduler early([this] { return now; });
    now = 0;
    early.sessionLocked();
    now = 1'200;
    early.sessionReconnected();
    EXPECT_EQ(early.takeNotice().lockedMs, 1'200);
}

TEST_F(RecoverySchedulerTest, ScreenComesBackOnlyAfterAReportedOffOrDimmedState) {
    struct Step {
        int state;
        bool screenBack;
    };
    // First report only records; off→on and dimmed→on count; a repeated on does not.
    const Step steps[] = {{1, false}, {1, false}, {0, false}, {1, true}, {2, false}, {1, true}, {1, false}};
    for (const Step& step : steps)
        EXPECT_EQ(scheduler.displayStatusReported(step.state), step.screenBack) << "state " << step.state;

    RecoveryScheduler fresh([this] { return now; });
    // The first report returns false but is remembered, which is why the next one counts as the
    // screen coming back.
    EXPECT_FALSE(fresh.displayStatusReported(0));
    EXPECT_TRUE(fresh.displayStatusReported(1));
}

TEST(ResumeNoticeMap, CarriesReasonAndBothTimesAs64BitNumbers) {
    const QVariantMap map = ResumeNotice{QStringLiteral("unlock"), 12, 30'000}.toMap();
    // QVariantMap keeps its keys sorted, so this order is alphabetical and not that of the struct.
    EXPECT_EQ(map.keys(), (QStringList{QStringLiteral("lockedMs"), QStringLiteral("nativeMs"),
                                       QStringLiteral("reason")}));
    EXPECT_EQ(map.value(QStringLiteral("lockedMs")).typeId(), QMetaType::LongLong);
    EXPECT_EQ(map.value(QStringLiteral("nativeMs")).toLongLong(), 12);
    EXPECT_EQ(map.value(QStringLiteral("reason")).toString(), QStringLiteral("unlock"));
}

TEST(MinimumLogicalSize, StaysAtLeast800By600DevicePixels) {
    struct Case {
        qreal ratio;
        QSize logical;
    };
    // Division rounds up so the window never falls below the limit: 800 / 1.5 = 533.3 gives 534,
    // and 600 / 1.75 = 342.9 gives 343. A ratio of 0 is treated as 1.
    const Case cases[] = {{1.0, {800, 600}},  {1.25, {640, 480}}, {1.5, {534, 400}},
                          {1.75, {458, 343}}, {2.0, {400, 300}},  {0.0, {800, 600}}};
    for (const Case& c : cases)
        EXPECT_EQ(minimumLogicalSize(c.ratio), c.logical) << "ratio " << c.ratio;
}

} // namespace
