/*
 * Runs restoreTrainingBackup within the test process and checks which of two databases the live
 * path holds afterwards, told apart by their marker setting. Terminal prepares both and turns each
 * outcome into a text: "ok", the sentence of a refusal, or "error: " with the cause. Failures are
 * produced by FaultyFiles, which takes over the file moves, and by the fault function in
 * RestoreOptions, called with the step reached. The failure test closes its store before reading
 * the live path, so the answer comes from a fresh open of what is on disk.
 */
#include "data/staff/staff_operations.h"
#include "data/store/durable_files.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "services/backup/training_restore.h"
#include "support/await_task.h"
#include "support/schema_files.h"
#include "support/seeds.h"
#include "support/store_fixture.h"
#include "support/temp_database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gmock/gmock.h>
#include <stdexcept>
#include <unistd.h>

using namespace norvan;

namespace {

const QString kPin = QStringLiteral("135790");
// Expected when the failure comes after the store has been closed. Earlier failures keep the store
// open and surface with their own cause.
const QString kInterrupted = QStringLiteral(
    "Restauración interrumpida. Base anterior conservada: reinicia el TPV antes de continuar.");

// Moves that fail at a chosen link, replacement or copy.
class FaultyFiles : public RestoreFiles {
public:
    // Each flag makes its call throw before the base class acts, so the disk stays as it was just
    // before that move.
    bool failLink = false;
    bool failReplace = false;
    bool failCopy = false;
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
    QString temporaryFolder(const QString& parent, const QString& prefix) override {
        // Never made to fail; the path is kept so that a test can check where the working folder
        // was and that it is gone.
        made = RestoreFiles::temporaryFolder(parent, prefix);
        return made;
    }
    void copy(const QString& from, const QString& to) override {
        if (failCopy)
            throw std::runtime_error("copy refused");
        RestoreFiles::copy(from, to);
    }
    QString made;
};

void setMarker(SQLite::Database& db, const char* value) {
    test::setOption(db, "marker", QString::fromLatin1(value));
}

// A terminal with its owner signed in, a copy of its database marked "copia" and the live file
// marked "vivo".
struct Terminal {
    Terminal() {
        store = PosStore::open(temp.path());
        test::awaitTask(store->setup(QStringLiteral("Bar Luna"), QStringLiteral("Olga"), kPin));
        owner = StaffOperations(*store).employees().first();
        test::signIn(*store, owner.id);
        copy = temp.filePath(QStringLiteral("copia.sqlite"));
        // The copy is taken before either marker is set, and the two files are then marked
        // separately; otherwise both would carry the same one.
        store->backup(copy);
        {
            SQLite::Database db(copy.toStdString(), SQLite::OPEN_READWRITE);
            setMarker(db, "copia");
        }
        // Changed on purpose: its recorded digest no longer holds.
        QFile::remove(digestPath(copy));
        setMarker(internal(*store).database(), "vivo");
    }

    QString restore(RestoreOptions options = RestoreOptions(), const QString& pin = kPin) {
        return restoreFrom(copy, std::move(options), pin);
    }
    // The final sentence is returned bare for a PosException, the interrupted one included, and
    // other exceptions get the "error: " prefix, so a test can tell a refusal from a fault. The
    // result member is only written on success.
    QString restoreFrom(const QString& path, RestoreOptions options = RestoreOptions(),
                        const QString& pin = kPin) {
        try {
            result = test::awaitTask(restoreTrainingBackup(*store, path, pin, std::move(options)));
            return QStringLiteral("ok");
        } catch (const PosException& refusal) {
            return refusal.message();
        } catch (const std::exception& error) {
            return QStringLiteral("error: ") + QString::fromUtf8(error.what());
        }
    }
    // Which data the live path holds once opened the way the terminal opens it.
    QString liveMarker() const {
        auto reopened = PosStore::open(temp.path());
        return reopened->setting(QStringLiteral("marker"));
    }
    int sideFiles(const char* kind) const {
        // For ".retencion-" the pattern is pos.sqlite.retencion-*.sqlite. Ending in .sqlite, it
        // leaves out log files such as those in -wal or -shm.
        return QDir(temp.dir())
            .entryList({QStringLiteral("pos.sqlite") + QLatin1String(kind) + QStringLiteral("*.sqlite")},
                       QDir::Files)
            .size();
    }

