// Each operation that changes files on disk runs in a child process that is killed at a named
// point; then the folder is opened as the terminal opens it at start.

#include "data/backups/backup_browsing.h"
#include "data/backups/copy_validation.h"
#include "data/backups/upgrade_backups.h"
#include "data/backups/verified_backups.h"
#include "data/backups/working_record_pruning.h"
#include "data/staff/staff_operations.h"
#include "data/store/durable_files.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "data/training/training_operations.h"
#include "services/app_version.h"
#include "services/backup/training_restore.h"
#include "services/startup_storage.h"
#include "support/await_task.h"
#include "support/seeds.h"
#include "support/store_fixture.h"
#include "support/temp_database.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <csignal>
#include <gmock/gmock.h>

using namespace norvan;

namespace {

// Terminal sets the owner up with this PIN in the parent process and the child passes it to the
// restore, so both sides must use the same one.
const QString kPin = QStringLiteral("135790");
// The floor {"T":3} expected after a finished restore is written out by hand and has to follow
// this count.
const int kReceipts = 3;
// Noon of three days in a row, local time (the tests run in Europe/Madrid).
QDateTime noonOf(int day) {
    return QDateTime(QDate(2026, 3, day), QTime(12, 0));
}

// Inside the test's folder, not beside it as the default would be.
QString trainingPath(const QString& dir) {
    return QDir(dir).filePath(QStringLiteral("formacion/pos.sqlite"));
}

QString env(const char* name) {
    return qEnvironmentVariable(name);
}

// Runs the child part of this program with the operation and the point it dies at; true when it
// was killed there.
bool runKilled(const QString& operation, const QString& point, const QString& dir, const QDateTime& now) {
    // Starts this same test binary again, filtered down to KillChild, and passes the job through
    // environment variables. A child that gets past its kill point ends normally, and that gives
    // false, so a point that is never reached cannot pass unnoticed.
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A sharded run's shard would leave the child's one case to another shard: it would run none.
    environment.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    environment.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    environment.insert(QStringLiteral("NORVAN_KILL_CHILD"), operation);
    environment.insert(QStringLiteral("NORVAN_KILL_AT"), point);
    environment.insert(QStringLiteral("NORVAN_KILL_DIR"), dir);
    // ISODate drops milliseconds and writes local time without an offset. The whole-hour times
    // used here come back unchanged in the child, which runs in the same time zone.
    environment.insert(QStringLiteral("NORVAN_KILL_NOW"), now.toString(Qt::ISODate));
    child.setProcessEnvironment(environment);
    // Only the child's stderr reaches the console; what the child's test run prints on stdout is
    // captured and not shown.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=KillChild.DISABLED_Run"),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    // Also false when the child could not start. After two minutes the wait ends, and the QProcess
    // destructor kills a child that is still running.
    if (!child.waitForFinished(120000))
        return false;
    // On Unix the exit code of a crashed QProcess is the signal number. Comparing it with SIGKILL
    // keeps an abort or a segmentation fault in the child from counting as the planned kill.
    return child.exitStatus() == QProcess::CrashExit && child.exitCode() == SIGKILL;
}

// The marker is the setting by which the tests tell which database ended up at the live path.
void setMarker(SQLite::Database& db, const char* value) {
    test::setOption(db, "marker", QString::fromLatin1(value));
}

// A set-up terminal with receipts, a copy of its database marked "copia" (made before the receipts)
// and the live file marked "vivo"; closed, as the child opens it.
struct Terminal {
    // The order matters: the copy is taken before the receipts exist, so a restore from it has
    // numbers to carry over. The store is local to the constructor and closes at its end, which
    // leaves the files to the child process.
    explicit Terminal(const QDateTime& now) {
        auto store = PosStore::open(temp.path());
        store->setTimeSource([now] { return now; });
        test::awaitTask(store->setup(QStringLiteral("Bar Luna"), QStringLiteral("Olga"), kPin));
        const Employee owner = StaffOperations(*store).employees().first();
        test::signIn(*store, owner.id);
        store->backup(temp.filePath(QStringLiteral("copia.sqlite")));
        {
            SQLite::Database copy(temp.filePath(QStringLiteral("copia.sqlite")).toStdString(),
                                  SQLite::OPEN_READWRITE);
            setMarker(copy, "copia");
        }
        // Changing the marker altered the copy after its digest was recorded, so the digest goes;
        // otherwise the restore would be given a file that does not match it.
        QFile::remove(digestPath(temp.filePath(QStringLiteral("copia.sqlite"))));
        SQLite::Database& db = internal(*store).database();
        for (int i = 1; i <= kReceipts; ++i) {
            const QString orderId = QStringLiteral("o%1").arg(i);
            test::addOpenOrder(db, orderId, owner.id);
            test::ReceiptSeed receipt;
            receipt.id = QStringLiteral("r%1").arg(i);
            receipt.orderId = orderId;
            // Padded to six digits: 1 becomes T000001 and the last one is T000003.
            receipt.number = QStringLiteral("T%1").arg(i, 6, 10, QLatin1Char('0'));
            test::seed(db, receipt);
        }
        setMarker(db, "vivo");
    }

