/*
 * Restores a bar's backup into a new, empty installation, in two steps: a preparation examines the
 * chosen copy in a temporary folder, and its restore then checks the PIN and swaps the files. The
 * tests look at the files left beside the live path, at the rows inside them and at the sentence
 * of each refusal. A refusal before the swap leaves the preparation usable, while a failure after
 * the live database is closed uses it up and keeps the empty database in place. Files standing in
 * for the real operations let a test fail one chosen move.
 */
#include "data/staff/staff_operations.h"
#include "data/store/durable_files.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "services/backup/initial_backup_restore.h"
#include "support/await_task.h"
#include "support/refusal.h"
#include "support/store_fixture.h"
#include "support/temp_database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gmock/gmock.h>
#include <stdexcept>
#include <unistd.h>
#include <utime.h>

using namespace norvan;

namespace {

const QString kCopyPin = QStringLiteral("246810");
const QString kNotCompleted =
    QStringLiteral("No se completó la restauración. Base anterior conservada; reinicia Norvan.");
const QString kChooseAgain = QStringLiteral("Vuelve a seleccionar y revisar la copia.");

// Records the temporary folder and fails a chosen move.
class WatchedFiles : public RestoreFiles {
public:
    bool failLink = false;
    bool failReplace = false;
    QString phantom; // reported present although it is not
    QString temporaryFolder(const QString& parent, const QString& prefix) override {
        // Remembered so that a test can check both that the folder was made and that it is gone
        // afterwards.
        made = RestoreFiles::temporaryFolder(parent, prefix);
        return made;
    }
    void link(const QString& from, const QString& to) override {
        if (failLink)
            throw std::runtime_error("link refused");
        RestoreFiles::link(from, to);
    }
    void replace(const QString& from, const QString& to) override {
        if (failReplace)
            throw std::runtime_error("replace refused");
        RestoreFiles::replace(from, to);
    }
    // A leftover log can be pretended this way without a real file, which SQLite might read or
    // delete.
    bool exists(const QString& path) override { return path == phantom || RestoreFiles::exists(path); }
    QString made;
};

// A bar with its owner, a counted stock bucket and a verified copy in a folder of its own; a new,
// empty installation elsewhere.
struct NewInstallation {
    // The inner scope closes the bar's store before the live one is opened, so only the finished
    // copy is used from then on. The sign-in comes before the backup call.
    NewInstallation() {
        {
            auto bar = PosStore::open(source.path());
            test::awaitTask(bar->setup(QStringLiteral("Bar Luna"), QStringLiteral("Olga"), kCopyPin));
            SQLite::Database& db = internal(*bar).database();
            test::addProduct(db, QStringLiteral("p1"));
            test::addBucket(db, QStringLiteral("p1"), 5000, 10000, true);
            test::signIn(*bar, StaffOperations(*bar).employees().first().id);
            copy = source.filePath(QStringLiteral("copia.sqlite"));
            bar->backup(copy);
        }
        live = PosStore::open(temp.path());
    }

    // Changes the copy (its recorded digest no longer holds and goes).
    void editCopy(const char* statement) {
        // Opened as plain SQLite, outside the store, so that a test can write states that the
        // store's own operations might not allow.
        SQLite::Database db(copy.toStdString(), SQLite::OPEN_READWRITE);
        db.exec(statement);
        QFile::remove(digestPath(copy));
    }
    // On success it also fills in the preparation, which restoreRefusal dereferences; that method
    // must not be called before a preparation has passed.
    QString prepareRefusal(const QString& path) {
        return test::refusalOf(
            [&] { prepared = test::awaitTask(InitialBackupRestore::prepare(*live, path, &files)); });
    }
    // Turns each outcome into a string to compare: kPassed, the sentence of a refusal, or any
    // other exception behind "error: ", so that an unexpected failure cannot pass for a refusal.
    // The options are taken by value, so setting the files does not touch the caller's.
    QString restoreRefusal(const QString& pin = kCopyPin, RestoreOptions options = RestoreOptions()) {
        options.files = &files;
        try {
            result = test::awaitTask(prepared->restore(pin, std::move(options)));
            return test::kPassed;
        } catch (const PosException& refusal) {
            return refusal.message();
        } catch (const std::exception& error) {
            return QStringLiteral("error: ") + QString::fromUtf8(error.what());
        }
    }
    // Given ".retencion-", it lists the files matching "pos.sqlite.retencion-*". A kind that
    // begins with a dot leaves out the database itself and its "-wal" and "-shm" companions.
    QStringList besideLive(const char* kind) const {
        return QDir(temp.dir())
            .entryList({QStringLiteral("pos.sqlite") + QLatin1String(kind) + QStringLiteral("*")},
                       QDir::Files);
    }
    // The business name at the live path, read the way the terminal opens it.
    QString liveBusiness() const {
        // The store is a temporary that closes again when the call ends, so nothing stays open at
        // the live path.
        return PosStore::open(temp.path())->setting(QStringLiteral("businessName"));
    }

