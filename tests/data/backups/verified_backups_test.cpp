/*
 * Exercises the backups of a store on a temporary file: the daily copy with its retention, copies
 * to a chosen path, the listings, and the guard on restoring into an empty installation. The
 * fixture controls the clock, and copies are awaited to the end before anything is checked.
 * Whether a copy is due follows from settings in the store, the files in the folder and the last
 * closed day, so the tests steer it by changing those. Refusals are compared by their exact
 * sentence.
 */
#include "data/backups/backup_browsing.h"
#include "data/backups/backup_files.h"
#include "data/backups/upgrade_backups.h"
#include "data/backups/verified_backups.h"
#include "data/store/durable_files.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/schema_sql.h"
#include "data/store/sql.h"
#include "support/await_task.h"
#include "support/refusal.h"
#include "support/schema_files.h"
#include "support/store_fixture.h"
#include "support/temp_database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <gmock/gmock.h>

using namespace norvan;

namespace {

// A store with one active owner and its clock at 11:00 UTC on 20 March 2026. The temporary
// database is declared before the store and so is destroyed after it, once the file has been
// closed.
class VerifiedBackupsTest : public testing::Test {
protected:
    void SetUp() override {
        store = PosStore::open(temp.path());
        test::addEmployee(internal(*store).database(), QStringLiteral("owner"), StaffRole::owner);
        moveTo(QDateTime(QDate(2026, 3, 20), QTime(11, 0), Qt::UTC));
    }
    // The time source reads the field at each call, through this, so the store sees a new time as
    // soon as the field is assigned.
    void moveTo(const QDateTime& moment) {
        now = moment;
        store->setTimeSource([this] { return now; });
    }
    void set(const char* key, const QString& value) {
        test::setOption(*store, QString::fromLatin1(key), value);
    }
    // Where automatic copies go as long as the backupFolder setting names no other place.
    QString folder() const { return temp.filePath(QStringLiteral("copias")); }
    // The ISO date follows the fixed prefix, so ordering by name is ordering by day: first is the
    // oldest and last the newest.
    QStringList copies() const {
        return QDir(folder()).entryList({QStringLiteral("norvan-auto-*.sqlite")}, QDir::Files, QDir::Name);
    }
    // An automatic copy of an earlier day, as a previous run left it.
    void oldCopy(const QDate& day) {
        // An empty file is enough, because these tests need only its name. The fixed identifier
        // means one file per day; a second call for the same day would reopen the first.
        QDir().mkpath(folder());
        QFile file(QDir(folder()).filePath(QStringLiteral("norvan-auto-") + day.toString(Qt::ISODate) +
                                           QStringLiteral("-0c4e2b1a-aaaa-4bbb-8ccc-000000000001.sqlite")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Uses a new VerifiedBackups each time, so what it knows about earlier copies must come from
    // the store and the folder.
    std::optional<QString> backup() { return test::awaitTask(VerifiedBackups(*store).automaticBackup()); }

    test::TempDatabase temp;
    std::unique_ptr<PosStore> store;
    QDateTime now;
};

} // namespace

TEST_F(VerifiedBackupsTest, OneVerifiedCopyADayRecordedAndAudited) {
    const auto first = backup();
    ASSERT_TRUE(first);
    EXPECT_THAT(QFileInfo(*first).fileName().toStdString(),
                testing::MatchesRegex(R"(^norvan-auto-2026-03-20-[a-f0-9-]{36}\.sqlite$)"));
    // Neither the group nor others may read the copy, which holds the whole database.
    EXPECT_EQ(QFileInfo(*first).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    EXPECT_EQ(store->setting(QStringLiteral("backupLastDay")), QStringLiteral("2026-03-20"));
    EXPECT_EQ(store->setting(QStringLiteral("backupLastSuccess")),
              QStringLiteral("2026-03-20T11:00:00.000Z"));
    EXPECT_EQ(test::countOf(internal(*store).database(),
                            "SELECT COUNT(*) FROM audit WHERE action = 'automaticBackup' AND "
                            "detail = 'Copia comprobada · 2026-03-20'"),
              1);
    // The day is recorded and its file exists, so there is nothing to do and the result is empty.
    EXPECT_FALSE(backup());

    // Today's file gone: copied again. The day emptied by the panel: a second copy, both kept.
    QFile::remove(*first);
    EXPECT_TRUE(backup());
    set("backupLastDay", QString());
    EXPECT_TRUE(backup());
    // Three copies were made and the first was deleted by the test.
    EXPECT_EQ(copies().size(), 2);
    EXPECT_FALSE(VerifiedBackups(*store).backupOverdue());
}

TEST_F(VerifiedBackupsTest, ATerminalWithoutItsOwnerYetTakesNoCopy) {
    // With no active employee the backup stops before creating the folder or recording a day, so
    // it can still run on the same day once the owner is active again.
    sql::exec(internal(*store).database(), "UPDATE employees SET active = 0");
    EXPECT_FALSE(backup());
    EXPECT_FALSE(QFileInfo::exists(folder()));
    EXPECT_TRUE(store->setting(QStringLiteral("backupLastDay")).isEmpty());
    sql::exec(internal(*store).database(), "UPDATE employees SET active = 1");
    EXPECT_TRUE(backup());
}

TEST_F(VerifiedBackupsTest, RetentionKeepsTheNewestDaysCountingToday) {
    struct Case {
        QString setting;
        int keptDays;
    };
    // An empty setting or one that is no number gives 14 days; 1 is raised to 2 and 365 lowered to
    // 90.
    const Case cases[] = {{QString(), 14},
                          {QStringLiteral("abc"), 14},
                          {QStringLiteral("1"), 2},
                          {QStringLiteral("365"), 90},
                          {QStringLiteral("7"), 7}};
    for (const Case& c : cases) {
        // Each case starts from an empty folder and, with the recorded day cleared, takes a copy
        // of its own.
        QDir(folder()).removeRecursively();
        set("backupRetention", c.setting);
        set("backupLastDay", QString());
        // One hundred earlier days exceed the largest retention of 90, so each case has files to
        // delete.
        for (int i = 1; i <= 100; ++i)
            oldCopy(QDate(2026, 3, 20).addDays(-i));
        // A day after today (a clock once ahead) is neither counted nor deleted.
        oldCopy(QDate(2026, 3, 25));
        ASSERT_TRUE(backup());
        const QStringList left = copies();
        // The extra one is the file dated 25 March. With 7 days, the copies of 14 to 20 March
        // remain, 8 files in all.
        EXPECT_EQ(left.size(), c.keptDays + 1) << c.setting.toStdString();
        EXPECT_TRUE(left.last().startsWith(QStringLiteral("norvan-auto-2026-03-25-")));
        // Today is the first kept day, so the oldest lies keptDays - 1 days back: 14 March for 7.
        EXPECT_TRUE(
            left.first().startsWith(QStringLiteral("norvan-auto-") +
                                    QDate(2026, 3, 20).addDays(-(c.keptDays - 1)).toString(Qt::ISODate)))
            << c.setting.toStdString();
    }
}

TEST_F(VerifiedBackupsTest, OverdueAfterADayOrWhenTheFileIsGone) {
    EXPECT_TRUE(VerifiedBackups(*store).backupOverdue());
    const auto copy = backup();
    ASSERT_TRUE(copy);
    struct Case {
        qint64 secondsLater;
        bool fileKept;
        bool overdue;
    };
    // One minute short of a day is still in time, exactly 24 hours is not. The last case is only a
    // minute after the copy but deletes the file, so it has to stay last: the file does not come
    // back.
    const Case cases[] = {{23 * 3600 + 59 * 60, true, false}, {24 * 3600, true, true}, {60, false, true}};
    // Kept apart because moveTo overwrites now; each case counts from the time of the copy and not
    // from the previous case.
    const QDateTime copied = now;
    for (const Case& c : cases) {
        moveTo(copied.addSecs(c.secondsLater));
        if (!c.fileKept)
            QFile::remove(*copy);
        EXPECT_EQ(VerifiedBackups(*store).backupOverdue(), c.overdue) << c.secondsLater;
    }
    set("backupLastSuccess", QStringLiteral("ayer"));
    EXPECT_TRUE(VerifiedBackups(*store).backupOverdue());
}

TEST_F(VerifiedBackupsTest, NoCopiesInTrainingOrInTheDemo) {
    for (const bool demo : {false, true}) {
        // The first pass has training on and the demo off, the second the reverse, so each mode
        // must stop the copies by itself.
        store->setTrainingMode(!demo);
        store->setPublicDemo(demo);
        EXPECT_FALSE(backup());
        // Outside these modes a store without copies is overdue; here it must not ask for one that
        // will not be made.
        EXPECT_FALSE(VerifiedBackups(*store).backupOverdue());
        EXPECT_FALSE(UpgradeBackups(*store).upgradeBackup(QStringLiteral("9.9")));
    }
    EXPECT_FALSE(QFileInfo::exists(folder()));
    EXPECT_TRUE(store->setting(QStringLiteral("backupLastDay")).isEmpty());
}

TEST_F(VerifiedBackupsTest, CopiesGoWhereTheyAreToldEvenWithAQuoteInThePath) {
    // The apostrophe would end an SQL string literal if the path were put into a statement
    // unescaped.
    const QString chosen = temp.filePath(QStringLiteral("copias d'Olga"));
    set("backupFolder", chosen);
    const auto copy = backup();
    ASSERT_TRUE(copy);
    EXPECT_EQ(QFileInfo(*copy).absolutePath(), QFileInfo(chosen).absoluteFilePath());

    const QString taken = QDir(chosen).filePath(QStringLiteral("ocupada.sqlite"));
    // An empty file is enough to make the path taken; its content does not matter.
    QFile(taken).open(QIODevice::WriteOnly);
    EXPECT_EQ(test::refusalOf([&] { test::awaitTask(VerifiedBackups(*store).verifiedCopy(taken)); }),
              QStringLiteral("La copia ya existe. Elige otro nombre."));
}

TEST_F(VerifiedBackupsTest, ALinkAtACopysPathCountsAsTakenEvenWhenItLeadsNowhere) {
    // Signed in first, so that the refusals below concern the path and not the missing user.
    test::signIn(*store, QStringLiteral("owner"));
    // The target's folder exists but the target does not. An existence check that follows the link
    // therefore reports nothing there, while writing through the link would succeed and create the
    // file elsewhere.
    const QString elsewhere = temp.filePath(QStringLiteral("fuera/destino.sqlite"));
    QDir().mkpath(QFileInfo(elsewhere).absolutePath());
    const QString ownerSentence = QStringLiteral("Elige un nombre nuevo para no sobrescribir otra copia.");
    const struct {
        const char* name;
        std::function<void(const QString&)> copy;
        QString refusal;
    } cases[] = {
        {"owner's copy",
         [&](const QString& path) { test::awaitTask(VerifiedBackups(*store).ownerCopy(path)); },
         ownerSentence},
        {"owner's copy through the store", [&](const QString& path) { store->backup(path); }, ownerSentence},
        {"verified copy",
         [&](const QString& path) { test::awaitTask(VerifiedBackups(*store).verifiedCopy(path)); },
         QStringLiteral("La copia ya existe. Elige otro nombre.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString link = temp.filePath(QStringLiteral("enlace.sqlite"));
        ASSERT_TRUE(QFile::link(elsewhere, link));
        EXPECT_EQ(test::refusalOf([&] { c.copy(link); }), c.refusal);
        // Nothing was written through the link, and the link itself was neither replaced nor
        // removed.
        EXPECT_FALSE(QFileInfo::exists(elsewhere));
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        QFile::remove(link);
    }
    // The owner's copy records its digest beside it, as the automatic ones do.
    const QString copy = temp.filePath(QStringLiteral("copia de la dueña.sqlite"));
    test::awaitTask(VerifiedBackups(*store).ownerCopy(copy));
    EXPECT_EQ(recordedDigest(copy), fileDigest(copy));
}

TEST_F(VerifiedBackupsTest, RecoveryCopyAndListingsAreTheOwners) {
    // Nobody is signed in yet, so the call is refused before the folder is considered.
    EXPECT_EQ(
        test::refusalOf([&] { test::awaitTask(VerifiedBackups(*store).exportRecoveryCopy(temp.dir())); }),
        QStringLiteral("Identifícate antes de continuar."));
    EXPECT_EQ(test::refusalOf([&] { BackupBrowsing(*store).automaticCopies(); }),
              QStringLiteral("Identifícate antes de continuar."));
    test::signIn(*store, QStringLiteral("owner"));
    EXPECT_EQ(test::refusalOf([&] {
                  test::awaitTask(
                      VerifiedBackups(*store).exportRecoveryCopy(temp.filePath(QStringLiteral("no"))));
              }),
              QStringLiteral("Elige una carpeta existente."));
    // With the owner signed in and a folder that exists, the copy is made and the audit row names
    // the owner.
    const QString recovery = test::awaitTask(VerifiedBackups(*store).exportRecoveryCopy(temp.dir()));
    EXPECT_TRUE(QFileInfo(recovery).fileName().startsWith(QStringLiteral("norvan-recuperacion-")));
    EXPECT_EQ(test::countOf(internal(*store).database(),
                            "SELECT COUNT(*) FROM audit WHERE action = 'recoveryCopy' AND entity = 'owner'"),
              1);

    EXPECT_TRUE(BackupBrowsing(*store).automaticCopies().isEmpty());
    oldCopy(QDate(2026, 3, 1));
    const auto copy = backup();
    // This name fits the wildcard used by copies() but has neither day nor identifier, so the
    // listing must leave it out: two entries, not three.
    QFile(QDir(folder()).filePath(QStringLiteral("norvan-auto-otra.sqlite"))).open(QIODevice::WriteOnly);
    const QStringList listed = BackupBrowsing(*store).automaticCopies();
    ASSERT_EQ(listed.size(), 2);
    // The listing runs from newest to oldest, the opposite of copies().
    EXPECT_EQ(listed.first(), *copy);
    EXPECT_TRUE(BackupBrowsing(*store).upgradeCopies().isEmpty());
}

TEST(BackupFileNames, OnlyTheWholeNameCounts) {
    const QString day = QStringLiteral("2026-03-20-0c4e2b1a-aaaa-4bbb-8ccc-000000000001.sqlite");
    EXPECT_TRUE(backupfiles::automaticPattern().match(QStringLiteral("norvan-auto-") + day).hasMatch());
    // In a regular expression a plain $ also matches before a final line break, so the pattern
    // needs a stricter end to refuse this name.
    EXPECT_FALSE(
        backupfiles::automaticPattern().match(QStringLiteral("norvan-auto-") + day + u'\n').hasMatch());
    const QString upgrade = QStringLiteral("norvan-actualizacion-0.22.3-") + day;
    EXPECT_TRUE(backupfiles::upgradePattern().match(upgrade).hasMatch());
    EXPECT_FALSE(backupfiles::upgradePattern().match(upgrade + u'\n').hasMatch());
}

namespace {

// One row in the table through a connection without foreign keys, every required column filled
// with a value of its declared type.
void insertAnyRow(const QString& path, const QString& table) {
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
    SQLite::Statement columns(db, "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)");
    columns.bind(1, table.toStdString());
    QStringList names;
    QStringList values;
    QList<int> numeric;
    while (columns.executeStep()) {
        // SQLite does not report a primary key column as NOT NULL unless it is declared so, hence
        // the separate look at pk. Columns with a default are skipped and filled by SQLite.
        const bool required = columns.getColumn(2).getInt() != 0 || columns.getColumn(4).getInt() != 0;
        if (!required || !columns.getColumn(3).isNull())
            continue;
        const QString type = QString::fromStdString(columns.getColumn(1).getString()).toUpper();
        names.append(QString::fromStdString(columns.getColumn(0).getString()));
        // Declared types are matched by part of their name, so INTEGER counts through "INT".
        // Positions in values are remembered for the second attempt; the other types get the text
        // 'x'.
        const bool number = type.contains(QLatin1String("INT")) || type.contains(QLatin1String("REAL"));
        if (number)
            numeric.append(int(values.size()));
        values.append(number ? QStringLiteral("1") : QStringLiteral("'x'"));
    }
    // Builds the statement from values at each call, so the second call picks up the changed
    // amounts.
    const auto insert = [&] {
        db.exec(QStringLiteral("INSERT INTO %1(%2) VALUES (%3)")
                    .arg(table, names.join(QLatin1Char(',')), values.join(QLatin1Char(',')))
                    .toStdString());
    };
    // If the row with 1 in its numeric columns is rejected, all of them become -1 and the insert
    // is tried once more. A second failure is not caught and ends the test.
    try {
        insert();
    } catch (const SQLite::Exception&) {
        // A check that wants the amounts negative (a refund).
        for (const int column : numeric)
            values[column] = QStringLiteral("-1");
        insert();
    }
}

// Gives the sentence of the refusal, or test::kPassed when the installation counts as empty.
QString emptyInstallationRefusal(PosStore& store) {
    return test::refusalOf([&] { test::awaitTask(VerifiedBackups(store).requireEmptyInstallation()); });
}

} // namespace

TEST(EmptyInstallation, AnyBusinessRowRefusesSettingsAndLogsDoNot) {
    const QString refused = QStringLiteral(
        "Este TPV ya contiene datos. No se sustituyen desde el inicio; usa Copias en Administración.");
    {
        test::TempDatabase temp;
        auto store = PosStore::open(temp.path());
        // A setting and an audit row are both present, yet the installation still counts as empty.
        test::setOption(*store, "businessName", "Otro");
        internal(*store).audit(internal(*store).database(), QStringLiteral("note"), QStringLiteral("local"));
        EXPECT_EQ(emptyInstallationRefusal(*store), test::kPassed);
    }
    for (const char* table :
         {"employees", "products", "families", "rooms", "diningTables", "orders", "lines", "payments",
          "receipts", "refunds", "shifts", "cashMoves", "dayClosures", "customerDocuments", "testInvoices"}) {
        SCOPED_TRACE(table);
        test::TempDatabase temp;
        // Opening creates the tables; closing leaves the file free for the plain connection that
        // inserts the row. The check then runs on a store opened afresh.
        PosStore::open(temp.path())->close();
        insertAnyRow(temp.path(), QString::fromLatin1(table));
        auto store = PosStore::open(temp.path());
        EXPECT_EQ(emptyInstallationRefusal(*store), refused);
    }
}

TEST(EmptyInstallation, OnlyAnOpenFileStoreWithNobodySignedInTakesIt) {
    const QString elsewhere = QStringLiteral("Restaura desde Copias en Administración.");
    // Has the current schema and no rows, so what is refused is the lack of a file, not its
    // content.
    PosStore memory(std::make_unique<StoreConnection>(
        test::createFileAtVersion(QStringLiteral(":memory:"), schema::currentVersion)));
    EXPECT_EQ(emptyInstallationRefusal(memory), elsewhere);

    test::TempDatabase temp;
    auto store = PosStore::open(temp.path());
    // Each condition is set alone and undone before the next, so a refusal has one cause. The pass
    // after the actor is cleared shows that nothing else stood in the way.
    store->setPublicDemo(true);
    EXPECT_EQ(emptyInstallationRefusal(*store), elsewhere);
    store->setPublicDemo(false);
    // An employee with default values is enough: what counts is that somebody is signed in, not
    // who.
    store->setActor(Employee{});
    EXPECT_EQ(emptyInstallationRefusal(*store), elsewhere);
    store->setActor(std::nullopt);
    EXPECT_EQ(emptyInstallationRefusal(*store), test::kPassed);
    // A closed store must give the same sentence and not a database error.
    store->close();
    EXPECT_EQ(emptyInstallationRefusal(*store), elsewhere);
}

TEST(EmptyInstallation, OneRestoreAtATimeAndTheFlagAlwaysCleared) {
    test::TempDatabase temp;
    auto store = PosStore::open(temp.path());
    VerifiedBackups backups(*store);
    QString inner;
    // Runs while the first restore is in progress and tries to start another from inside it. The
    // second body would return 2, but it is refused before it runs.
    std::function<QCoro::Task<int>()> body = [&]() -> QCoro::Task<int> {
        std::function<QCoro::Task<int>()> second = []() -> QCoro::Task<int> { co_return 2; };
        inner = test::refusalOf([&] { test::awaitTask(backups.duringInitialRestore(second)); });
        co_return 1;
    };
    // The refused inner restore does not disturb the outer one, which still returns its 1 and then
    // clears the flag.
    EXPECT_EQ(test::awaitTask(backups.duringInitialRestore(body)), 1);
    EXPECT_EQ(inner, QStringLiteral("Ya hay una restauración en curso."));
    EXPECT_FALSE(store->session().restoreInProgress);

    std::function<QCoro::Task<int>()> failing = []() -> QCoro::Task<int> {
        // The co_return after the throw is never reached but makes the lambda a coroutine, so the
        // exception is kept in the task and surfaces when it is awaited.
        throw PosException(QStringLiteral("falla"));
        co_return 0;
    };
    EXPECT_EQ(test::refusalOf([&] { test::awaitTask(backups.duringInitialRestore(failing)); }),
              QStringLiteral("falla"));
    // The flag is cleared on failure as well; left set, it would block each later restore.
    EXPECT_FALSE(store->session().restoreInProgress);
}

// The pruning of working records waits for a copy that holds the closed day: a Z after the day's
// copy makes the next check take another.
TEST_F(VerifiedBackupsTest, ADayClosedSinceTheLastCopyGetsACopyOfItsOwn) {
    // The copy is taken at 11:00, and a second check on the same day finds nothing to do.
    ASSERT_TRUE(backup());
    EXPECT_FALSE(backup());
    internal(*store).database().exec(
        "INSERT INTO businessDays(id, dateKey, openedAt, closedAt) VALUES ('d1', "
        "'2026-03-20', '2026-03-20T08:00:00.000Z', '2026-03-20T12:00:00.000Z')");
    // Moves the clock to 13:00, past the close at 12:00. The date is unchanged, so only the close
    // after the 11:00 copy can make another one due.
    moveTo(now.addSecs(3600 * 2));
    EXPECT_TRUE(backup());
    EXPECT_EQ(store->setting(QStringLiteral("backupLastSuccess")),
              QStringLiteral("2026-03-20T13:00:00.000Z"));
    // The last success is now 13:00, later than the close, so the day is covered and no third copy
    // follows.
    EXPECT_FALSE(backup());
    EXPECT_EQ(copies().size(), 2);
}