    // Every file below the folder whose name is one of a stopped operation's leftovers.
    QStringList leftovers() const {
        // Retained files (".retencion-") and pre-restore copies (".antes-restauracion-") are not
        // looked for, because a finished restore keeps them.
        QStringList found;
        // Folders are listed as well as files, since the restore's working place, norvan-restore-,
        // is itself a folder.
        QDirIterator it(temp.dir(), QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo file(it.next());
            const QString name = file.fileName();
            if (isPartialName(name) || name.contains(QStringLiteral(".restaurada-")) ||
                name.startsWith(QStringLiteral("norvan-restore-")))
                found.append(file.absoluteFilePath());
        }
        return found;
    }

    test::TempDatabase temp;
};

} // namespace

// The child: one operation on the folder it is given, until the kill point stops it.
TEST(KillChild, DISABLED_Run) {
    const QString operation = env("NORVAN_KILL_CHILD");
    // When disabled tests are run by hand without the variables, the case stops here, before a
    // path is built from an empty folder name.
    ASSERT_FALSE(operation.isEmpty());
    const QString dir = env("NORVAN_KILL_DIR");
    const QString path = QDir(dir).filePath(QStringLiteral("pos.sqlite"));
    const QDateTime now = QDateTime::fromString(env("NORVAN_KILL_NOW"), Qt::ISODate);
    if (operation == QLatin1String("hotJournal")) {
        // A write cut short on a file in rollback-journal mode, as a restored file is before its
        // first open switches it to a log: pages of the change are already in the file.
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
        // SQLite leaves log mode only when no other connection has the file open, which holds
        // because Terminal has closed its store.
        db.exec("PRAGMA journal_mode = DELETE");
        // With room for two pages, SQLite has to write changed pages into the database file before
        // any commit. With a normal cache the change could stay in memory, and the kill would
        // leave nothing to roll back.
        db.exec("PRAGMA cache_size = 2");
        db.exec("BEGIN IMMEDIATE");
        db.exec("UPDATE settings SET value = 'a medias' WHERE key = 'marker'");
        // 2000 rows of 200 random bytes are about 400 KB, far beyond the two cached pages. No
        // COMMIT follows, so the journal still holds the old pages when the process dies.
        for (int i = 0; i < 2000; ++i)
            sql::exec(db,
                      "INSERT INTO audit(id, actor, action, entity, detail, at) VALUES (?, 'x', 'x', 'x', "
                      "randomblob(200), 'x')",
                      QStringLiteral("k%1").arg(i));
        // SIGKILL cannot be caught, so neither a rollback nor the destructor of db runs and the
        // journal stays on disk. This operation kills itself and needs no named point.
        std::raise(SIGKILL);
    }
    auto store = PosStore::open(path);
    // Set before the operation, so that the copies it makes belong to the test's day and not to
    // the day the tests run.
    store->setTimeSource([now] { return now; });
    const QString owner = StaffOperations(*store).employees().first().id;
    test::signIn(*store, owner);
    // The two coroutines are awaited, the rest are plain calls. An operation name that matches no
    // branch ends the child normally, which runKilled reports as false.
    if (operation == QLatin1String("restore"))
        test::awaitTask(
            restoreTrainingBackup(*store, QDir(dir).filePath(QStringLiteral("copia.sqlite")), kPin));
    else if (operation == QLatin1String("automatic"))
        test::awaitTask(VerifiedBackups(*store).automaticBackup());
    else if (operation == QLatin1String("upgrade"))
        UpgradeBackups(*store).upgradeBackup(QString::fromLatin1(applicationVersion));
    else if (operation == QLatin1String("training"))
        TrainingOperations(*store).createTrainingDatabase(trainingPath(dir));
    else if (operation == QLatin1String("pruning"))
        WorkingRecordPruning(*store, 2).run();
}