    // The order counts: both folders outlive the stores and the preparation, and the watched files
    // outlive the preparation that was given their address.
    test::TempDatabase source;
    test::TempDatabase temp;
    QString copy;
    std::unique_ptr<PosStore> live;
    WatchedFiles files;
    std::shared_ptr<InitialBackupRestore> prepared;
    RestoreResult result;
};

// Each fixture test gets one fresh pair of bar and empty installation; tests that need several
// build more of the struct themselves.
class InitialBackupRestoreTest : public testing::Test, public NewInstallation {};

} // namespace

TEST_F(InitialBackupRestoreTest, RestoresTheCopyWithItsMarksAndKeepsTheEmptyDatabase) {
    const QStringList chosenFolder = QDir(source.dir()).entryList(QDir::Files);
    ASSERT_EQ(prepareRefusal(copy), test::kPassed);
    EXPECT_EQ(prepared->sourceName(), QStringLiteral("copia.sqlite"));
    EXPECT_EQ(prepared->owner().name, QStringLiteral("Olga"));
    EXPECT_EQ(prepared->description().businessName, QStringLiteral("Bar Luna"));
    EXPECT_TRUE(QFileInfo(files.made).isDir());

    // A wrong PIN does not spend the preparation: the next line restores with the same one.
    EXPECT_EQ(restoreRefusal(QStringLiteral("000000")), QStringLiteral("PIN incorrecto."));
    EXPECT_EQ(restoreRefusal(), test::kPassed);
    EXPECT_FALSE(live->isOpen());
    EXPECT_EQ(result.databasePath, QDir::cleanPath(temp.path()));
    test::awaitTask(prepared->dispose());
    EXPECT_FALSE(QFileInfo::exists(files.made));

    // Nothing was written beside the chosen file, and its counters never saw the wrong PIN.
    EXPECT_EQ(QDir(source.dir()).entryList(QDir::Files), chosenFolder);
    {
        // Opened read-only so that the check cannot itself change the chosen file.
        SQLite::Database chosen(copy.toStdString(), SQLite::OPEN_READONLY);
        EXPECT_EQ(test::countOf(chosen, "SELECT SUM(failed) FROM employees"), 0);
    }

    SQLite::Database restored(temp.path().toStdString(), SQLite::OPEN_READONLY);
    EXPECT_EQ(sql::text(restored, "SELECT value FROM settings WHERE key = 'businessName'"),
              QStringLiteral("Bar Luna"));
    EXPECT_EQ(sql::text(restored, "SELECT value FROM settings WHERE key = 'platform.enabled'"),
              QStringLiteral("0"));
    EXPECT_EQ(sql::text(restored, "SELECT value FROM settings WHERE key = 'initialRestoreNeedsLink'"),
              QStringLiteral("1"));
    // The bucket was ready in the bar and no longer is here. The next count shows that its row
    // survived, since an empty table would satisfy this line too.
    EXPECT_EQ(test::countOf(restored, "SELECT COUNT(*) FROM stockBuckets WHERE ready <> 0"), 0);
    EXPECT_EQ(test::countOf(restored, "SELECT COUNT(*) FROM stockBuckets"), 1);
    EXPECT_EQ(test::countOf(restored, "SELECT COUNT(*) FROM audit WHERE action = 'backupRestoredAtSetup'"),
              1);
    // The failed attempt was recorded in the restored data, although the chosen file knows nothing
    // of it.
    EXPECT_EQ(test::countOf(restored, "SELECT COUNT(*) FROM audit WHERE action = 'pinFailed'"), 1);

    ASSERT_EQ(besideLive(".antes-restauracion-").size(), 2); // the copy and its digest
    ASSERT_EQ(besideLive(".retencion-").size(), 1);
    EXPECT_TRUE(besideLive(".restaurada-").isEmpty());
    // In Qt's permission bits 0x0070 is the group and 0x0007 everyone else. A file with mode 0600
    // reads 0x6600 and gives 0, while 0644 reads 0x6644 and would give 0x44.
    for (const QString& kept :
         {result.previousCopyPath, temp.filePath(besideLive(".retencion-").first()), temp.path()})
        EXPECT_EQ(QFileInfo(kept).permissions().toInt() & 0x0077, 0) << kept.toStdString();
    // The file set aside is the empty installation itself, which is why it holds no employees.
    SQLite::Database retained(temp.filePath(besideLive(".retencion-").first()).toStdString(),
                              SQLite::OPEN_READONLY);
    EXPECT_EQ(test::countOf(retained, "SELECT COUNT(*) FROM employees"), 0);
}

