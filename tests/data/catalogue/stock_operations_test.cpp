/*
 * Checks how a stock assignment sent by the platform is merged into the local buckets while local
 * stock events still wait in platformQueue. The fixture links a temporary store to establishment
 * est1 and queues three events that lower cafe, one of them for another establishment. The tests
 * send assignments through accept or refusal and then read stockBuckets and platformQueue
 * directly, so they judge what was stored.
 */
#include "data/catalogue/stock_operations.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "support/refusal.h"
#include "support/store_fixture.h"
#include "support/temp_database.h"

#include <gmock/gmock.h>

using namespace norvan;
using namespace norvan::test;

namespace {

const QString kUnauthorised = QStringLiteral("Sincronización no autorizada para esta base.");
const QString kMismatch = QStringLiteral("El stock remoto no cuadra con las comandas pendientes.");

class PlatformStockTest : public testing::Test {
protected:
    // The est1 events add up to -2500 on cafe. e3 belongs to another establishment and must stay
    // out of that sum, and leche has no event, so its figure arrives unchanged.
    void SetUp() override {
        setOption(db(), "platform.enabled", "1");
        setOption(db(), "platform.establishmentId", "est1");
        addProduct(db(), QStringLiteral("cafe"));
        addProduct(db(), QStringLiteral("leche"));
        event("e1", "est1", -2000);
        event("e2", "est1", -500);
        event("e3", "other", -700);
    }

    SQLite::Database& db() { return internal(*store).database(); }
    // The insert leaves status out; the tests rely on a new row reading as pending.
    void event(const char* id, const char* establishment, qint64 cafe) {
        sql::exec(db(),
                  "INSERT INTO platformQueue(id, establishmentId, kind, payload) VALUES (?, ?, 'stock', ?)",
                  id, establishment, compactJson(Json{{"deltas", {{"cafe", cafe}}}}));
    }
    // The figures are Json rather than integers so that a case can pass text, fractions or values
    // beyond the signed range.
    static Json item(const char* product, Json remaining, Json capacity, Json revision) {
        return {{"productId", product},
                {"remainingMilli", remaining},
                {"capacityMilli", capacity},
                {"revision", revision}};
    }
    static Json assignment(Json items) { return {{"terminalId", "t1"}, {"items", std::move(items)}}; }
    void accept(const Json& assignment, const QStringList& accepted = {},
                const char* establishment = "est1") {
        StockOperations(*store).acceptPlatformStock(QString::fromLatin1(establishment), QStringLiteral("t1"),
                                                    assignment, accepted);
    }
    QString refusal(const Json& assignment, const QStringList& accepted = {},
                    const char* establishment = "est1") {
        return refusalOf([&] { accept(assignment, accepted, establishment); });
    }
    qint64 available(const char* product) {
        return countOf(db(), "SELECT availableMilli FROM stockBuckets WHERE productId = ?",
                       QString::fromLatin1(product));
    }
    // The inner query sorts by id, so the positions in the joined text stand for e1, e2 and e3.
    QString statuses() {
        return *sql::text(db(),
                          "SELECT group_concat(status) FROM (SELECT status FROM platformQueue ORDER BY id)");
    }