// Each case gets its own Terminal, kills one restore and then opens the folder through the start
// routine. The expected marker changes from "vivo" to "copia" between swap-linked and
// swap-replaced: replacing the live file is the one step that decides which database counts.
TEST(KillPoints, ARestoreStoppedAnywhereLeavesOneWholeDatabaseThatStarts) {
    struct Case {
        const char* point;
        const char* marker;
    };
    const Case cases[] = {
        {"copy-mid", "vivo"},       // the candidate half written
        {"copy-checked", "vivo"},   // the candidate whole, not yet named
        {"swap-linked", "vivo"},    // the live file also under its retained name
        {"swap-replaced", "copia"}, // the restored file in place, nothing cleaned
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.point);
        Terminal t(noonOf(20));
        ASSERT_TRUE(
            runKilled(QStringLiteral("restore"), QString::fromLatin1(c.point), t.temp.dir(), noonOf(20)));

        LockedStore opened = openLockedLocalStore(t.temp.path());
        PosStore& store = *opened.store;
        EXPECT_EQ(store.setting(QStringLiteral("marker")), QString::fromLatin1(c.marker));
        EXPECT_FALSE(StaffOperations(store).employees(true).isEmpty());
        // The live database must still have its three receipts. The copy has none of them, so the
        // restored one must instead remember that series T reached 3; otherwise the next ticket
        // could repeat T000001.
        if (QLatin1String(c.marker) == QLatin1String("vivo"))
            EXPECT_EQ(test::countOf(internal(store).database(), "SELECT COUNT(*) FROM receipts"), kReceipts);
        else
            EXPECT_EQ(store.setting(QStringLiteral("documentNumberFloor")), QStringLiteral(R"({"T":3})"));
        EXPECT_THAT(t.leftovers(), testing::IsEmpty());
    }
}