    // Declared before the store, so it is destroyed after it: the database is closed before its
    // temporary folder goes.
    test::TempDatabase temp;
    std::unique_ptr<PosStore> store;
    Employee owner;
    QString copy;
    RestoreResult result;
};

// Gives each TEST_F its own terminal. The failure test builds Terminal itself instead, because it
// needs a new one for each case.
class TrainingRestoreTest : public testing::Test, public Terminal {};

} // namespace

TEST(TrainingRestore, EveryFailureLeavesOneWholeDatabase) {
    struct Case {
        const char* name;
        // Empty when the failure comes from a file move or from a second connection and not from a
        // named step.
        std::optional<RestoreStep> fault;
        int failMove = 0; // 1: the link to the retained name, 2: the replacement of the live file
        bool failCopy = false;
        bool idleConnection = false;
        // True when the restore had already closed the store. It then stays closed, and
        // resumeAfterFailure must not be called.
        bool interrupted = false;
        int preRestore = 0;
        int incomplete = 0;
    };
    // The cases follow the restore's course. From the checkpoint on, a pre-restore copy exists and
    // is kept; from the idle connection on, the store is closed. In the last case the restored
    // file was already in place, so the old database has to come back and the rejected one stays
    // under ".incompleta-".
    const Case cases[] = {
        {"candidate copy", RestoreStep::candidateCopy},
        {"candidate check", RestoreStep::candidateVerify},
        {"restored file copy", std::nullopt, 0, true},
        {"pre-restore copy", RestoreStep::preRestoreCopy},
        {"checkpoint", RestoreStep::checkpoint, 0, false, false, false, 1},
        {"connection left open", std::nullopt, 0, false, true, true, 1},
        {"live linked aside", std::nullopt, 1, false, false, true, 1},
        {"restored file moved in", std::nullopt, 2, false, false, true, 1},
        {"reopen", RestoreStep::reopen, 0, false, false, true, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Terminal t;

        FaultyFiles files;
        files.failLink = c.failMove == 1;
        files.failReplace = c.failMove == 2;
        files.failCopy = c.failCopy;
        RestoreOptions options;
        options.files = &files;
        bool resumed = false;
        options.resumeAfterFailure = [&resumed] { resumed = true; };
        if (c.fault)
            options.fault = [step = *c.fault](RestoreStep at) {
                if (at == step)
                    throw std::runtime_error("step refused");
            };
        std::unique_ptr<SQLite::Database> other;
        if (c.idleConnection) {
            // Open after one read: it holds the log, though no transaction.
            other = std::make_unique<SQLite::Database>(t.temp.path().toStdString(), SQLite::OPEN_READWRITE);
            other->execAndGet("SELECT COUNT(*) FROM settings");
        }

        const QString outcome = t.restore(options);
        // Dropped before the live path is read, so that the check below is not made beside the
        // connection that caused the failure.
        other.reset();
        if (c.interrupted)
            EXPECT_EQ(outcome, kInterrupted);
        else
            EXPECT_TRUE(outcome.startsWith(QStringLiteral("error: "))) << outcome.toStdString();
        EXPECT_EQ(t.store->isOpen(), !c.interrupted);
        EXPECT_EQ(resumed, !c.interrupted);
        t.store.reset();
        EXPECT_EQ(t.liveMarker(), QStringLiteral("vivo"));
        EXPECT_EQ(t.sideFiles(".antes-restauracion-"), c.preRestore);
        EXPECT_EQ(t.sideFiles(".incompleta-"), c.incomplete);
        // Zero also where the link had been made and only the replacement failed: after a failure
        // the extra name for the live file must be taken away again.
        EXPECT_EQ(t.sideFiles(".retencion-"), 0);
        EXPECT_EQ(t.sideFiles(".restaurada-"), 0);
        EXPECT_TRUE(QFileInfo(files.made).fileName().startsWith(QStringLiteral("norvan-restore-")));
        // A working folder beside the database, not in the system's temporary folder, keeps the
        // working files next to the file they are to replace.
        EXPECT_EQ(QFileInfo(files.made).absolutePath(), QFileInfo(t.temp.path()).absolutePath());
        EXPECT_FALSE(QFileInfo::exists(files.made));
    }
}

TEST_F(TrainingRestoreTest, AReaderOnTheLiveFileStopsTheRestoreBeforeTheStoreCloses) {
    SQLite::Database reader(temp.path().toStdString(), SQLite::OPEN_READONLY);
    // One step with rows still to come keeps a read transaction open. The write that follows goes
    // to the log after the reader's snapshot, so the log cannot be fully emptied into the
    // database. Unlike the idle connection in the test above, this is noticed while the store is
    // still open.
    SQLite::Statement reading(reader, "SELECT key FROM settings");
    ASSERT_TRUE(reading.executeStep());
    setMarker(internal(*store).database(), "vivo");
    EXPECT_EQ(restore(),
              QStringLiteral("La base en uso sigue abierta en otra conexión: no se ha restaurado."));
    EXPECT_TRUE(store->isOpen());
    EXPECT_EQ(store->setting(QStringLiteral("marker")), QStringLiteral("vivo"));
}

// Clears one obstacle at a time, so each call gets as far as the next check; the sentences prove
// the order of the checks.
TEST_F(TrainingRestoreTest, RefusalsComeInOrderAndChangeNothing) {
    const QString demoCopy = temp.filePath(QStringLiteral("demo.sqlite"));
    store->backup(demoCopy);
    {
        SQLite::Database db(demoCopy.toStdString(), SQLite::OPEN_READWRITE);
        test::setOption(db, "publicDemo", "1");
    }
    QFile::remove(digestPath(demoCopy));
    const QString old = temp.filePath(QStringLiteral("vieja.sqlite"));
    test::createFileAtVersion(old, 3)->exec("PRAGMA user_version = 0");
    const QString link = temp.filePath(QStringLiteral("enlace.sqlite"));
    QFile::link(temp.path(), link);
    const QString hard = temp.filePath(QStringLiteral("dura.sqlite"));
    // A hard link is a second name for the same file and has no target to resolve, so comparing
    // resolved paths would not reveal it. The leading :: is needed because the local variable link
    // hides the function.
    ASSERT_EQ(::link(temp.path().toUtf8().constData(), hard.toUtf8().constData()), 0);
    const QString dotted = temp.dir() + QStringLiteral("/../") + QFileInfo(temp.dir()).fileName() +
                           QStringLiteral("/pos.sqlite");
    const QString other = QStringLiteral("Elige una copia distinta de la base en uso.");

    store->setPublicDemo(true);
    EXPECT_EQ(restore(), QStringLiteral("La demo pública no restaura bases de otros terminales."));
    store->setPublicDemo(false);
    store->setActor(std::nullopt);
    EXPECT_EQ(restore(), QStringLiteral("Identifícate antes de continuar."));
    test::signIn(*store, owner.id);
    EXPECT_EQ(restore({}, QStringLiteral("000000")), QStringLiteral("PIN incorrecto."));
    for (const QString& same : {link, hard, dotted})
        EXPECT_EQ(restoreFrom(same), other) << same.toStdString();
    EXPECT_EQ(restoreFrom(old), QStringLiteral("Versión de copia no compatible."));
    EXPECT_EQ(restoreFrom(demoCopy),
              QStringLiteral("Una copia de la demo no se restaura sobre la base del servicio."));
    // A copy without its one active owner, as the first copy of an empty terminal was.
    for (const char* change :
         {"UPDATE employees SET active = 0",
          "INSERT INTO employees(id, name, role, salt, pinHash, active, failed, lockedUntil) "
          "VALUES ('segunda', 'Ana', 'owner', '', '', 1, 0, 0)"}) {
        const QString owners = temp.filePath(QStringLiteral("propietarias.sqlite"));
        store->backup(owners);
        SQLite::Database(owners.toStdString(), SQLite::OPEN_READWRITE).exec(change);
        QFile::remove(digestPath(owners));
        EXPECT_EQ(restoreFrom(owners), QStringLiteral("La copia debe tener una Administración activa."))
            << change;
        QFile::remove(owners);
    }
    RestoreOptions signsOut;
    // Signs the user out after the PIN was accepted and before the swap, so the restore has to
    // check the session again and not rely on the first check.
    signsOut.beforeReplace = [this]() -> QCoro::Task<void> {
        store->setActor(std::nullopt);
        co_return;
    };
    EXPECT_EQ(restore(signsOut), QStringLiteral("La sesión cambió: vuelve a autorizar la restauración."));

    EXPECT_TRUE(store->isOpen());
    EXPECT_EQ(store->setting(QStringLiteral("marker")), QStringLiteral("vivo"));
    // Holds after the late refusal too: a restore that was refused leaves no pre-restore copy
    // behind.
    EXPECT_EQ(sideFiles(".antes-restauracion-"), 0);
    EXPECT_EQ(sideFiles(".restaurada-"), 0);
}

TEST_F(TrainingRestoreTest, AnOlderCopyTakesThePlaceAndCarriesTheNumbering) {
    const QString old = temp.filePath(QStringLiteral("v9.sqlite"));
    {
        const auto file = test::createFileAtVersion(old, 9);
        test::setOption(*file, "marker", "copia");
        // The version 9 file has no employees of its own here, and a copy without an active owner
        // would be refused.
        file->exec("INSERT INTO employees(id, name, role, salt, pinHash, active, failed, lockedUntil) "
                   "VALUES ('olga', 'Olga', 'owner', '', '', 1, 0, 0)");
    }
    SQLite::Database& db = internal(*store).database();
    for (int i = 1; i <= 5; ++i) {
        const QString orderId = QStringLiteral("o%1").arg(i);
        test::addOpenOrder(db, orderId, owner.id);
        test::ReceiptSeed receipt;
        receipt.id = QStringLiteral("r%1").arg(i);
        receipt.orderId = orderId;
        receipt.number = QStringLiteral("T%1").arg(i, 6, 10, QLatin1Char('0'));
        test::seed(db, receipt);
    }
    bool stopped = false;
    RestoreOptions options;
    options.beforeReplace = [&stopped]() -> QCoro::Task<void> {
        stopped = true;
        co_return;
    };

    ASSERT_EQ(restoreFrom(old, options), QStringLiteral("ok"));
    EXPECT_TRUE(stopped);
    // After success the store stays closed, since the file it had open is no longer the one at the
    // live path; the caller has to open it again.
    EXPECT_FALSE(store->isOpen());
    EXPECT_EQ(result.databasePath, QFileInfo(temp.path()).absoluteFilePath());
    EXPECT_TRUE(QFileInfo::exists(result.previousCopyPath));
    EXPECT_EQ(sideFiles(".antes-restauracion-"), 1);
    // Success keeps the replaced database under its retained name, whereas the failures above
    // leave none.
    EXPECT_EQ(sideFiles(".retencion-"), 1);
    EXPECT_EQ(sideFiles(".restaurada-"), 0);
    // The database holds the staff's PIN hashes and salts, so other accounts on the machine must
    // not be able to read it.
    EXPECT_EQ(QFileInfo(temp.path()).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);

    auto restored = PosStore::open(temp.path());
    EXPECT_EQ(restored->setting(QStringLiteral("marker")), QStringLiteral("copia"));
    // The old copy has no receipts while the replaced database had reached T000005, so the floor
    // is 5 and the next ticket is T000006.
    EXPECT_EQ(restored->setting(QStringLiteral("documentNumberFloor")), QStringLiteral(R"({"T":5})"));
    // The audit row is written into the restored database, yet its actor is the owner who was
    // signed in on the replaced one. Its detail names the five receipts that the copy lacks.
    EXPECT_EQ(
        test::countOf(internal(*restored).database(),
                      "SELECT COUNT(*) FROM audit WHERE action = 'backupRestored' AND actor = ? AND detail = "
                      "'Restauración autorizada; copia previa conservada · fuera de la copia: "
                      "T000001…T000005 · la numeración sigue en T000006'",
                      owner.id),
        1);
}