    TempDatabase temp;
    // Must stay below temp: members are built in order and destroyed in reverse, so the path
    // exists before the store opens and the store goes away first.
    std::unique_ptr<PosStore> store = PosStore::open(temp.path());
};

TEST_F(PlatformStockTest, ThePlatformFigurePlusWhatItHasNotCounted) {
    accept(assignment(Json::array({item("cafe", 10'000, 20'000, 1), item("leche", 3000, 3000, 1)})));
    // 10000 from the platform less the 2000 and 500 it has not counted gives 7500.
    EXPECT_EQ(available("cafe"), 7500);
    EXPECT_EQ(available("leche"), 3000);

    // The event it counted is no longer added on top.
    accept(assignment(Json::array({item("cafe", 10'000, 20'000, 2)})),
           {QStringLiteral("e1"), QStringLiteral("e3")});
    // Only e2 is still subtracted: 10000 - 500 = 9500. e3 was named as accepted too, but it
    // belongs to the other establishment and stays pending.
    EXPECT_EQ(available("cafe"), 9500);
    EXPECT_EQ(statuses(), "confirmed,pending,pending");
    EXPECT_EQ(countOf(db(), "SELECT revision FROM stockBuckets WHERE productId = 'cafe'"), 2);

    // An empty item list is valid: it confirms e2, and cafe keeps its 9500 because no item names
    // it.
    accept(assignment(Json::array()), {QStringLiteral("e2")});
    EXPECT_EQ(statuses(), "confirmed,confirmed,pending");
    EXPECT_EQ(available("cafe"), 9500);
}

TEST_F(PlatformStockTest, AnOlderRevisionNeverReplacesANewerOne) {
    addBucket(db(), QStringLiteral("leche"), 100, 1000);
    db().exec("UPDATE stockBuckets SET revision = 6, ready = 0");
    // Revision 5 against a stored 6 is skipped without a refusal; an exception here would fail the
    // test.
    accept(assignment(Json::array({item("leche", 900, 1000, 5)})));
    EXPECT_EQ(available("leche"), 100);
    // An equal revision does replace the figure and makes the bucket ready again, even when the
    // whole number is written as 6.0.
    accept(assignment(Json::array({item("leche", 900, 1000, 6.0)})));
    EXPECT_EQ(available("leche"), 900);
    EXPECT_EQ(countOf(db(), "SELECT ready FROM stockBuckets WHERE productId = 'leche'"), 1);
}

TEST_F(PlatformStockTest, ARefusalKeepsBucketsAndEventsAsTheyWere) {
    addBucket(db(), QStringLiteral("leche"), 100, 1000);
    Json tooMany = Json::array();
    for (int i = 0; i < 501; ++i)
        tooMany.push_back(item("leche", 1, 1, 9));
    const Json good = item("leche", 500, 1000, 9);
    struct Case {
        Json assignment;
        const char* establishment;
        QString refusal;
    };
    // Where a bad item is tested, good comes first, so writing item by item would leave leche at
    // 500. Wrong types or ids give the incomplete sentence, integers out of range the units one.
    // The last case fails on the sum: e1 is accepted, e2 still takes 500, and 400 - 500 is below
    // zero.
    const Case cases[] = {
        {assignment(Json::array({good})), "other", kUnauthorised},
        {Json{{"terminalId", "t2"}, {"items", {good}}}, "est1", "Asignación de stock no válida."},
        {Json{{"terminalId", "t1"}}, "est1", "Asignación de stock no válida."},
        {assignment(tooMany), "est1", "Asignación de stock no válida."},
        {assignment(Json::array({good, item("cafe", 5.5, 1000, 1)})), "est1", "Stock remoto incompleto."},
        {assignment(Json::array({good, item("abc\n", 1, 1000, 1)})), "est1", "Stock remoto incompleto."},
        {assignment(Json::array({good, item("a.b", 1, 1000, 1)})), "est1", "Stock remoto incompleto."},
        {assignment(Json::array({good, Json{{"productId", "cafe"}, {"remainingMilli", 1}}})), "est1",
         "Stock remoto incompleto."},
        {assignment(Json::array({good, "cafe"})), "est1", "Stock remoto incompleto."},
        {assignment(Json::array({good, item("cafe", "1", 1000, 1)})), "est1", "Stock remoto incompleto."},
        {assignment(Json::array({good, item("cafe", 18446744073709551615ULL, 1000, 1)})), "est1",
         "Unidades remotas no válidas."},
        {assignment(Json::array({good, item("cafe", 2000, 1000, 1)})), "est1",
         "Unidades remotas no válidas."},
        {assignment(Json::array({good, item("cafe", -1, 1000, 1)})), "est1", "Unidades remotas no válidas."},
        {assignment(Json::array({good, item("cafe", 1, 1'000'000'000'001, 1)})), "est1",
         "Unidades remotas no válidas."},
        {assignment(Json::array({good, item("cafe", 1, 1000, 0)})), "est1", "Unidades remotas no válidas."},
        {assignment(Json::array({good, item("cafe", 400, 1000, 1)})), "est1", kMismatch},
    };
    // Accepting e1 in each call means its confirmation must be undone along with the buckets.
    for (const Case& c : cases)
        EXPECT_EQ(refusal(c.assignment, {QStringLiteral("e1")}, c.establishment), c.refusal)
            << c.assignment.dump();
    EXPECT_EQ(available("leche"), 100);
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM stockBuckets"), 1);
    EXPECT_EQ(statuses(), "pending,pending,pending");
}

TEST_F(PlatformStockTest, OnlyALinkedRealDatabaseTakesIt) {
    const Json empty = assignment(Json::array());
    const auto set = [&](const char* key, const char* value) { setOption(db(), key, value); };
    // Each condition is broken alone and put back before the next, so a refusal has a single
    // cause.
    EXPECT_EQ(refusal(empty, {}, ""), kUnauthorised);
    set("platform.enabled", "0");
    EXPECT_EQ(refusal(empty), kUnauthorised);
    set("platform.enabled", "1");
    set("trainingMode", "true");
    EXPECT_EQ(refusal(empty), kUnauthorised);
    set("trainingMode", "false");
    // Training mode blocks from two places: the stored option above and this setting on the open
    // store.
    store->setTrainingMode(true);
    EXPECT_EQ(refusal(empty), kUnauthorised);
    store->setTrainingMode(false);
    store->setPublicDemo(true);
    EXPECT_EQ(refusal(empty), kUnauthorised);
    store->setPublicDemo(false);
    EXPECT_EQ(refusal(empty), kPassed);
}

} // namespace
