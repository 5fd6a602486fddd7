/*
 * Builds database files in known states, runs the copy validation on them and compares the
 * sentence it gives. The files are made at a given schema version, damaged on purpose, or copied
 * together with a recorded digest. Each is closed before the validation runs, so the handle counts
 * afterwards show only what the validation left open. A refusal by the validation and an error
 * raised by SQLite are kept apart by a prefix.
 */
#include "data/backups/copy_validation.h"
#include "data/store/database_copy.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/schema_sql.h"
#include "data/store/sql.h"
#include "support/refusal.h"
#include "support/schema_files.h"
#include "support/store_fixture.h"
#include "support/temp_database.h"

#include <QFile>
#include <gmock/gmock.h>

using namespace norvan;

namespace {

// The sentence a failed check gives, or empty when the copy passes.
QString verdict(const QString& path) {
    // The "sqlite: " prefix separates errors thrown by the library from refusals worded for the
    // user, so a test can tell which layer rejected the file.
    try {
        CopyValidation::verifyCopy(path);
        return {};
    } catch (const PosException& refusal) {
        return refusal.message();
    } catch (const SQLite::Exception& error) {
        return QStringLiteral("sqlite: ") + QString::fromUtf8(error.what());
    }
}

// A current copy with rows in it, as a running terminal leaves its file.
QString currentCopy(const test::TempDatabase& temp, const QString& name) {
    const QString path = temp.filePath(name);
    {
        // The block closes the store before the path is handed out. The 400 orders give the
        // indexes of that table entries that the damage test can overwrite.
        auto store = PosStore::open(path);
        test::addEmployee(internal(*store).database(), QStringLiteral("e1"), StaffRole::owner);
        for (int i = 0; i < 400; ++i)
            test::addOpenOrder(internal(*store).database(), QStringLiteral("o%1").arg(i),
                               QStringLiteral("e1"));
    }
    return path;
}

} // namespace

TEST(CopyValidation, AcceptsKnownVersionsWithTheirTablesAndRefusesTheRest) {
    const QString incompatible = QStringLiteral("Versión de copia no compatible.");
    const QString incomplete = QStringLiteral("No es una copia completa de este TPV.");
    struct Case {
        int builtAs;
        int markedAs;
        QString expected;
    };
    // Built as 9 but marked 10, a file has the 39 tables of version 9 where 42 are required, so it
    // is incomplete. A mark one above the current version, or 0, is refused as incompatible
    // whatever tables the file has.
    const Case cases[] = {
        {schema::currentVersion, schema::currentVersion, {}},
        {12, 12, {}},
        {9, 9, {}},
        {9, 10, incomplete},
        {3, 3, {}},
        {schema::currentVersion, schema::currentVersion + 1, incompatible},
        {3, 0, incompatible},
    };
    for (const Case& c : cases) {
        test::TempDatabase temp;
        {
            auto db = test::createFileAtVersion(temp.path(), c.builtAs);
            db->exec("PRAGMA user_version = " + std::to_string(c.markedAs));
        }
        EXPECT_EQ(verdict(temp.path()), c.expected) << c.builtAs << " marked " << c.markedAs;
        EXPECT_EQ(test::openHandlesTo(temp.path()), 0);
    }
}

TEST(CopyValidation, RequiredTablesGrowWithTheVersion) {
    // The number need not change with each version: 10 and 11 both require 42 tables, 5 and 6 both
    // 33. The largest step is from 7 tables at version 3 to 32 at version 4.
    const std::pair<int, int> counts[] = {{12, 43}, {11, 42}, {10, 42}, {9, 39}, {8, 37},
                                          {7, 34},  {6, 33},  {5, 33},  {4, 32}, {3, 7}};
    for (const auto& [version, count] : counts)
        EXPECT_EQ(CopyValidation::requiredTables(version).size(), count) << version;
    EXPECT_FALSE(CopyValidation::requiredTables(9).contains(QStringLiteral("stockBuckets")));
    EXPECT_TRUE(CopyValidation::requiredTables(9).contains(QStringLiteral("platformQueue")));
}