TEST(KillPoints, AnEmptyPathBesideARestoreIsNeverANewDatabase) {
    // The live file moved aside and the restored one not yet in: the state an older swap left.
    Terminal t(noonOf(20));
    // Both side files are present at first, and the start must choose the retained one, which
    // holds the newer data, and drop the restored one.
    const QString retained = t.temp.path() + QStringLiteral(".retencion-1.sqlite");
    const QString restored = t.temp.path() + QStringLiteral(".restaurada-1.sqlite");
    ASSERT_TRUE(QFile::copy(t.temp.filePath(QStringLiteral("copia.sqlite")), restored));
    ASSERT_TRUE(QFile::rename(t.temp.path(), retained));
    {
        LockedStore opened = openLockedLocalStore(t.temp.path());
        EXPECT_EQ(opened.store->setting(QStringLiteral("marker")), QStringLiteral("vivo"));
    }
    // The retained file is still there after the recovery, so the start may not simply rename it
    // back to the live path.
    EXPECT_TRUE(QFileInfo::exists(retained));
    EXPECT_FALSE(QFileInfo::exists(restored));

    // Only a restored file: nothing is created, the start stops with a sentence.
    ASSERT_TRUE(QFile::remove(retained));
    // QFile::copy does not overwrite, so this succeeds only if the start above really removed the
    // restored file.
    ASSERT_TRUE(QFile::copy(t.temp.filePath(QStringLiteral("copia.sqlite")), restored));
    // The first start recreated the live file, so it is removed again with its log files. The
    // result is not checked because a clean close may already have deleted the log files.
    for (const char* companion : {"", "-wal", "-shm"})
        QFile::remove(t.temp.path() + QLatin1String(companion));
    try {
        openLockedLocalStore(t.temp.path());
        ADD_FAILURE() << "the start went on";
    } catch (const TerminalStorageFailure& failure) {
        // A failure that carries no refusal becomes an empty text and does not match, so the start
        // must stop with the sentence meant for the user and not with some other storage error.
        EXPECT_THAT(failure.refusal().value_or(QString()).toStdString(),
                    testing::StartsWith("Falta la base de datos"));
    }
    // SQLite can create a file just by opening a path. An empty database here would look like a
    // new terminal and hide the loss.
    EXPECT_FALSE(QFileInfo::exists(t.temp.path()));
    EXPECT_TRUE(QFileInfo::exists(restored));
}

// A good copy is made on the 19th, a second one is cut on the 20th and a third is finished on the
// 21st, and the list is checked at each stage.
TEST(KillPoints, ACutCopyNeitherCountsNorIsListedNorPrunesAGoodOne) {
    const char* points[] = {"copy-mid", "copy-written", "copy-checked"};
    for (const char* point : points) {
        SCOPED_TRACE(point);
        Terminal t(noonOf(19));
        QString good;
        {
            auto store = PosStore::open(t.temp.path());
            store->setTimeSource([] { return noonOf(19); });
            // Two is the number that makes pruning show the error: if the cut copy counted, the
            // copy of the 21st would be the third and the good one of the 19th would be deleted.
            test::setOption(*store, "backupRetention", "2");
            good = test::awaitTask(VerifiedBackups(*store).automaticBackup()).value_or(QString());
            ASSERT_FALSE(good.isEmpty());
        }
        ASSERT_TRUE(
            runKilled(QStringLiteral("automatic"), QString::fromLatin1(point), t.temp.dir(), noonOf(20)));
        // Proves that the kill left a partial file behind; without one the checks below would pass
        // with nothing to clean.
        EXPECT_TRUE(QDir(t.temp.filePath(QStringLiteral("copias")))
                        .entryList(QDir::Files)
                        .filter(QStringLiteral(".parcial"))
                        .size() > 0);

        // The next start, a little later the same day, and the day after.
        LockedStore opened = openLockedLocalStore(t.temp.path());
        PosStore& store = *opened.store;
        QDateTime now = noonOf(20).addSecs(600);
        // Captured by reference, so assigning now further down moves the store's clock to the next
        // day without opening it again.
        store.setTimeSource([&now] { return now; });
        test::signIn(store, StaffOperations(store).employees().first().id);
        EXPECT_THAT(t.leftovers(), testing::IsEmpty());
        EXPECT_EQ(BackupBrowsing(store).automaticCopies(), QStringList{good});
        // At 12:10 on the 20th the only whole copy is from the 19th. The cut attempt must not pass
        // for that day's copy, or the terminal would go without one.
        EXPECT_TRUE(VerifiedBackups(store).backupOverdue());
        now = noonOf(21);
        const QString next = test::awaitTask(VerifiedBackups(store).automaticBackup()).value_or(QString());
        // The list runs from newest to oldest.
        EXPECT_EQ(BackupBrowsing(store).automaticCopies(), (QStringList{next, good}));
        EXPECT_NO_THROW(CopyValidation::verifyCopy(good));
    }
}

