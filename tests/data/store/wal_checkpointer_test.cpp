#include "data/backups/restore_candidate.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "data/store/wal_checkpointer.h"
#include "support/temp_database.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace norvan;

namespace {

// Commits of about `pages` pages each: one row whose text fills them.
void commitPages(SQLite::Database& db, int commits, int pages) {
    const QString filler(pages * 4000, QLatin1Char('x'));
    for (int i = 0; i < commits; ++i)
        sql::exec(db, "INSERT INTO filler(text) VALUES (?)", filler);
}

void makeFiller(SQLite::Database& db) {
    db.exec("CREATE TABLE IF NOT EXISTS filler(text TEXT NOT NULL)");
}

// A file in WAL mode with its checkpointer, as the store's connection has them.
class WalCheckpointerTest : public testing::Test {
protected:
    WalCheckpointerTest() {
        db.exec("PRAGMA journal_mode = WAL");
        makeFiller(db);
    }

    test::TempDatabase temp;
    SQLite::Database db{temp.path().toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE};
    WalCheckpointer checkpointer{db.getHandle()};
};

// Frames in the log after a passive checkpoint of its own, which the test runs as a probe.
int framesInLog(SQLite::Database& db) {
    int frames = 0;
    sqlite3_wal_checkpoint_v2(db.getHandle(), "main", SQLITE_CHECKPOINT_PASSIVE, &frames, nullptr);
    return frames;
}

} // namespace

// The log is copied into the file by the checkpointer's thread, not by the committing connection:
// in WAL mode only a checkpoint writes the file itself.
TEST_F(WalCheckpointerTest, TheThreadCopiesTheLogIntoTheFile) {
    const qint64 before = QFileInfo(temp.path()).size();
    commitPages(db, 110, 10);

    QElapsedTimer waited;
    waited.start();
    while (checkpointer.checkpoints() == 0 && waited.elapsed() < 20000)
        QThread::msleep(10);
    EXPECT_GT(checkpointer.checkpoints(), 0);
    EXPECT_GT(QFileInfo(temp.path()).size(), before + 500 * 4096);
    checkpointer.stop();
    EXPECT_EQ(sql::integer(db, "SELECT COUNT(*) FROM filler"), 110);
}

// A reader holding its snapshot keeps every checkpoint from finishing, so the log grows while it
// reads; once it is gone the next commits finish one (the committing connection itself past
// `inlineFrames`) and the log starts over.
TEST_F(WalCheckpointerTest, TheLogStartsOverOnceAReaderThatHeldItIsGone) {
    SQLite::Database reader(temp.path().toStdString(), SQLite::OPEN_READONLY);
    reader.exec("BEGIN");
    EXPECT_EQ(sql::integer(reader, "SELECT COUNT(*) FROM filler"), 0);
    commitPages(db, 150, 30);
    reader.exec("COMMIT");
    commitPages(db, 60, 1);
    checkpointer.stop();
    EXPECT_LT(framesInLog(db), WalCheckpointer::inlineFrames);
}

// Whoever needs the log to itself stops the thread first: a truncating checkpoint right after heavy
// writes is never answered busy by a checkpoint in flight, and the store's close takes the log.
TEST(WalCheckpointerStoreTest, TheStoreReleasesItsLogAfterHeavyWrites) {
    test::TempDatabase temp;
    auto store = PosStore::open(temp.path());
    SQLite::Database& db = internal(*store).database();
    makeFiller(db);
    commitPages(db, 150, 10);
    EXPECT_NO_THROW(RestoreCandidate::releaseLive(*store));
    EXPECT_FALSE(store->isOpen());
    EXPECT_FALSE(QFileInfo::exists(temp.path() + QStringLiteral("-wal")));

    auto reopened = PosStore::open(temp.path());
    EXPECT_EQ(sql::integer(internal(*reopened).database(), "SELECT COUNT(*) FROM filler"), 150);
    internal(*reopened).database().exec("INSERT INTO filler(text) VALUES ('y')");
    reopened.reset();
    EXPECT_FALSE(QFileInfo::exists(temp.path() + QStringLiteral("-wal")));
}
