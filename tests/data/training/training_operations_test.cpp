/*
 * Tests preparing a training database from the day's file and sealing a store as a public demo.
 * Each test starts from an open store on disk with staff, a product, settings and one paid order
 * with its receipt, signed in as the owner. The tests then follow the refusals in their order, the
 * protection of the day's file, what the copy keeps or loses, and the writes a sealed demo
 * rejects. Several of them close the store and open the file again, to judge what is on disk
 * rather than what the session remembers.
 */
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/schema_sql.h"
#include "data/store/sql.h"
#include "data/training/training_operations.h"
#include "support/refusal.h"
#include "support/schema_files.h"
#include "support/seeds.h"
#include "support/store_fixture.h"
#include "support/temp_database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <gmock/gmock.h>
#include <vector>

using namespace norvan;
using norvan::test::countOf;
using norvan::test::kPassed;
using norvan::test::refusalOf;
using norvan::test::TempDatabase;

namespace {

const QString kSameAsDay = QStringLiteral("La formación no puede usar la base del día.");
const QString kLeaveTraining = QStringLiteral("Sal antes de formación: se prepara desde la base del día.");

// What a statement that the database itself refuses says.
template <typename Call> QString failureOf(Call&& call) {
    try {
        call();
    } catch (const std::exception& failure) {
        return QString::fromUtf8(failure.what());
    }
    // The same value refusalOf gives for a call that went through, so both helpers can be compared
    // with kPassed.
    return kPassed;
}

class Training : public testing::Test {
protected:
    void SetUp() override {
        // The day's file gets a folder of its own, so that a test can reach it through a link to
        // the folder and the training file can land in a neighbouring one.
        QDir(temp.dir()).mkdir(QStringLiteral("dia"));
        day = temp.filePath(QStringLiteral("dia/pos.sqlite"));
        store = PosStore::open(day);
        test::addEmployee(db(), QStringLiteral("owner"), StaffRole::owner);
        test::addEmployee(db(), QStringLiteral("w1"), StaffRole::waiter);
        test::addProduct(db(), QStringLiteral("p1"));
        // The settings come in near pairs that test where the filter draws its line: pda.device.d1
        // is dropped but pdaX stays, and platform.terminalId is dropped but platform.other stays.
        test::setOption(db(), "printerAssign.barra", "cocina");
        test::setOption(db(), "tpv.ordenFamilias", "nombre");
        test::setOption(db(), "pda.device.d1", "{}");
        test::setOption(db(), "pdaX", "kept");
        test::setOption(db(), "platform.terminalId", "t");
        test::setOption(db(), "platform.other", "kept");
        test::setOption(db(), "backupFolder", "/copias");
        test::setOption(db(), "backupLastDay", "2026-10-13");
        // A sale that the copy must not contain, and whose receipt later proves that the day's
        // file survived the refused attempts.
        test::seed(db(), test::OrderSeed{.id = QStringLiteral("o1"),
                                         .employeeId = QStringLiteral("owner"),
                                         .status = QStringLiteral("paid")});
        test::seed(db(), test::ReceiptSeed{.id = QStringLiteral("r1"),
                                           .orderId = QStringLiteral("o1"),
                                           .number = QStringLiteral("T-1")});
        test::signIn(*store, QStringLiteral("owner"));
    }
    SQLite::Database& db() { return internal(*store).database(); }
    TrainingOperations training() { return TrainingOperations(*store); }