TEST(KillPoints, ACutPreUpdateCopyIsNeverListedAndIsTakenAgainAtTheNextStart) {
    Terminal t(noonOf(20));
    ASSERT_TRUE(
        runKilled(QStringLiteral("upgrade"), QStringLiteral("copy-written"), t.temp.dir(), noonOf(20)));
    {
        // A plain open is used first, so that the list is read before the start routine can clean
        // up or take the copy again. The block closes this store before that start.
        auto store = PosStore::open(t.temp.path());
        test::signIn(*store, StaffOperations(*store).employees().first().id);
        EXPECT_THAT(BackupBrowsing(*store).upgradeCopies(), testing::IsEmpty());
    }
    LockedStore opened = openLockedLocalStore(t.temp.path());
    test::signIn(*opened.store, StaffOperations(*opened.store).employees().first().id);
    EXPECT_THAT(t.leftovers(), testing::IsEmpty());
    // Nothing in this test asks for the second copy, so the one listed here was taken by the start
    // itself.
    const QStringList copies = BackupBrowsing(*opened.store).upgradeCopies();
    ASSERT_EQ(copies.size(), 1);
    EXPECT_NO_THROW(CopyValidation::verifyCopy(copies.first()));
}

TEST(KillPoints, AStoppedTrainingBuildLeavesAMarkedFileOrNone) {
    const char* points[] = {"training-fill", "training-replace"};
    // Each point is tried with an empty target and with a finished training file already there,
    // since a rebuild must not damage the earlier file before the new one is complete.
    for (const bool earlier : {false, true}) {
        for (const char* point : points) {
            SCOPED_TRACE(testing::Message() << point << (earlier ? " over an earlier file" : ""));
            Terminal t(noonOf(20));
            const QString target = trainingPath(t.temp.dir());
            if (earlier) {
                auto store = PosStore::open(t.temp.path());
                test::signIn(*store, StaffOperations(*store).employees().first().id);
                TrainingOperations(*store).createTrainingDatabase(target);
            }
            ASSERT_TRUE(
                runKilled(QStringLiteral("training"), QString::fromLatin1(point), t.temp.dir(), noonOf(20)));
            // The target exists only if it did before the kill: neither point may leave a
            // half-built file under the final name.
            EXPECT_EQ(QFileInfo::exists(target), earlier);
            if (earlier) {
                EXPECT_TRUE(PosStore::open(target)->session().inTraining());
            }
            // Asks the disk and not the earlier flag, because a failed EXPECT does not stop the
            // test: a file that appeared against the rule is still checked for its training mark.
            // The block closes the file before it is built again.
            if (QFileInfo::exists(target)) {
                LockedStore opened = openLockedLocalStore(target);
                EXPECT_TRUE(opened.store->session().inTraining());
            }
            auto store = PosStore::open(t.temp.path());
            test::signIn(*store, StaffOperations(*store).employees().first().id);
            TrainingOperations(*store).createTrainingDatabase(target);
            EXPECT_TRUE(PosStore::open(target)->session().inTraining());
            // The main database has not gone through openLockedLocalStore here, so the new build
            // has to clear what the killed one left.
            EXPECT_THAT(t.leftovers(), testing::IsEmpty());
        }
    }
}

TEST(KillPoints, AHotJournalFromAStoppedWriteOpensAtTheNextStart) {
    Terminal t(noonOf(20));
    ASSERT_TRUE(runKilled(QStringLiteral("hotJournal"), QString(), t.temp.dir(), noonOf(20)));
    // Without the journal on disk the rest would prove nothing, as there would be no unfinished
    // write to undo.
    ASSERT_TRUE(QFileInfo::exists(t.temp.path() + QStringLiteral("-journal")));
    LockedStore opened = openLockedLocalStore(t.temp.path());
    // The child had changed the marker to "a medias". Reading "vivo" shows that SQLite put the old
    // pages back from the journal on opening.
    EXPECT_EQ(opened.store->setting(QStringLiteral("marker")), QStringLiteral("vivo"));
    EXPECT_EQ(test::countOf(internal(*opened.store).database(), "SELECT COUNT(*) FROM receipts"), kReceipts);
}

