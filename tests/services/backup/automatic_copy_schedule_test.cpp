#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "domain/pos_exception.h"
#include "services/backup/automatic_copy_schedule.h"
#include "support/await_task.h"
#include "support/eventually.h"
#include "support/store_fixture.h"
#include "support/temp_database.h"

#include <QCoro/QCoroTimer>
#include <QTimer>
#include <gmock/gmock.h>
#include <stdexcept>

using namespace norvan;

namespace {

class AutomaticCopyScheduleTest : public testing::Test {
protected:
    void SetUp() override {
        store = PosStore::open(temp.path());
        schedule = std::make_unique<AutomaticCopySchedule>(*store);
        // A copy that takes a while, so that other calls meet it running.
        schedule->setCopier([this]() -> QCoro::Task<std::optional<QString>> {
            ++copies;
            QTimer wait;
            wait.setSingleShot(true);
            wait.start(50);
            co_await wait;
            if (failing)
                throw std::runtime_error("disk full");
            co_return QStringLiteral("copia.sqlite");
        });
        QObject::connect(schedule.get(), &AutomaticCopySchedule::stateChanged,
                         [this](const std::optional<QString>& error, bool overdue) {
                             reported.append(error.value_or(QStringLiteral("-")) +
                                             (overdue ? QStringLiteral(" vencida") : QString()));
                         });
    }

    test::TempDatabase temp;
    std::unique_ptr<PosStore> store;
    std::unique_ptr<AutomaticCopySchedule> schedule;
    int copies = 0;
    bool failing = false;
    QStringList reported;
};

} // namespace

TEST_F(AutomaticCopyScheduleTest, ASecondCheckWaitsForTheFirstInsteadOfCopyingAgain) {
    auto first = schedule->checkCopies();
    auto second = schedule->checkCopies();
    EXPECT_TRUE(schedule->checking());
    test::awaitTask(std::move(second));
    EXPECT_FALSE(schedule->checking());
    test::awaitTask(std::move(first));
    EXPECT_EQ(copies, 1);
    // No automatic copy was ever recorded in this file: the screen warns about it.
    EXPECT_EQ(reported, QStringList{QStringLiteral("- vencida")});
}

TEST_F(AutomaticCopyScheduleTest, AFailedCopyIsTheScreensSentenceUntilOneSucceeds) {
    failing = true;
    test::awaitTask(schedule->checkCopies());
    EXPECT_EQ(schedule->backupError(),
              QStringLiteral("No se pudo guardar la copia automática. Revisa el destino."));
    failing = false;
    test::awaitTask(schedule->checkCopies());
    EXPECT_FALSE(schedule->backupError());
    EXPECT_EQ(reported.size(), 2);
}

TEST_F(AutomaticCopyScheduleTest, StopAndWaitLetsACopyInProgressEndAndStartsNoOther) {
    schedule->start();
    EXPECT_TRUE(schedule->running());
    EXPECT_TRUE(schedule->checking());
    test::awaitTask(schedule->stopAndWait());
    EXPECT_FALSE(schedule->checking());
    EXPECT_FALSE(schedule->running());
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(reported.size(), 1);
    // Stopped while idle, it resolves at once.
    test::awaitTask(schedule->stopAndWait());
    schedule->resume();
    EXPECT_TRUE(schedule->running());
    EXPECT_EQ(copies, 1);
}

TEST_F(AutomaticCopyScheduleTest, TheRealCopyIsTakenAtStartOnceTheBusinessExists) {
    // Before the first-run setup there is nothing to keep: no copy, and none expected yet.
    auto first = std::make_unique<AutomaticCopySchedule>(*store);
    first->start();
    test::awaitTask(first->stopAndWait());
    EXPECT_FALSE(first->backupError());
    EXPECT_TRUE(store->setting(QStringLiteral("backupLastDay")).isEmpty());

    test::addEmployee(internal(*store).database(), QStringLiteral("olga"), StaffRole::owner);
    auto real = std::make_unique<AutomaticCopySchedule>(*store);
    real->start();
    test::awaitTask(real->stopAndWait());
    EXPECT_FALSE(real->backupError());
    EXPECT_FALSE(real->backupOverdue());
    EXPECT_FALSE(store->setting(QStringLiteral("backupLastDay")).isEmpty());
}

TEST_F(AutomaticCopyScheduleTest, ACopyOnDemandDuringACheckIsThatChecksCopy) {
    auto hourly = schedule->checkCopies();
    EXPECT_EQ(test::awaitTask(schedule->copyNow()), QStringLiteral("copia.sqlite"));
    test::awaitTask(std::move(hourly));
    EXPECT_EQ(copies, 1);
    // Alone it runs a check of its own; a failed copy is its sentence.
    EXPECT_EQ(test::awaitTask(schedule->copyNow()), QStringLiteral("copia.sqlite"));
    EXPECT_EQ(copies, 2);
    failing = true;
    try {
        test::awaitTask(schedule->copyNow());
        ADD_FAILURE() << "the failed copy was answered as made";
    } catch (const PosException& refused) {
        EXPECT_EQ(refused.message(),
                  QStringLiteral("No se pudo guardar la copia automática. Revisa el destino."));
    }
}

// Once the closed day is in a verified copy, the check goes on to prune the working records past
// their days, batch after batch on the event loop; a stop ends it after the batch in hand.
TEST_F(AutomaticCopyScheduleTest, TheCopyOfAClosedDayIsFollowedByThePruning) {
    SQLite::Database& db = internal(*store).database();
    test::addEmployee(db, QStringLiteral("olga"), StaffRole::owner);
    db.exec("INSERT INTO businessDays(id, dateKey, openedAt, closedAt) VALUES ('d1', '2020-01-01', "
            "'2020-01-01T08:00:00.000Z', '2020-01-01T23:00:00.000Z')");
    db.exec(
        "INSERT INTO outbox(id, kind, payload, status, createdAt) VALUES ('r1', 'sale', '{}', 'localOnly', "
        "'2020-01-01T12:00:00.000Z')");
    auto real = std::make_unique<AutomaticCopySchedule>(*store);
    real->start();
    // A pause longer than the log's quiet spell follows each kind's batch.
    ASSERT_EVENTUALLY_WITHIN(!real->checking() && !real->pruning(), 20000);
    EXPECT_FALSE(real->backupError());
    EXPECT_EQ(test::countOf(db, "SELECT COUNT(*) FROM outbox"), 0);
    EXPECT_EQ(test::countOf(db, "SELECT COUNT(*) FROM audit WHERE action = 'workingRecordsPruned'"), 1);
    test::awaitTask(real->stopAndWait());
}
