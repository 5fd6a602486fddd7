#include "data/store/log_write_coalescing.h"
#include "data/store/sql.h"
#include "support/temp_database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace norvan;

namespace {

struct Sync {
    const char* name;
    const char* pragma;
};

// The store syncs every commit; a connection that does not must still show its commits to others.
const Sync kSyncs[] = {{"full", "PRAGMA synchronous = FULL"}, {"normal", "PRAGMA synchronous = NORMAL"}};

std::unique_ptr<SQLite::Database> openLog(const QString& path, const char* sync) {
    auto db =
        std::make_unique<SQLite::Database>(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db->exec("PRAGMA journal_mode = WAL");
    db->exec(sync);
    // A small cache spills pages into the log before the commit, as a long schema step does.
    db->exec("PRAGMA cache_size = 20");
    db->exec("CREATE TABLE IF NOT EXISTS notes(id INTEGER PRIMARY KEY, body BLOB NOT NULL)");
    return db;
}

void insert(SQLite::Database& db, int id, int bytes) {
    sql::exec(db, "INSERT INTO notes(id, body) VALUES (?, zeroblob(?))", id, bytes);
    sql::exec(db, "UPDATE notes SET body = randomblob(?) WHERE id = ?", bytes, id);
}

QString content(SQLite::Database& db) {
    return sql::text(db,
                     "SELECT group_concat(id || ':' || length(body) || ':' || hex(substr(body, -8)), ',') "
                     "FROM (SELECT * FROM notes ORDER BY id)")
        .value_or(QString());
}

bool intact(SQLite::Database& db) {
    return sql::text(db, "PRAGMA integrity_check") == QStringLiteral("ok");
}

} // namespace

// Commits small, past one write's limit, past what is held in memory, and after a spilled
// transaction rolled back: another connection reads each exactly as the writer does.
TEST(LogWriteCoalescing, AnotherConnectionReadsEveryCommit) {
    ASSERT_TRUE(installLogWriteCoalescing());
    for (const Sync& sync : kSyncs) {
        SCOPED_TRACE(sync.name);
        test::TempDatabase temp;
        auto writer = openLog(temp.path(), sync.pragma);
        SQLite::Database reader(temp.path().toStdString(), SQLite::OPEN_READWRITE);

        insert(*writer, 1, 100);
        {
            sql::Transaction transaction(*writer, sql::Transaction::Kind::Immediate);
            for (int id = 2; id < 60; ++id)
                insert(*writer, id, 4000);
            transaction.commit();
        }
        insert(*writer, 60, 3'000'000);
        {
            sql::Transaction transaction(*writer, sql::Transaction::Kind::Immediate);
            insert(*writer, 61, 2'000'000);
        } // rolled back
        insert(*writer, 62, 10);

        EXPECT_EQ(sql::integer(reader, "SELECT COUNT(*) FROM notes"), 61);
        EXPECT_EQ(content(reader), content(*writer));
        sqlite3_wal_checkpoint_v2(reader.getHandle(), "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        EXPECT_TRUE(intact(reader));
        EXPECT_EQ(content(reader), content(*writer));
    }
}

// A process that dies right after a commit, or in the middle of a transaction with frames of it
// held or spilled, leaves every commit it made and nothing of the open transaction.
TEST(LogWriteCoalescing, ADeathKeepsTheCommitsAndDropsTheOpenTransaction) {
    ASSERT_TRUE(installLogWriteCoalescing());
    for (const Sync& sync : kSyncs) {
        for (const bool inTransaction : {false, true}) {
            SCOPED_TRACE(std::string(sync.name) + (inTransaction ? " in a transaction" : " after a commit"));
            test::TempDatabase temp;
            const pid_t child = ::fork();
            ASSERT_NE(child, -1);
            if (child == 0) {
                auto db = openLog(temp.path(), sync.pragma);
                for (int id = 1; id <= 5; ++id)
                    insert(*db, id, 50'000);
                if (inTransaction) {
                    db->exec("BEGIN IMMEDIATE");
                    insert(*db, 6, 300'000);
                    insert(*db, 7, 100);
                }
                ::_exit(0); // no commit, no close
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status));

            SQLite::Database db(temp.path().toStdString(), SQLite::OPEN_READWRITE);
            EXPECT_EQ(sql::text(db, "SELECT group_concat(id, ',') FROM (SELECT id FROM notes ORDER BY id)"),
                      QStringLiteral("1,2,3,4,5"));
            EXPECT_EQ(sql::integer(db, "SELECT MIN(length(body)) FROM notes"), 50'000);
            EXPECT_TRUE(intact(db));
        }
    }
}