// A pruning killed inside its second batch keeps the first batch done and nothing of the second;
// the next run finishes, and its audit row counts the killed run's batch too.
TEST(KillPoints, APruningStoppedInABatchLeavesWholeBatches) {
    Terminal t(noonOf(20));
    {
        auto store = PosStore::open(t.temp.path());
        store->setTimeSource([] { return noonOf(20); });
        SQLite::Database& db = internal(*store).database();
        // A closed day 47 days before the test's date, so that its print jobs are old enough to be
        // pruned.
        db.exec("INSERT INTO businessDays(id, dateKey, openedAt, closedAt) VALUES ('d1', '2026-02-01', "
                "'2026-02-01T08:00:00.000Z', '2026-02-01T23:00:00.000Z')");
        for (int i = 0; i < 6; ++i) {
            const QString job = QStringLiteral("j%1").arg(i);
            sql::exec(db,
                      "INSERT INTO printJobs(id, destination, content, orderId, status, attempts, error, "
                      "createdAt) "
                      "VALUES (?, 'cocina', 'x', 'o1', 'submitted', 1, '', '2026-02-01T12:00:00.000Z')",
                      job);
            // Each job has a partner row named print-origin: plus the job's id. The two must go in
            // the same batch, or a kill would leave one without the other.
            sql::exec(db, "INSERT INTO serviceOperations(id, payload, result, at) VALUES (?, '{}', 'o1', ?)",
                      QStringLiteral("print-origin:") + job, QStringLiteral("2026-02-01T12:00:00.000Z"));
        }
        ASSERT_TRUE(test::awaitTask(VerifiedBackups(*store).automaticBackup()));
    }
    ASSERT_TRUE(
        runKilled(QStringLiteral("pruning"), QStringLiteral("pruning-batch"), t.temp.dir(), noonOf(20)));
    auto store = PosStore::open(t.temp.path());
    store->setTimeSource([] { return noonOf(20); });
    SQLite::Database& db = internal(*store).database();
    // Gives the remaining job ids, a slash, and the job ids taken from the partner rows.
    // "print-origin:" has 13 characters, so substr starts at 14. The range up to "print-origin;"
    // selects the prefix because ";" follows ":" in ASCII. With no rows group_concat is NULL and
    // becomes an empty text.
    const auto left = [&]() -> QString {
        return sql::text(db, "SELECT group_concat(id) FROM (SELECT id FROM printJobs ORDER BY id)")
                   .value_or(QString()) +
               QLatin1Char('/') +
               sql::text(db, "SELECT group_concat(substr(id, 14)) FROM (SELECT id FROM serviceOperations "
                             "WHERE id >= 'print-origin:' AND id < 'print-origin;' ORDER BY id)")
                   .value_or(QString());
    };
    // Six jobs in batches of two: j0 and j1 are gone, while the second batch, j2 and j3, was
    // rolled back whole. Both halves must agree.
    EXPECT_EQ(left(), QStringLiteral("j2,j3,j4,j5/j2,j3,j4,j5"));
    EXPECT_EQ(test::countOf(db, "SELECT COUNT(*) FROM audit WHERE action = 'workingRecordsPruned'"), 0);
    // The returned count covers this run alone, 4, while the audit row below says 6. The killed
    // run's two must therefore have been stored along with its batch.
    EXPECT_EQ(WorkingRecordPruning(*store, 2).run().printJobs, 4);
    EXPECT_EQ(left(), QStringLiteral("/"));
    // Two audit rows would be joined by "|", so the comparison also proves that there is just one.
    // The partner rows are not counted under "operaciones".
    EXPECT_EQ(
        sql::text(db, "SELECT group_concat(detail, '|') FROM audit WHERE action = 'workingRecordsPruned'"),
        QStringLiteral("Trabajos de impresión 6 · comandas 0 · operaciones 0 · copias de ticket 0 · "
                       "eventos online vaciados 0 · compras hechas 0"));
}
