#include "data/store/pos_store_internal.h"
#include "data/store/statement_cache.h"

#include "data/store/cached_statement.h"
#include "data/store/pos_store.h"
#include "data/store/sql.h"
#include "support/qt_printers.h"
#include "support/store_fixture.h"
#include "support/temp_database.h"

#include <QStringList>
#include <gmock/gmock.h>
#include <sqlite3.h>
#include <stdexcept>
#include <thread>

using namespace norvan;
using norvan::test::TempDatabase;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;

namespace {

// A connection with three numbered rows and a cache of its own.
struct Connection {
    explicit Connection(const QString& path)
        : db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE), cache(db, 3) {
        db.exec("CREATE TABLE IF NOT EXISTS t(n INTEGER)");
        if (sql::integer(db, "SELECT COUNT(*) FROM t") == 0)
            db.exec("INSERT INTO t VALUES (1), (2), (3)");
    }
    SQLite::Database db;
    sql::StatementCache cache;
};

const char* const kNumbers = "SELECT n FROM t WHERE n >= ? ORDER BY n";

QList<qint64> numbers(SQLite::Database& db, qint64 from = 1) {
    QList<qint64> result;
    for (const Row& row : sql::rows(db, kNumbers, from))
        result.append(row.value(QStringLiteral("n")).toLongLong());
    return result;
}

// The SQL of every statement the connection holds prepared, whoever prepared it, but for those the
// full-text module keeps for its own tables while they are in use.
QStringList prepared(SQLite::Database& db) {
    QStringList texts;
    for (sqlite3_stmt* st = sqlite3_next_stmt(db.getHandle(), nullptr); st;
         st = sqlite3_next_stmt(db.getHandle(), st)) {
        const QString text = QString::fromUtf8(sqlite3_sql(st));
        if (!text.contains(QStringLiteral("'main'.")))
            texts.append(text);
    }
    return texts;
}

} // namespace

TEST(StatementCache, AStatementGivesTheRightRowsHoweverItsLastUseEnded) {
    TempDatabase temp;
    Connection c(temp.path());
    auto& db = c.db;

    EXPECT_THAT(numbers(db, 2), ElementsAre(2, 3));
    EXPECT_THAT(numbers(db, 1), ElementsAre(1, 2, 3));

    // Left after its first row by an exception in the caller's loop.
    EXPECT_THROW(
        {
            sql::CachedStatement st(db, kNumbers);
            sql::bindAll(*st, qint64(1));
            while (st->executeStep())
                throw std::runtime_error("stop");
        },
        std::runtime_error);
    EXPECT_THAT(numbers(db, 1), ElementsAre(1, 2, 3));

    // Stopped by SQLite itself in the middle of its rows.
    const char* failing =
        "SELECT CASE WHEN n = ? THEN abs(-9223372036854775807 - 1) ELSE n END AS n FROM t ORDER BY n";
    EXPECT_THROW(sql::rows(db, failing, qint64(2)), SQLite::Exception);
    EXPECT_EQ(sql::rows(db, failing, qint64(9)).size(), 3);

    // Bindings never carry over to the next use.
    {
        sql::CachedStatement st(db, kNumbers);
        EXPECT_FALSE(st->executeStep()); // n >= NULL
    }

    // Rolled-back writes are gone for the statements that saw them.
    {
        sql::Transaction transaction(db, sql::Transaction::Kind::Immediate);
        sql::exec(db, "INSERT INTO t VALUES (?)", qint64(4));
        EXPECT_THAT(numbers(db, 3), ElementsAre(3, 4));
    }
    EXPECT_THAT(numbers(db, 3), ElementsAre(3));
    EXPECT_EQ(sql::exec(db, "INSERT INTO t VALUES (?)", qint64(5)), 1);
    EXPECT_THAT(numbers(db, 3), ElementsAre(3, 5));
}

TEST(StatementCache, ANestedUseOfTheSameTextGetsAStatementOfItsOwn) {
    TempDatabase temp;
    Connection c(temp.path());
    QList<qint64> outer;
    QList<QList<qint64>> inner;
    {
        sql::CachedStatement st(c.db, kNumbers);
        sql::bindAll(*st, qint64(1));
        while (st->executeStep()) {
            outer.append(st->getColumn(0).getInt64());
            inner.append(numbers(c.db, st->getColumn(0).getInt64()));
        }
    }
    EXPECT_THAT(outer, ElementsAre(1, 2, 3));
    EXPECT_EQ(inner, (QList<QList<qint64>>{{1, 2, 3}, {2, 3}, {3}}));
    EXPECT_EQ(prepared(c.db).count(QString::fromUtf8(kNumbers)), 1);
}