    TempDatabase temp;
    QString day;
    // Declared after temp, so it is destroyed first and the connection is closed before the
    // temporary database object goes.
    std::unique_ptr<PosStore> store;
};

// Each step removes the obstacle just met, so the next refusal is the one that comes after it: no
// actor, then a role too low, then a store already in training or demo mode.
TEST_F(Training, RefusalsComeInOrder) {
    store->setActor(std::nullopt);
    EXPECT_EQ(refusalOf([&] { training().createTrainingDatabase(); }),
              QStringLiteral("Identifícate antes de continuar."));
    test::signIn(*store, QStringLiteral("w1"));
    EXPECT_EQ(refusalOf([&] { training().createTrainingDatabase(); }),
              QStringLiteral("Esta acción necesita un encargado o el propietario."));
    test::signIn(*store, QStringLiteral("owner"));
    store->setTrainingMode(true);
    EXPECT_EQ(refusalOf([&] { training().createTrainingDatabase(); }), kLeaveTraining);
    // Training mode goes off again so that the demo flag alone has to cause the next refusal.
    store->setTrainingMode(false);
    store->setPublicDemo(true);
    EXPECT_EQ(refusalOf([&] { training().createTrainingDatabase(); }), kLeaveTraining);

    // A store in memory has no file from which a training path could be derived, so the call needs
    // an explicit target and succeeds once it has one.
    PosStore memory(std::make_unique<StoreConnection>(
        test::createFileAtVersion(QStringLiteral(":memory:"), schema::currentVersion)));
    test::addEmployee(internal(memory).database(), QStringLiteral("owner"), StaffRole::owner);
    test::signIn(memory, QStringLiteral("owner"));
    EXPECT_EQ(refusalOf([&] { TrainingOperations(memory).createTrainingDatabase(); }),
              QStringLiteral("Indica dónde crear la base de formación."));
    EXPECT_EQ(TrainingOperations(memory).createTrainingDatabase(temp.filePath(QStringLiteral("m.sqlite"))),
              temp.filePath(QStringLiteral("m.sqlite")));
}

TEST_F(Training, TheDaysOwnFileIsRefusedUnderAnyNameBeforeAnythingIsDeleted) {
    // The open store keeps its log beside the file; without it the later checks that the log still
    // exists would prove nothing.
    ASSERT_TRUE(QFileInfo::exists(day + QStringLiteral("-wal")));
    const auto link = [&](const char* name, bool hard) {
        const QString path = temp.filePath(QString::fromLatin1(name));
        std::error_code error;
        if (hard)
            std::filesystem::create_hard_link(day.toStdString(), path.toStdString(), error);
        else
            std::filesystem::create_symlink(day.toStdString(), path.toStdString(), error);
        EXPECT_FALSE(error) << name;
        return path;
    };
    // Links the whole folder, so the target's last part is an ordinary file name and only
    // resolving its parent shows that it is the day's file.
    std::filesystem::create_directory_symlink(temp.filePath(QStringLiteral("dia")).toStdString(),
                                              temp.filePath(QStringLiteral("enlace")).toStdString());
    const std::vector<std::pair<const char*, QString>> targets = {
        {"the path itself", day},
        {"a symbolic link", link("simbolico.sqlite", false)},
        {"a hard link", link("duro.sqlite", true)},
        {"through ..", temp.filePath(QStringLiteral("dia/../dia/pos.sqlite"))},
        {"its log", day + QStringLiteral("-wal")},
        {"its shared memory", day + QStringLiteral("-shm")},
        {"a linked folder", temp.filePath(QStringLiteral("enlace/pos.sqlite"))},
        {"a linked folder's log", temp.filePath(QStringLiteral("enlace/pos.sqlite-wal"))},
    };
    for (const auto& [name, target] : targets) {
        SCOPED_TRACE(name);
        // Existence is checked after every target, since a refusal that came after clearing the
        // target would already have cost the day's file or its log.
        EXPECT_EQ(refusalOf([&] { training().createTrainingDatabase(target); }), kSameAsDay);
        EXPECT_TRUE(QFileInfo::exists(day));
        EXPECT_TRUE(QFileInfo::exists(day + QStringLiteral("-wal")));
    }
    // Closed before reopening, so the receipt is read back from the file. The missing audit row
    // shows that a refused attempt records nothing either.
    store.reset();
    auto reopened = PosStore::open(day);
    EXPECT_EQ(countOf(internal(*reopened).database(), "SELECT COUNT(*) FROM receipts"), 1);
    EXPECT_EQ(countOf(internal(*reopened).database(),
                      "SELECT COUNT(*) FROM audit WHERE action = 'trainingPrepared'"),
              0);
}

TEST_F(Training, TheCopyHasTheCatalogueFloorAndStaffButNoSalesNorTheTerminalsLinks) {
    // Something sold in an earlier training file is gone after a new one is prepared.
    const QString expected = QDir::toNativeSeparators(temp.filePath(QStringLiteral("formacion/pos.sqlite")));
    // With no target given, the path is derived from the day's: dia/pos.sqlite leads to
    // formacion/pos.sqlite next to that folder.
    EXPECT_EQ(training().trainingDatabasePath(), expected);
    EXPECT_EQ(training().createTrainingDatabase(), expected);
    {
        // The scope closes this store before the same file is prepared a second time.
        auto earlier = PosStore::open(expected);
        test::seed(internal(*earlier).database(),
                   test::OrderSeed{.id = QStringLiteral("t1"), .employeeId = QStringLiteral("owner")});
    }
    EXPECT_EQ(training().createTrainingDatabase(), expected);
    EXPECT_EQ(sql::text(db(), "SELECT detail FROM audit WHERE action = 'trainingPrepared'"), expected);

    auto copy = PosStore::open(expected);
    auto& copied = internal(*copy).database();
    EXPECT_TRUE(copy->session().training);
    // The copy remembers the day's file, which is the way back out of training.
    EXPECT_EQ(TrainingOperations(*copy).trainingReturnPath(), day);
    QStringList keys;
    for (const Row& row : sql::rows(copied, "SELECT key FROM settings ORDER BY key"))
        keys.append(rowText(row, "key"));
    for (const char* kept : {"printerAssign.barra", "tpv.ordenFamilias", "pdaX", "platform.other"})
        EXPECT_TRUE(keys.contains(QString::fromLatin1(kept))) << kept;
    for (const char* dropped : {"pda.device.d1", "platform.terminalId", "backupFolder", "backupLastDay"})
        EXPECT_FALSE(keys.contains(QString::fromLatin1(dropped))) << dropped;
    EXPECT_EQ(copy->setting(QStringLiteral("trainingMode")), QStringLiteral("true"));
    EXPECT_EQ(countOf(copied, "SELECT COUNT(*) FROM employees"), 2);
    EXPECT_EQ(countOf(copied, "SELECT COUNT(*) FROM products WHERE id = 'p1'"), 1);
    // Zero covers two sources: o1 from the day's file and t1, added to the earlier training file.
    EXPECT_EQ(countOf(copied, "SELECT COUNT(*) FROM orders"), 0);
    EXPECT_EQ(countOf(copied, "SELECT COUNT(*) FROM receipts"), 0);
    // The query joins all audit rows, so a single entry also proves that the day's own history was
    // not copied.
    EXPECT_EQ(sql::text(copied, "SELECT group_concat(action || ' ' || actor) FROM audit"),
              QStringLiteral("trainingCreated owner"));
    EXPECT_EQ(refusalOf([&] {
                  // The owner signs in first; otherwise the missing actor would be refused before
                  // the training check is reached.
                  test::signIn(*copy, QStringLiteral("owner"));
                  TrainingOperations(*copy).createTrainingDatabase(temp.filePath(QStringLiteral("x.sqlite")));
              }),
              kLeaveTraining);
}

TEST_F(Training, ASealedDemoKeepsItsFictitiousOriginWhateverWritesToIt) {
    // A return path is planted beforehand to show that sealing empties it rather than merely
    // leaving it unset.
    test::setOption(db(), "trainingReturnPath", "/dia/pos.sqlite");
    training().sealPublicDemo();
    // Sealing again must change nothing: the counts below still find one audit entry and three
    // triggers.
    training().sealPublicDemo();
    EXPECT_TRUE(store->session().publicDemo);
    EXPECT_TRUE(store->session().inTraining());
    EXPECT_FALSE(store->session().onlineLinked);
    EXPECT_EQ(training().trainingReturnPath(), QString());
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM audit WHERE action = 'publicDemoSealed'"), 1);
    EXPECT_EQ(
        countOf(db(), "SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'demo_seal%'"),
        3);

    const QString sealed = QStringLiteral("La demo conserva su origen ficticio");
    // The seal guards the keys, not just their values: even writing publicDemo as 1 again is
    // refused, and so are updates and deletes.
    const std::vector<std::pair<const char*, const char*>> writes = {
        {"publicDemo 0", "INSERT OR REPLACE INTO settings(key, value) VALUES ('publicDemo', '0')"},
        {"publicDemo 1 replaced", "INSERT OR REPLACE INTO settings(key, value) VALUES ('publicDemo', '1')"},
        {"training off", "UPDATE settings SET value = 'false' WHERE key = 'trainingMode'"},
        {"return path", "DELETE FROM settings WHERE key = 'trainingReturnPath'"},
        {"platform on", "INSERT OR REPLACE INTO settings(key, value) VALUES ('platform.enabled', '1')"},
    };
    for (const auto& [name, statement] : writes) {
        SCOPED_TRACE(name);
        // Compares a part of the message only, so any text the database layer adds around it does
        // not matter.
        EXPECT_THAT(failureOf([&] { db().exec(statement); }).toStdString(),
                    testing::HasSubstr(sealed.toStdString()));
    }
    // An unrelated key is still writable, so the triggers do not freeze the whole settings table.
    EXPECT_EQ(failureOf([&] { db().exec("INSERT INTO settings(key, value) VALUES ('notaDemo', 'x')"); }),
              kPassed);

    // Opening the file anew shows that the seal lives in the database and that opening it does not
    // bring the return path back.
    store.reset();
    auto reopened = PosStore::open(day);
    EXPECT_TRUE(reopened->session().publicDemo);
    EXPECT_EQ(reopened->setting(QStringLiteral("trainingReturnPath")), QString());
    EXPECT_EQ(reopened->setting(QStringLiteral("platform.enabled")), QStringLiteral("0"));
}

} // namespace
