/*
 * Opens store files on disk and checks what the caller gets back: a working store with its lock
 * held, or a TerminalStorageFailure with a kind and often a log path. The lock tests go through
 * openLockedLocalStore, with failureOf turning the thrown failure into a value to inspect. The
 * upgrade tests go through openLocalStore and seed their state in one scope, so the first store is
 * gone before the same path is opened again. What passes from one open to the next is what lies on
 * disk: the database, terminal.lock and the copias folder.
 */
#include "data/backups/upgrade_backups.h"
#include "data/store/pos_store_internal.h"
#include "services/startup_storage.h"

#include "data/store/sql.h"
#include "support/store_fixture.h"
#include "support/temp_database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <gmock/gmock.h>
#include <thread>
#include <unistd.h>

using namespace norvan;
using norvan::test::TempDatabase;

namespace {

// Returns the failure as a value so a test can check several of its parts. If the open succeeds,
// the test is already marked as failed, and the returned unavailable value only lets the caller
// run on. Exceptions of other types are not caught here and end the test.
TerminalStorageFailure failureOf(const QString& path) {
    try {
        openLockedLocalStore(path);
    } catch (const TerminalStorageFailure& failure) {
        return failure;
    }
    ADD_FAILURE() << "the open succeeded";
    return TerminalStorageFailure(StorageFailureKind::unavailable, std::nullopt);
}

// A file that cannot be opened reads as a null string, so the substring checks on a log fail with
// a plain mismatch.
QString readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// The kind depends on three inputs together: the code with its source, whether the lock was being
// taken, and which system's code table applies. EWOULDBLOCK shows why the stage matters: it means
// alreadyOpen while locking but only unavailable afterwards.
TEST(StorageFailureKind, ClassifiesByCodesOnly) {
    using S = StorageError::Source;
    using K = StorageFailureKind;
    // The code table is a field of its own, so the Windows numbers are checked on whatever system
    // runs the test.
    struct Case {
        StorageError error;
        bool lockStage;
        SystemCodes codes;
        K kind;
    };
    // For SQLite the low byte alone does not decide. 1032, 264 and 776 all have low byte 8 (1032 =
    // 4 * 256 + 8), yet only 1032 shares the permission kind of plain 8, while the other two are
    // unavailable. A mapping that masks with 0xff before looking at the full code would break
    // those two rows.
    const QList<Case> cases{
        {{S::system, EWOULDBLOCK}, true, SystemCodes::posix, K::alreadyOpen},
        {{S::system, EWOULDBLOCK}, false, SystemCodes::posix, K::unavailable},
        {{S::system, EACCES}, false, SystemCodes::posix, K::permission},
        {{S::system, EPERM}, true, SystemCodes::posix, K::permission},
        {{S::system, EROFS}, true, SystemCodes::posix, K::permission},
        {{S::system, ENOSPC}, false, SystemCodes::posix, K::full},
        {{S::system, EDQUOT}, true, SystemCodes::posix, K::full},
        {{S::system, ENOTDIR}, true, SystemCodes::posix, K::unavailable},
        {{S::system, 32}, true, SystemCodes::windows, K::alreadyOpen},
        {{S::system, 33}, false, SystemCodes::windows, K::unavailable},
        {{S::system, 5}, false, SystemCodes::windows, K::permission},
        {{S::system, 112}, false, SystemCodes::windows, K::full},
        {{S::sqlite, 8}, false, SystemCodes::posix, K::permission},
        {{S::sqlite, 3}, false, SystemCodes::posix, K::permission},
        {{S::sqlite, 11}, false, SystemCodes::posix, K::damaged},
        {{S::sqlite, 26}, false, SystemCodes::posix, K::damaged},
        {{S::sqlite, 13}, false, SystemCodes::posix, K::full},
        {{S::sqlite, 266}, false, SystemCodes::posix, K::unavailable}, // SQLITE_IOERR_READ: low bits 10
        {{S::sqlite, 1032}, false, SystemCodes::posix, K::permission}, // SQLITE_READONLY_DBMOVED
        {{S::sqlite, 264}, false, SystemCodes::posix, K::unavailable}, // SQLITE_READONLY_RECOVERY
        {{S::sqlite, 776}, false, SystemCodes::posix, K::unavailable}, // SQLITE_READONLY_ROLLBACK
        {{S::format, 0}, false, SystemCodes::posix, K::damaged},
        {{S::other, 0}, true, SystemCodes::posix, K::unavailable},
    };
    for (const Case& c : cases) {
        // The rows share one EXPECT, so the trace is what tells which source, code and stage
        // failed.
        SCOPED_TRACE(testing::Message()
                     << int(c.error.source) << " " << c.error.code << " lock " << c.lockStage);
        EXPECT_EQ(storageFailureKind(c.error, c.lockStage, c.codes), c.kind);
    }
}

// Both opens run in this one process, so the lock has to conflict between two holders in the same
// process, not just between two processes.
TEST(OpenLockedLocalStore, SecondOpenOnTheSameFileIsAlreadyOpenAtOnce) {
    TempDatabase db;
    LockedStore first = openLockedLocalStore(db.path());
    ASSERT_TRUE(first.store && first.lock.held());
    EXPECT_TRUE(QFile::exists(db.filePath(QStringLiteral("terminal.lock"))));

    // No wait is passed, so the refusal comes without waiting for the first holder.
    const TerminalStorageFailure second = failureOf(db.path());
    EXPECT_EQ(second.kind(), StorageFailureKind::alreadyOpen);
    ASSERT_TRUE(second.logPath());
    EXPECT_THAT(readAll(*second.logPath()).toStdString(), testing::HasSubstr("Arranque: bloqueo local"));
    EXPECT_NO_THROW(first.store->setting(QStringLiteral("businessName"))); // the first keeps working

    // The store is closed before the lock is released. In the other order a second opener could
    // get the lock while this one still has the database open.
    first.store->close();
    first.lock.release();
    // The LockedStore returned here is a temporary and is gone at the end of the statement. The
    // file is still there afterwards, so its mere presence does not mean that a terminal is
    // running.
    EXPECT_NO_THROW(openLockedLocalStore(db.path()));
    EXPECT_TRUE(QFile::exists(db.filePath(QStringLiteral("terminal.lock"))))
        << "the lock file is never deleted";
}

// The third argument is the longest time to wait for the lock. The holder lets go after about 300
// ms, well inside the 5000 ms allowed, so the second open must succeed instead of reporting
// alreadyOpen.
TEST(OpenLockedLocalStore, WaitsForTheLockOnlyWhenAskedTo) {
    TempDatabase db;
    auto first = std::make_unique<LockedStore>(openLockedLocalStore(db.path()));
    // The thread drops the store first and the lock second, as an orderly shutdown does. The main
    // thread leaves first alone until the join, so the two do not touch it at the same time.
    std::thread releaser([&first] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        first->store.reset();
        first->lock.release();
    });
    LockedStore second;
    // This has to be an EXPECT. An ASSERT would return from the test with the thread still
    // joinable, and the destructor of std::thread would then terminate the whole program.
    EXPECT_NO_THROW(second = openLockedLocalStore(db.path(), std::chrono::milliseconds(5000)));
    releaser.join();
    EXPECT_TRUE(second.lock.held());
}