TEST(StatementCache, KeepsTheMostRecentlyUsedWithinItsBound) {
    TempDatabase temp;
    Connection c(temp.path()); // room for three
    auto& db = c.db;
    const char* a = "SELECT 1";
    const char* b = "SELECT 2";
    const char* d = "SELECT 4";
    sql::integer(db, kNumbers, 1);
    sql::integer(db, a);
    sql::integer(db, b);
    sql::integer(db, kNumbers, 1);
    sql::integer(db, d);
    EXPECT_THAT(prepared(db), UnorderedElementsAre(kNumbers, b, d));
    EXPECT_EQ(c.cache.size(), 3u);

    // A text that fails to prepare leaves nothing behind.
    EXPECT_THROW(sql::integer(db, "SELECT nothing FROM nowhere"), SQLite::Exception);
    EXPECT_EQ(c.cache.size(), 3u);
}

TEST(StatementCache, AClearedCacheRunsNothingPreparedBeforeIt) {
    TempDatabase temp;
    Connection c(temp.path());
    auto& db = c.db;
    const char* all = "SELECT * FROM t ORDER BY n";
    ASSERT_EQ(sql::rows(db, all).value(0).size(), 1);
    {
        // A statement in use when the schema changes goes as soon as its use ends.
        sql::CachedStatement st(db, kNumbers);
        db.exec("ALTER TABLE t ADD COLUMN label TEXT DEFAULT 'x'");
        c.cache.clear();
        EXPECT_EQ(c.cache.size(), 0u);
    }
    EXPECT_THAT(prepared(db), IsEmpty());
    EXPECT_EQ(sql::rows(db, all).value(0).value(QStringLiteral("label")), QStringLiteral("x"));
}

// The registration, not the address of a connection, finds a cache: none after it is gone, none
// for another connection or another thread.
TEST(StatementCache, IsFoundOnlyForItsOwnConnectionOnItsOwnThread) {
    TempDatabase temp;
    SQLite::Database db(temp.path().toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    {
        sql::StatementCache cache(db);
        EXPECT_EQ(sql::StatementCache::of(db), &cache);
        sql::StatementCache* elsewhere = &cache;
        std::thread([&] { elsewhere = sql::StatementCache::of(db); }).join();
        EXPECT_EQ(elsewhere, nullptr);
        sql::integer(db, "SELECT 1");
        EXPECT_THAT(prepared(db), ElementsAre("SELECT 1"));
    }
    EXPECT_EQ(sql::StatementCache::of(db), nullptr);
    EXPECT_THAT(prepared(db), IsEmpty());
    EXPECT_EQ(sql::integer(db, "SELECT 1"), 1);
    EXPECT_THAT(prepared(db), IsEmpty());
}

TEST(StatementCache, TwoStoresOnOneFileNeverShareAStatement) {
    TempDatabase temp;
    auto first = PosStore::open(temp.path());
    PosStore second(std::make_unique<StoreConnection>(
        std::make_unique<SQLite::Database>(temp.path().toStdString(), SQLite::OPEN_READWRITE)));
    const char* settings = "SELECT COUNT(*) FROM settings WHERE key = ?";
    ASSERT_EQ(sql::integer(internal(second).database(), settings, "bench"), 0);
    {
        // Each connection's statement sees that connection's own transaction.
        sql::Transaction transaction(internal(*first).database(), sql::Transaction::Kind::Immediate);
        test::setOption(*first, "bench", "x");
        EXPECT_EQ(sql::integer(internal(*first).database(), settings, "bench"), 1);
        EXPECT_EQ(sql::integer(internal(second).database(), settings, "bench"), 0);
    }
    EXPECT_NE(sql::StatementCache::of(internal(*first).database()),
              sql::StatementCache::of(internal(second).database()));
    EXPECT_TRUE(prepared(internal(*first).database()).contains(QString::fromUtf8(settings)));
    EXPECT_TRUE(prepared(internal(second).database()).contains(QString::fromUtf8(settings)));

    first->schemaChanged();
    EXPECT_THAT(prepared(internal(*first).database()), IsEmpty());
    EXPECT_FALSE(prepared(internal(second).database()).isEmpty());
}

// The program opens its store on a worker and then serves it from the event loop: handed over,
// the cache serves the new thread and no longer the worker.
TEST(StatementCache, AStoreOpenedOnAWorkerServesTheThreadItIsHandedTo) {
    TempDatabase temp;
    std::unique_ptr<PosStore> store;
    std::thread([&] { store = PosStore::open(temp.path()); }).join();
    SQLite::Database& db = internal(*store).database();
    EXPECT_EQ(sql::StatementCache::of(db), nullptr);

    store->moveToCallingThread();
    sql::StatementCache* here = sql::StatementCache::of(db);
    ASSERT_NE(here, nullptr);
    sql::integer(db, "SELECT 2");
    EXPECT_TRUE(prepared(db).contains(QStringLiteral("SELECT 2")));
    sql::StatementCache* worker = here;
    std::thread([&] { worker = sql::StatementCache::of(db); }).join();
    EXPECT_EQ(worker, nullptr);
}
