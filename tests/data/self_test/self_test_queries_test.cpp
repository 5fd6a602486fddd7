/*
 * Checks the queries that a self-test uses to look into a store: schema version and integrity,
 * table contents, journal and audit lookups, stock buckets and the renumbering of day closures.
 * Each test opens a new temporary database, puts rows in mostly with plain SQL, and compares what
 * the queries report.
 */
#include "data/self_test/self_test_queries.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/schema_sql.h"
#include "data/store/sql.h"
#include "support/store_fixture.h"
#include "support/temp_database.h"

#include <gmock/gmock.h>

using namespace norvan;

namespace {

class SelfTestQueriesTest : public ::testing::Test {
protected:
    // Declaration order matters: the store opens the temporary path and the queries refer to the
    // store. Destruction runs in reverse, so the store goes before the temporary database.
    test::TempDatabase temp;
    std::unique_ptr<PosStore> store = PosStore::open(temp.path());
    SelfTestQueries queries{*store};
    SQLite::Database& db() { return internal(*store).database(); }
};

} // namespace

TEST_F(SelfTestQueriesTest, ANewDatabaseIsSoundAtThisBuildsSchemaWithEmptyTables) {
    EXPECT_EQ(queries.schemaVersion(), schema::currentVersion);
    EXPECT_THAT(queries.integrityCheck(), ::testing::ElementsAre(QStringLiteral("ok")));
    EXPECT_EQ(queries.rowCount(SelfTestTable::PlatformQueue), 0);
    EXPECT_EQ(queries.tableRows(SelfTestTable::Receipts), Json::array());
}

TEST_F(SelfTestQueriesTest, TableRowsCarryEveryColumnInInsertionOrder) {
    test::addEmployee(db(), QStringLiteral("e"), StaffRole::owner);
    // t2 is inserted before t1, so sorting by id would put t1 first; finding t2 at index 0 shows
    // insertion order.
    for (const char* id : {"t2", "t1"})
        sql::exec(db(),
                  "INSERT INTO timeEvents(id, employeeId, kind, effectiveAt, reason, actor, at) "
                  "VALUES (?, 'e', 'in', '2026-10-14T08:00:00.000Z', '', 'e', 'x')",
                  QString::fromLatin1(id));
    const Json rows = queries.tableRows(SelfTestTable::TimeEvents);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["id"], "t2");
    // The INSERT leaves out originalId, yet the row must carry it as null. Testing contains first
    // keeps a missing key from being read.
    EXPECT_TRUE(rows[1].contains("originalId") && rows[1]["originalId"].is_null());
    EXPECT_EQ(queries.rowCount(SelfTestTable::TimeEvents), 2);
}

TEST_F(SelfTestQueriesTest, JournalPrefixIsAnExactKeyRange) {
    // Neither another case (LIKE folds it) nor the keys just past and before the range count.
    for (const char* id : {"KITCHEN-ACK:1", "kitchen-ack;", "kitchen-ack"})
        sql::exec(db(), "INSERT INTO serviceOperations(id, payload, result, at) VALUES (?, '', '', '')",
                  QString::fromLatin1(id));
    EXPECT_FALSE(queries.journalHasPrefix(QStringLiteral("kitchen-ack:")));
    sql::exec(db(),
              "INSERT INTO serviceOperations(id, payload, result, at) VALUES ('kitchen-ack:7', '', '', '')");
    EXPECT_TRUE(queries.journalHasPrefix(QStringLiteral("kitchen-ack:")));
}

TEST_F(SelfTestQueriesTest, AuditCountNeedsBothActionAndActor) {
    // Both rows share the action and differ in actor, so a count by action alone would give 2
    // instead of 1.
    for (const char* actor : {"system", "owner"})
        sql::exec(
            db(),
            "INSERT INTO audit(id, actor, action, entity, detail, at) VALUES (?, ?, 'pdaServerAutoStarted', "
            "'pda', '', 'x')",
            QStringLiteral("a-") + QString::fromLatin1(actor), QString::fromLatin1(actor));
    EXPECT_EQ(queries.auditCount(QStringLiteral("pdaServerAutoStarted"), QStringLiteral("system")), 1);
    EXPECT_EQ(queries.auditCount(QStringLiteral("otra"), QStringLiteral("system")), 0);
}

TEST_F(SelfTestQueriesTest, BucketIsInsertedReadyAndReadBack) {
    queries.insertBucket(QStringLiteral("p"), 10000, 10000);
    EXPECT_EQ(queries.bucketAvailableMilli(QStringLiteral("p")), 10000);
    // The product is 1 when ready and revision are both 1, so one query covers the two columns.
    EXPECT_EQ(test::countOf(db(), "SELECT ready * revision FROM stockBuckets WHERE productId = 'p'"), 1);
    // An unknown product gives no value at all, which differs from a bucket holding 0.
    EXPECT_EQ(queries.bucketAvailableMilli(QStringLiteral("q")), std::nullopt);
}

TEST_F(SelfTestQueriesTest, ClosedDaysRefuseRenumbering) {
    // With no closures stored there is nothing to protect, so the attempt goes through.
    EXPECT_TRUE(queries.tryRenumberDayClosures(QStringLiteral("invalid")));
    // The closure below names a day and an employee that were never inserted; with foreign keys
    // enforced, the INSERT could fail before the refusal is tested.
    sql::exec(db(), "PRAGMA foreign_keys = OFF");
    sql::exec(db(), "INSERT INTO dayClosures(id, operationId, dayId, number, snapshot, employeeId, at) "
                    "VALUES ('z', 'op', 'd', 'Z-000001', '{}', 'e', 'x')");
    EXPECT_FALSE(queries.tryRenumberDayClosures(QStringLiteral("invalid")));
    EXPECT_EQ(test::countOf(db(), "SELECT COUNT(*) FROM dayClosures WHERE number = 'Z-000001'"), 1);
}