TEST_F(InitialBackupRestoreTest, RefusesACopyThatCannotTakeOverAndLeavesNoFolder) {
    const QString another = QStringLiteral("Elige una copia distinta de la base en uso.");
    const QString owner = QStringLiteral("La copia debe tener una Administración activa.");
    const QString symlinkPath = source.filePath(QStringLiteral("enlace.sqlite"));
    const QString hardLinkPath = source.filePath(QStringLiteral("segundo.sqlite"));
    ASSERT_EQ(::symlink(temp.path().toUtf8().constData(), symlinkPath.toUtf8().constData()), 0);
    ASSERT_EQ(::link(temp.path().toUtf8().constData(), hardLinkPath.toUtf8().constData()), 0);
    // A relative path, a symbolic link and a hard link all name the live file under different
    // text, so comparing path strings would miss them. The hard link has no target to resolve and
    // is recognised only by the identity of the file.
    EXPECT_EQ(prepareRefusal(QDir::current().relativeFilePath(temp.path())), another);
    EXPECT_EQ(prepareRefusal(symlinkPath), another);
    EXPECT_EQ(prepareRefusal(hardLinkPath), another);

    struct Case {
        const char* name;
        const char* edit;
        QString refusal;
    };
    // Exactly one active owner is accepted: the first edit leaves none, the second adds "o2"
    // beside the existing one, and both meet the same sentence.
    const Case cases[] = {
        {"no active owner", "UPDATE employees SET active = 0", owner},
        {"two owners",
         "INSERT INTO employees(id, name, role, salt, pinHash, active, failed, lockedUntil) "
         "SELECT 'o2', 'Otra', 'owner', salt, pinHash, 1, 0, 0 FROM employees",
         owner},
        {"public demo", "INSERT OR REPLACE INTO settings(key, value) VALUES ('publicDemo', '1')",
         QStringLiteral("La demo pública no sirve como copia del bar.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each edit damages the copy for good, so each case starts from an installation of its
        // own.
        NewInstallation other;
        other.editCopy(c.edit);
        EXPECT_EQ(other.prepareRefusal(other.copy), c.refusal);
        // Shows that a folder was really made, without which its absence on the next line would
        // prove nothing.
        EXPECT_FALSE(other.files.made.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(other.files.made));
    }
}

TEST_F(InitialBackupRestoreTest, ABusinessRowBeforeTheSwapRefusesWithNothingMoved) {
    ASSERT_EQ(prepareRefusal(copy), test::kPassed);
    // Added after the preparation has passed, so the emptiness of the live database must be
    // checked again at the restore.
    test::addEmployee(internal(*live).database(), QStringLiteral("w1"), StaffRole::waiter);
    EXPECT_EQ(
        restoreRefusal(),
        QStringLiteral(
            "Este TPV ya contiene datos. No se sustituyen desde el inicio; usa Copias en Administración."));
    EXPECT_TRUE(live->isOpen());
    EXPECT_TRUE(besideLive(".").isEmpty());
    // Refused before the body: the same preparation is still good once the row is gone.
    sql::exec(internal(*live).database(), "DELETE FROM employees");
    EXPECT_EQ(restoreRefusal(), test::kPassed);
}

TEST_F(InitialBackupRestoreTest, WhileTheBodyRunsNoSecondRestoreNorSetupStarts) {
    ASSERT_EQ(prepareRefusal(copy), test::kPassed);
    NewInstallation second;
    QString secondRefusal;
    QString setupRefusal;
    RestoreOptions options;
    // The hook runs inside the restore, before the replacement, which is the moment when a second
    // restore and a setup have to be turned away.
    options.beforeReplace = [&]() -> QCoro::Task<void> {
        // Preparing another copy is still allowed at this point; it is the restore on the next
        // line that is refused.
        auto again = test::awaitTask(InitialBackupRestore::prepare(*live, second.copy));
        secondRefusal = test::refusalOf([&] { test::awaitTask(again->restore(kCopyPin)); });
        setupRefusal = test::refusalOf([&] {
            test::awaitTask(
                live->setup(QStringLiteral("Otro"), QStringLiteral("Ana"), QStringLiteral("123456")));
        });
        // With no co_await in its body, the lambda is a coroutine only through this statement.
        co_return;
    };
    EXPECT_EQ(restoreRefusal(kCopyPin, options), test::kPassed);
    EXPECT_EQ(secondRefusal, QStringLiteral("Ya hay una restauración en curso."));
    EXPECT_EQ(setupRefusal, QStringLiteral("Espera a que termine la restauración."));
}

TEST(InitialBackupRestore, EveryFailureAfterTheCloseLeavesTheEmptyDatabaseInPlace) {
    struct Case {
        const char* name;
        bool failLink = false;
        bool failReplace = false;
        bool leftoverLog = false;
        std::optional<RestoreStep> fault;
        // How many ".incompleta-" files stay behind: one when the restored file fails its check,
        // none in the other cases.
        int incomplete = 0;
    };
    const Case cases[] = {
        {"live file renamed away", true, false, false, std::nullopt},
        {"restored file moved in", false, true, false, std::nullopt},
        {"log left beside the live path", false, false, true, std::nullopt},
        {"restored file fails its check", false, false, false, RestoreStep::reopen, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewInstallation bar;
        ASSERT_EQ(bar.prepareRefusal(bar.copy), test::kPassed);
        bar.files.failLink = c.failLink;
        bar.files.failReplace = c.failReplace;
        if (c.leftoverLog)
            bar.files.phantom = QDir::cleanPath(bar.temp.path()) + QStringLiteral("-wal");
        RestoreOptions options;
        if (c.fault)
            options.fault = [step = *c.fault](RestoreStep at) {
                if (at == step)
                    throw std::runtime_error("fault");
            };
        EXPECT_EQ(bar.restoreRefusal(kCopyPin, options), kNotCompleted);
        // The live path still opens and does not carry the bar's name, so the empty database is
        // the one there.
        EXPECT_NE(bar.liveBusiness(), QStringLiteral("Bar Luna"));
        EXPECT_TRUE(bar.besideLive(".restaurada-").isEmpty());
        EXPECT_EQ(bar.besideLive(".incompleta-").size(), c.incomplete);
        // The copy of the previous database and its digest survive each of these failures.
        EXPECT_EQ(bar.besideLive(".antes-restauracion-").size(), 2);
        // The same preparation is refused the second time, even with the right PIN, unlike after a
        // refusal that came before the body.
        EXPECT_EQ(bar.restoreRefusal(), kChooseAgain);
    }
}

TEST(InitialBackupRestore, PathsWithASingleQuoteAreCopied) {
    test::TempDatabase folders;
    // A single quote ends a string literal in SQL, so a path placed in a statement without
    // escaping would break it. The folder, the copy and the live database's path all carry one
    // here.
    const QString quoted = folders.filePath(QStringLiteral("d'Olga"));
    ASSERT_TRUE(QDir().mkpath(quoted));
    NewInstallation bar;
    const QString copy = QDir(quoted).filePath(QStringLiteral("copia de l'Olga.sqlite"));
    ASSERT_TRUE(QFile::copy(bar.copy, copy));
    QFile::copy(digestPath(bar.copy), digestPath(copy));
    // The first live store is closed before the installation is moved to the quoted folder.
    bar.live.reset();
    const QString livePath = QDir(quoted).filePath(QStringLiteral("pos.sqlite"));
    bar.live = PosStore::open(livePath);
    ASSERT_EQ(bar.prepareRefusal(copy), test::kPassed);
    EXPECT_EQ(bar.restoreRefusal(), test::kPassed);
    EXPECT_EQ(PosStore::open(livePath)->setting(QStringLiteral("businessName")), QStringLiteral("Bar Luna"));
    EXPECT_TRUE(QFileInfo::exists(bar.result.previousCopyPath));
}

TEST_F(InitialBackupRestoreTest, APreparationRemovesOnlyFoldersThatAStoppedOneLeft) {
    ASSERT_EQ(prepareRefusal(copy), test::kPassed);
    const QString temporary = QDir::tempPath();
    QTemporaryDir left(QDir(temporary).filePath(QStringLiteral("norvan-initial-restore-XXXXXX")));
    ASSERT_TRUE(left.isValid());
    // Removing this folder is the work of the preparation under test, so the object must not do it
    // at the end.
    left.setAutoRemove(false);
    ASSERT_TRUE(QFile::copy(copy, left.filePath(QStringLiteral("candidate.sqlite"))));
    // A stopped preparation's folder is older than a minute; one just made may not hold its lock yet.
    const utimbuf stopped{time(nullptr) - 120, time(nullptr) - 120};
    // The age is set last, because copying the candidate into the folder renews the folder's
    // modification time. At 120 seconds it is past the minute; justMade, created next, is not.
    ASSERT_EQ(::utime(left.path().toUtf8().constData(), &stopped), 0);
    QTemporaryDir justMade(QDir(temporary).filePath(QStringLiteral("norvan-initial-restore-XXXXXX")));
    ASSERT_TRUE(justMade.isValid());
    QTemporaryDir otherKind(QDir(temporary).filePath(QStringLiteral("norvan-restore-XXXXXX")));
    ASSERT_TRUE(otherKind.isValid());
    // A link of the same prefix must not lead the removal into the folder it names.
    const QString linked = source.filePath(QStringLiteral("ajena"));
    ASSERT_TRUE(QDir().mkpath(linked));
    ASSERT_TRUE(QFile::copy(copy, QDir(linked).filePath(QStringLiteral("copia.sqlite"))));
    // Built from the abandoned folder's path, so the link begins with the prefix that the removal
    // looks for.
    const QString link = left.path() + QStringLiteral("-enlace");
    ASSERT_EQ(::symlink(linked.toUtf8().constData(), link.toUtf8().constData()), 0);

    NewInstallation second;
    EXPECT_EQ(second.prepareRefusal(second.copy), test::kPassed);
    // Removes the link itself, if it is still there, and not the folder it points to.
    QFile::remove(link);
    EXPECT_FALSE(QFileInfo::exists(left.path()));
    EXPECT_TRUE(QFileInfo::exists(otherKind.path()));
    EXPECT_TRUE(QFileInfo::exists(justMade.path()));
    EXPECT_TRUE(QFileInfo::exists(QDir(linked).filePath(QStringLiteral("copia.sqlite"))));
    // The first preparation, still held, kept its folder and restores.
    EXPECT_TRUE(QFileInfo(files.made).isDir());
    // An existing folder alone would not show that the first preparation was left whole; restoring
    // from it does.
    EXPECT_EQ(restoreRefusal(), test::kPassed);
}