TEST(OpenLockedLocalStore, TextFileIsDamagedAndKeptAsItWas) {
    TempDatabase db;
    {
        // The inner scope closes the file, so all the text is on disk before the store tries to
        // open it. At 16 bytes a line in UTF-8, 200 lines make 3200 bytes, so the file is neither
        // empty nor tiny.
        QFile text(db.path());
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write(QByteArray("Mesa 1;2 cañas\n").repeated(200));
    }
    // Raw bytes are kept for the comparison, since decoding to text could hide a changed byte.
    const QByteArray before = [&] {
        QFile f(db.path());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    const TerminalStorageFailure failure = failureOf(db.path());
    EXPECT_EQ(failure.kind(), StorageFailureKind::damaged);
    ASSERT_TRUE(failure.logPath());
    EXPECT_THAT(readAll(*failure.logPath()).toStdString(), testing::HasSubstr("Arranque: abrir base"));
    QFile after(db.path());
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    // Equal content shows that the failed open neither truncated the file nor wrote a fresh
    // database over it.
    EXPECT_EQ(after.readAll(), before);
    // The lock of the failed attempt was let go.
    EXPECT_EQ(failureOf(db.path()).kind(), StorageFailureKind::damaged);
}

// The link dangles: its target does not exist. Opening it with ordinary create flags would make
// the file at the far end, outside the place where the lock belongs.
TEST(OpenLockedLocalStore, ALinkAtTheLockFileIsUnavailableAndNeverFollowed) {
    TempDatabase db;
    const QString outside = db.filePath(QStringLiteral("fuera/terminal.lock"));
    // The target's folder must exist. Without it a followed link could not create anything, and
    // the later check that the outside file is missing would prove nothing.
    QDir().mkpath(QFileInfo(outside).absolutePath());
    ASSERT_TRUE(QFile::link(outside, db.filePath(QStringLiteral("terminal.lock"))));
    const TerminalStorageFailure failure = failureOf(db.path());
    EXPECT_EQ(failure.kind(), StorageFailureKind::unavailable);
    ASSERT_TRUE(failure.logPath());
    EXPECT_THAT(readAll(*failure.logPath()).toStdString(), testing::HasSubstr("Arranque: bloqueo local"));
    EXPECT_FALSE(QFileInfo::exists(outside));
    // The lock comes before the database, so a refused lock leaves no new database file behind.
    EXPECT_FALSE(QFileInfo::exists(db.path()));
}

TEST(OpenLockedLocalStore, FolderThatCannotBeCreatedIsPermissionWithoutLog) {
    // /sys refuses new folders even to root.
    const TerminalStorageFailure failure = failureOf(QStringLiteral("/sys/norvan-test/datos/pos.sqlite"));
    EXPECT_EQ(failure.kind(), StorageFailureKind::permission);
    // The failure has to reach the caller even when there is no log to point at, so code that
    // shows the log path must cope with it being empty.
    EXPECT_FALSE(failure.logPath());
}

// The folder exists but lacks the write bit, unlike the case where the folder itself cannot be
// made. Root is not held back by that bit, hence the skip.
TEST(OpenLockedLocalStore, UnwritableFolderIsPermission) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    TempDatabase db;
    const QString folder = db.filePath(QStringLiteral("locked"));
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(failureOf(QDir(folder).filePath(QStringLiteral("pos.sqlite"))).kind(),
              StorageFailureKind::permission);
    // The write bit is put back so that entries inside the folder can be removed again. The check
    // above is an EXPECT, so this line is reached even when the kind is wrong.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST(OpenLockedLocalStore, NewerVersionFileCarriesTheStoreSentence) {
    TempDatabase db;
    {
        // The file is made with plain SQLite, bypassing the store, so it can carry a user_version
        // of 9999. The scope closes this connection before the store opens the file.
        SQLite::Database raw(db.path().toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        raw.exec("CREATE TABLE t(x); PRAGMA user_version = 9999;");
    }
    const TerminalStorageFailure failure = failureOf(db.path());
    EXPECT_EQ(failure.refusal(),
              QStringLiteral("Esta base es de una versión más reciente del programa. No se ha "
                             "abierto ni modificado."));
}

// Three opens of one file: the first creates it with no staff and makes no copy, the second finds
// an older appVersion and an employee and makes one, and the third finds nothing left to do.
TEST(UpgradeBackup, CopiesOnceForANewVersionWhenThereIsStaff) {
    TempDatabase db;
    {
        auto store = openLocalStore(db.path());
        EXPECT_FALSE(store->startupNotice()) << "an empty database gets no copy";
        EXPECT_EQ(store->setting(QStringLiteral("appVersion")), QStringLiteral("0.22.3+101"));
        // Writing the older version straight into settings makes the next open look like the first
        // one after an upgrade. The employee added below is the other condition, since an empty
        // database gets no copy.
        sql::exec(internal(*store).database(),
                  "UPDATE settings SET value = '0.21.0' WHERE key = 'appVersion'");
        norvan::test::addEmployee(internal(*store).database(), QStringLiteral("e1"), StaffRole::owner);
    }
    // Heard on the opening thread, as the boot page's worker hears it.
    QList<int> heard;
    const CopyProgress record = [&heard](int percent) { heard.append(percent); };
    {
        auto store = openLocalStore(db.path(), record);
        ASSERT_FALSE(heard.isEmpty());
        // Sorted with no equal neighbours means strictly rising: 10, 10, 100 fails the second test
        // and 10, 5, 100 fails the first.
        EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end()) &&
                    std::adjacent_find(heard.begin(), heard.end()) == heard.end())
            << "each percent once, never going back";
        EXPECT_EQ(heard.last(), 100);
        EXPECT_EQ(store->startupNotice(),
                  QStringLiteral("Actualizado a 0.22.3+101. Antes se guardó una copia de tus "
                                 "datos (Copias › Copias de antes de actualizar)."));
        const QStringList copies =
            QDir(db.filePath(QStringLiteral("copias"))).entryList({QStringLiteral("*.sqlite")}, QDir::Files);
        // This must stop the test, because copies[0] is read next and an empty list has no such
        // element.
        ASSERT_EQ(copies.size(), 1);
        // The plus sign of the version becomes a dash in the name, so 0.22.3+101 is written as
        // 0.22.3-101. A date and 36 characters of hex digits and dashes follow.
        EXPECT_THAT(
            copies[0].toStdString(),
            testing::MatchesRegex(
                R"(^norvan-actualizacion-0\.22\.3-101-[0-9]{4}-[0-9]{2}-[0-9]{2}-[a-f0-9-]{36}\.sqlite$)"));
        EXPECT_EQ(
            norvan::test::countOf(internal(*store).database(),
                                  "SELECT COUNT(*) FROM audit WHERE action = 'upgradeBackup' AND detail = "
                                  "'Copia comprobada antes de usar 0.22.3+101 (antes: 0.21.0)'"),
            1);
    }
    // Cleared so that the emptiness check below speaks for the third open alone.
    heard.clear();
    auto again = openLocalStore(db.path(), record);
    EXPECT_FALSE(again->startupNotice());
    EXPECT_TRUE(heard.isEmpty()) << "no copy, no progress";
    EXPECT_EQ(QDir(db.filePath(QStringLiteral("copias")))
                  .entryList({QStringLiteral("*.sqlite")}, QDir::Files)
                  .size(),
              1);
}

