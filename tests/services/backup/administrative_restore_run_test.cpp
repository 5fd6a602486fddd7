/*
 * Runs a restore from a terminal already in use and watches what it does to its surroundings: the
 * store, the schedule of automatic copies, the sentence shown and the restart. The two callbacks
 * only record their arguments, so each test reads the outcome from the lists. A refusal or early
 * failure reaches the caller as an exception and the terminal carries on; once the database is
 * closed, the run ends in a restart instead.
 */
#include "data/staff/staff_operations.h"
#include "data/store/pos_store.h"
#include "services/backup/administrative_restore_run.h"
#include "support/await_task.h"
#include "support/refusal.h"
#include "support/store_fixture.h"
#include "support/temp_database.h"

#include <QFileInfo>
#include <gmock/gmock.h>
#include <stdexcept>

using namespace norvan;

namespace {

const QString kPin = QStringLiteral("135790");

class AdministrativeRestoreRunTest : public testing::Test {
protected:
    void SetUp() override {
        store = PosStore::open(temp.path());
        test::awaitTask(store->setup(QStringLiteral("Bar Luna"), QStringLiteral("Olga"), kPin));
        test::signIn(*store, StaffOperations(*store).employees().first().id);
        copy = temp.filePath(QStringLiteral("copia.sqlite"));
        store->backup(copy);
        copies = std::make_unique<AutomaticCopySchedule>(*store);
        // Finishes at once without making a copy, so that starting the schedule writes no file and
        // only its running state matters.
        copies->setCopier([]() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
        copies->start();
        run = std::make_unique<AdministrativeRestoreRun>(
            *store, *copies,
            [this](QString sentence) -> QCoro::Task<void> {
                told.append(sentence);
                co_return;
            },
            [this](const QString& path) { restartedOn.append(path); });
    }

    // The folder comes first so that it is destroyed last, after the run, the schedule and the
    // store built on it.
    test::TempDatabase temp;
    std::unique_ptr<PosStore> store;
    QString copy;
    std::unique_ptr<AutomaticCopySchedule> copies;
    std::unique_ptr<AdministrativeRestoreRun> run;
    QStringList told;
    QStringList restartedOn;
};

} // namespace

TEST_F(AdministrativeRestoreRunTest, ARefusalKeepsTheTerminalGoing) {
    EXPECT_EQ(test::refusalOf([&] { test::awaitTask(run->run(copy, QStringLiteral("000000"))); }),
              QStringLiteral("PIN incorrecto."));
    EXPECT_TRUE(store->isOpen());
    EXPECT_TRUE(copies->running());
    EXPECT_TRUE(restartedOn.isEmpty());

    // Refused once the copies were stopped: they run again.
    RestoreOptions failing;
    failing.fault = [](RestoreStep step) {
        if (step == RestoreStep::candidateCopy)
            throw std::runtime_error("disk full");
    };
    run->setRestoreOptions(failing);
    // The error passes through unchanged, unlike the reopen failure in the next test, which is
    // turned into a sentence and a restart.
    EXPECT_THROW(test::awaitTask(run->run(copy, kPin)), std::runtime_error);
    EXPECT_TRUE(copies->running());
    EXPECT_TRUE(restartedOn.isEmpty());
}

TEST_F(AdministrativeRestoreRunTest, ClosedDatabaseEndsInARestartAfterTheSentence) {
    RestoreOptions failing;
    failing.fault = [](RestoreStep step) {
        if (step == RestoreStep::reopen)
            throw std::runtime_error("reopen failed");
    };
    run->setRestoreOptions(failing);
    test::awaitTask(run->run(copy, kPin));
    EXPECT_EQ(told,
              QStringList{QStringLiteral("Restauración interrumpida. Base anterior conservada: reinicia el "
                                         "TPV antes de continuar.")});
    EXPECT_EQ(restartedOn, QStringList{QFileInfo(temp.path()).absoluteFilePath()});
    // With a restart due, the copies stay stopped; they are resumed only when the terminal goes
    // on.
    EXPECT_FALSE(copies->running());
}

TEST_F(AdministrativeRestoreRunTest, SuccessRestartsAtOnce) {
    test::awaitTask(run->run(copy, kPin));
    EXPECT_TRUE(told.isEmpty());
    EXPECT_EQ(restartedOn, QStringList{QFileInfo(temp.path()).absoluteFilePath()});
    // The store is left closed, since the restarted terminal is to open the file anew.
    EXPECT_FALSE(store->isOpen());
}