TEST(CopyValidation, DamagedFilesAreRefusedAndLeftClosed) {
    test::TempDatabase temp;
    const QString notIntact = QStringLiteral("La copia no es íntegra; no se ha restaurado.");

    const QString orphan = currentCopy(temp, QStringLiteral("huerfana.sqlite"));
    {
        SQLite::Database db(orphan.toStdString(), SQLite::OPEN_READWRITE);
        // Foreign keys are switched per connection in SQLite. With them off, the line can name an
        // order that does not exist, which the validation then has to find.
        db.exec("PRAGMA foreign_keys = OFF");
        test::addLine(db, QStringLiteral("l1"), QStringLiteral("no-existe"), QStringLiteral("p1"));
    }
    EXPECT_EQ(verdict(orphan), notIntact);

    // Garbage over the page of an index: the rows and the index no longer agree.
    const QString damaged = currentCopy(temp, QStringLiteral("danada.sqlite"));
    qint64 page = 0;
    qint64 pageSize = 0;
    {
        SQLite::Database db(damaged.toStdString(), SQLite::OPEN_READWRITE);
        // Moves what is in the write-ahead log into the main file and then leaves that mode.
        // Otherwise SQLite could read a good page from the log and never see the bytes overwritten
        // below.
        db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
        db.exec("PRAGMA journal_mode = DELETE");
        page =
            db.execAndGet("SELECT rootpage FROM sqlite_master WHERE type = 'index' AND tbl_name = 'orders' "
                          "ORDER BY rootpage LIMIT 1")
                .getInt64();
        pageSize = db.execAndGet("PRAGMA page_size").getInt64();
    }
    // Page 1 holds the database header; garbage there would make the file no database at all
    // instead of one with a bad index.
    ASSERT_GT(page, 1);
    {
        QFile file(damaged);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Pages count from 1. With a page size of 4096 and page 5, the write starts at 4 * 4096 +
        // 8 = 16392 and its 4088 bytes end exactly at 20480, so the next page stays untouched.
        file.seek((page - 1) * pageSize + 8);
        file.write(QByteArray(static_cast<int>(pageSize) - 8, '\x7f'));
    }
    EXPECT_EQ(verdict(damaged), notIntact);

    const QString text = temp.filePath(QStringLiteral("notas.sqlite"));
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("esto no es una base de datos\n").repeated(200));
    }
    EXPECT_TRUE(verdict(text).startsWith(QStringLiteral("sqlite: ")));

    const QString empty = temp.filePath(QStringLiteral("vacia.sqlite"));
    // The temporary QFile creates the file and closes it at the end of the statement. SQLite reads
    // zero bytes as an empty database with user_version 0, hence the version refusal and not an
    // SQLite error.
    QFile(empty).open(QIODevice::WriteOnly);
    EXPECT_EQ(verdict(empty), QStringLiteral("Versión de copia no compatible."));

    // A path with no file must fail to open; creating an empty database there would give the
    // version sentence instead.
    EXPECT_TRUE(
        verdict(temp.filePath(QStringLiteral("no-existe.sqlite"))).startsWith(QStringLiteral("sqlite: ")));

    // Removing the files is a second check on the handles, since Windows does not delete a file
    // that is still open in the usual way.
    for (const QString& path : {orphan, damaged, text, empty}) {
        EXPECT_EQ(test::openHandlesTo(path), 0) << path.toStdString();
        EXPECT_TRUE(QFile::remove(path)) << path.toStdString();
    }
}

TEST(CopyValidation, ReceiptsWithoutTheirSnapshotAreNotReadable) {
    test::TempDatabase temp;
    {
        auto db = test::createFileAtVersion(temp.path(), 3);
        // A table named receipts is still there, but with no column besides its id, so the failure
        // surfaces as an SQLite error.
        db->exec("ALTER TABLE receipts RENAME TO receiptsOld");
        db->exec("CREATE TABLE receipts(id TEXT PRIMARY KEY)");
    }
    EXPECT_TRUE(verdict(temp.path()).startsWith(QStringLiteral("sqlite: ")));
    EXPECT_EQ(test::openHandlesTo(temp.path()), 0);
}

TEST(CopyValidation, AByteChangedInsideAStoredValueIsRefusedByTheRecordedDigest) {
    test::TempDatabase temp;
    const QString live = currentCopy(temp, QStringLiteral("vivo.sqlite"));
    const QString copy = temp.filePath(QStringLiteral("copia.sqlite"));
    {
        SQLite::Database db(live.toStdString(), SQLite::OPEN_READWRITE);
        test::setOption(db, "businessName", "Bar Luna de Plata");
        // Writes the copy and also records its digest beside it, which the check on recordedDigest
        // confirms before anything is changed.
        ASSERT_TRUE(verifiedDatabaseCopy(db, copy));
    }
    ASSERT_EQ(verdict(copy), QString());
    ASSERT_TRUE(recordedDigest(copy));

    QFile file(copy);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const qsizetype at = bytes.indexOf("Luna de Plata");
    ASSERT_GE(at, 0);
    // "Luna" becomes "Muna": one byte replaced by another, with the length unchanged, so pages and
    // records keep a valid structure.
    bytes[at] = 'M';
    file.seek(0);
    file.write(bytes);
    file.close();

    const QString notIntact = QStringLiteral("La copia no es íntegra; no se ha restaurado.");
    EXPECT_EQ(verdict(copy), notIntact);
    EXPECT_EQ(test::refusalOf([&] { CopyValidation::describeCopy(copy); }), notIntact);
    // SQLite alone sees nothing wrong: only the digest tells.
    QFile::remove(digestPath(copy));
    // A missing digest is no reason to refuse: the copy passes on SQLite's checks alone.
    EXPECT_EQ(verdict(copy), QString());
}