// A backup that cannot be written must not keep the terminal from starting: the store still opens
// and the notice tells what happened.
TEST(UpgradeBackup, AFailedCopyOnlyChangesTheNoticeAndIsTriedAgain) {
    TempDatabase db;
    {
        auto store = openLocalStore(db.path());
        norvan::test::addEmployee(internal(*store).database(), QStringLiteral("e1"), StaffRole::owner);
        sql::exec(internal(*store).database(),
                  "UPDATE settings SET value = '0.21.0' WHERE key = 'appVersion'");
        // A plain file stands where the backup path needs a folder, so nothing can be created
        // below it. This fails for root as well, which a read-only folder would not.
        const QString blocker = db.filePath(QStringLiteral("not-a-folder"));
        QFile(blocker).open(QIODevice::WriteOnly);
        test::setOption(*store, "backupFolder", blocker + QStringLiteral("/copias"));
    }
    auto store = openLocalStore(db.path());
    ASSERT_TRUE(store->startupNotice());
    EXPECT_EQ(*store->startupNotice(),
              QStringLiteral("Actualizado a 0.22.3+101, pero no se pudo guardar la copia de "
                             "antes de actualizar. Revisa Copias y el espacio del disco."));
    // The old version stays recorded, and that is what makes the next open try the copy again.
    // Storing the new version after a failed copy would end the retries.
    EXPECT_EQ(store->setting(QStringLiteral("appVersion")), QStringLiteral("0.21.0"));
}
