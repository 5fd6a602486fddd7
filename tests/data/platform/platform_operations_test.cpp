/*
 * Exercises the outgoing side of the platform link: connecting a database to an establishment, and
 * the platformQueue table that holds what is to be sent. Rows enter the queue through database
 * triggers, the history queued on connecting, the live report or the fixture's own inserts.
 * pendingPlatformEvents hands them out in limited batches, and platformRetry or
 * acknowledgePlatformEvents then postpones or confirms them by id. Those queue calls need an
 * enabled link to the same establishment outside training and demo, so the tests link first.
 * Expected times come from the fixture's clock, which moves only when a test moves it.
 */
#include "data/platform/platform_operations.h"
#include "data/store/platform_binding_internal.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "domain/canonical_json.h"
#include "support/refusal.h"
#include "support/seeds.h"
#include "support/store_fixture.h"
#include "support/store_test.h"
#include "support/temp_database.h"

#include <QTimeZone>
#include <QUuid>
#include <gmock/gmock.h>

using namespace norvan;
using namespace norvan::test;

namespace {

const QString kEst = QStringLiteral("est-A");
const QString kUnauthorized = QStringLiteral("Sincronización no autorizada para esta base.");
const QString kTooLarge =
    QStringLiteral("Hay un documento demasiado grande para la sincronización. Se conserva en "
                   "la cola; revisa el enlace y exporta el documento desde Tickets. No se "
                   "ha borrado nada.");

class PlatformOperationsTest : public StoreTest {
protected:
    // The owner is signed in because connectPlatform refuses other roles. Tests that need somebody
    // else change the actor themselves.
    void SetUp() override {
        StoreTest::SetUp();
        addEmployee(db(), QStringLiteral("o"), StaffRole::owner);
        addEmployee(db(), QStringLiteral("w"), StaffRole::waiter);
        signIn(*store, QStringLiteral("o"));
    }

    qint64 nowMs() const { return clock.toMSecsSinceEpoch(); }
    // Links without queuing the history, so the queue holds only what the test adds afterwards.
    void link() { platform.connectPlatform(kEst, QStringLiteral("t1"), false); }
    // A queued row written as a trigger would, with a payload of the given text.
    void queue(const QString& id, const QString& payload, const QString& kind = QStringLiteral("receipt"),
               const QString& establishment = kEst) {
        // Status, attempts, retryAt and error are left to the table's defaults, which make the row
        // pending with 0 attempts and due at once.
        sql::exec(db(), "INSERT INTO platformQueue(id, establishmentId, kind, payload) VALUES (?, ?, ?, ?)",
                  id, establishment, kind, payload);
    }
    // A payload whose canonical text is exactly `bytes` long: {"t":"xxx…"}.
    static QString payloadOf(qint64 bytes) {
        // The frame {"t":""} takes 8 bytes and each x takes one, so payloadOf(400'000) holds
        // 399,992 of them. The size asked for must be at least 8.
        return QStringLiteral("{\"t\":\"") + QString(bytes - 8, QLatin1Char('x')) + QStringLiteral("\"}");
    }
    QStringList idsOf(const QList<PlatformEvent>& events) {
        QStringList ids;
        for (const PlatformEvent& event : events)
            ids.append(event.id);
        return ids;
    }
    // Puts the changeable columns of the queue into one string, so a single comparison shows
    // whether an operation touched a row. A fresh row f reads "f:pending:0:0:", with nothing after
    // the last colon because there is no error. An empty queue gives NULL, turned into an empty
    // string.
    QString queueState() {
        return sql::text(db(),
                         "SELECT group_concat(id || ':' || status || ':' || attempts || ':' || retryAt || "
                         "':' || error, ' ') FROM platformQueue")
            .value_or(QString());
    }

    // Initialised with the fixture object, before SetUp runs, so the base class must already have
    // its store by then.
    PlatformOperations platform{*store};
};

// Four limits end a batch: 25 rows, 400,000 bytes in one payload, 600,000 bytes for the whole
// batch and 100 stock products. The first row that doesn't fit ends it, even if a later and
// smaller one would fit, so that events leave in the order they were queued.
TEST_F(PlatformOperationsTest, BatchesStopAtTheirLimitsWithoutSkippingARow) {
    struct Case {
        const char* name;
        QList<std::pair<QString, QString>> rows; // kind, payload
        int taken;
    };
    const QString few = QStringLiteral("{\"a\":1}");
    auto many = [&](int n) {
        QList<std::pair<QString, QString>> rows;
        for (int i = 0; i < n; ++i)
            rows.append({QStringLiteral("receipt"), few});
        return rows;
    };
    // Products are numbered from p000 in every row, so stock(60) and stock(40) share forty of
    // them. The case below still counts 60 + 40 = 100 and has no room for stock(1), whose p000 is
    // in both. The limit therefore adds up the entries of each row and not the distinct products.
    auto stock = [](int products) {
        Json deltas = Json::object();
        for (int i = 0; i < products; ++i)
            deltas[QStringLiteral("p%1").arg(i, 3, 10, QLatin1Char('0')).toStdString()] = 1000;
        return std::pair{QStringLiteral("stock"), compactJson(Json{{"deltas", deltas}})};
    };
    // Element of a row: {"eventId":"eN","kind":"receipt","payload":P} is 44 bytes + P.
    const qint64 element = 44;
    // The budget counts 2 bytes for the brackets and, for each row, its payload, the 44 bytes
    // around it and a separator, also after the last row. The first row takes 400,000 + 45 =
    // 400,045. That leaves 600,000 - 2 - 400,045 - 45 = 199,908 for the second payload, which fits
    // exactly. With 199,909 the batch ends after the first row, and the small third row isn't
    // taken in its place.
    const QList<Case> cases = {
        {"thirty due rows", many(30), 25},
        {"a payload of exactly the limit", {{QStringLiteral("receipt"), payloadOf(400'000)}}, 1},
        {"one byte over after a row",
         {{QStringLiteral("receipt"), few}, {QStringLiteral("receipt"), payloadOf(400'001)}},
         1},
        {"budget reached exactly",
         {{QStringLiteral("receipt"), payloadOf(400'000)},
          {QStringLiteral("receipt"), payloadOf(600'000 - 2 - (400'000 + element + 1) - element - 1)}},
         2},
        {"budget one over",
         {{QStringLiteral("receipt"), payloadOf(400'000)},
          {QStringLiteral("receipt"), payloadOf(600'000 - 2 - (400'000 + element + 1) - element - 1 + 1)},
          {QStringLiteral("receipt"), few}},
         1},
        {"stock products of exactly one hundred",
         {stock(60), stock(40), stock(1), {QStringLiteral("receipt"), few}},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sql::exec(db(), "DELETE FROM platformQueue");
        // The slash is the character right after the dot, so this range covers exactly the keys
        // that begin with "platform.". Each case then links a database that has no link settings
        // left.
        sql::exec(db(), "DELETE FROM settings WHERE key >= 'platform.' AND key < 'platform/'");
        link();
        for (int i = 0; i < c.rows.size(); ++i)
            queue(QStringLiteral("e%1").arg(i), c.rows[i].second, c.rows[i].first);
        const QList<PlatformEvent> batch = platform.pendingPlatformEvents(kEst);
        // Asserted before the ids are compared. Together they show that the batch is an unbroken
        // run from the head of the queue.
        ASSERT_EQ(batch.size(), c.taken);
        for (int i = 0; i < batch.size(); ++i)
            EXPECT_EQ(batch[i].id, QStringLiteral("e%1").arg(i));
    }
}

// Behind a smaller row, an oversized payload just ends the batch. At the head it would give an
// empty batch that looks like an empty queue, so the call fails instead and the problem becomes
// visible.
TEST_F(PlatformOperationsTest, AnOversizedHeadFailsAndStaysQueued) {
    link();
    queue(QStringLiteral("big"), payloadOf(400'001));
    queue(QStringLiteral("small"), QStringLiteral("{}"));
    EXPECT_EQ(refusalOf([&] { platform.pendingPlatformEvents(kEst); }), kTooLarge);
    // The second call fails in the same way: the first one didn't set the row aside or let the
    // small one pass.
    EXPECT_EQ(refusalOf([&] { platform.pendingPlatformEvents(kEst); }), kTooLarge);
    EXPECT_EQ(countOf(db(), "SELECT count(*) FROM platformQueue WHERE status = 'pending'"), 2);
}

TEST_F(PlatformOperationsTest, OnlyDueRowsOfTheEstablishmentAreSent) {
    link();
    queue(QStringLiteral("due"), QStringLiteral("{}"));
    queue(QStringLiteral("later"), QStringLiteral("{}"));
    queue(QStringLiteral("foreign"), QStringLiteral("{}"), QStringLiteral("receipt"),
          QStringLiteral("est-B"));
    queue(QStringLiteral("exact"), QStringLiteral("{}"));
    // One millisecond in the future is not due yet, while a retryAt equal to the present moment
    // is. The row named due keeps its default of 0.
    sql::exec(db(), "UPDATE platformQueue SET retryAt = ? WHERE id = 'later'", nowMs() + 1);
    sql::exec(db(), "UPDATE platformQueue SET retryAt = ? WHERE id = 'exact'", nowMs());
    EXPECT_THAT(idsOf(platform.pendingPlatformEvents(kEst)),
                testing::ElementsAre(QStringLiteral("due"), QStringLiteral("exact")));
}

TEST_F(PlatformOperationsTest, FailuresWaitLongerUpToAQuarterHour) {
    link();
    queue(QStringLiteral("e"), QStringLiteral("{}"));
    // The wait doubles from 30 seconds with each failure. The sixth would be 960 and is cut to
    // 900, where it stays.
    const QList<qint64> waits = {30, 60, 120, 240, 480, 900, 900};
    for (int i = 0; i < waits.size(); ++i) {
        // The clock stands still in this loop, so the row is retried while it is not due and each
        // wait is counted from the same moment. The id without a row is passed over, and the count
        // below shows that it creates none.
        platform.platformRetry(kEst, {QStringLiteral("e"), QStringLiteral("unknown")},
                               QStringLiteral("caída"));
        EXPECT_EQ(countOf(db(), "SELECT retryAt FROM platformQueue"), nowMs() + waits[i] * 1000) << i;
    }
    EXPECT_EQ(countOf(db(), "SELECT attempts FROM platformQueue"), waits.size());
    EXPECT_EQ(countOf(db(), "SELECT count(*) FROM platformQueue"), 1);

    const QString longError = QString(200, QLatin1Char('e'));
    platform.platformRetry(kEst, {QStringLiteral("e")}, longError);
    EXPECT_EQ(sql::text(db(), "SELECT error FROM platformQueue"), longError.left(160));
    // A pair of surrogates across the cut goes whole.
    const QString withPair = QString(159, QLatin1Char('a')) + QStringLiteral("😀") + QStringLiteral("bb");
    platform.platformRetry(kEst, {QStringLiteral("e")}, withPair);
    EXPECT_EQ(sql::text(db(), "SELECT error FROM platformQueue"), withPair.left(159));
}

// The list mixes a pending row, a row of another establishment and an id that doesn't exist. Only
// the first is confirmed, and the other two raise no error.
TEST_F(PlatformOperationsTest, AcknowledgingConfirmsOnlyPendingRowsOfTheEstablishment) {
    link();
    queue(QStringLiteral("a"), QStringLiteral("{}"));
    queue(QStringLiteral("f"), QStringLiteral("{}"), QStringLiteral("receipt"), QStringLiteral("est-B"));
    platform.platformRetry(kEst, {QStringLiteral("a")}, QStringLiteral("fallo"));
    const QString retried = queueState();
    platform.acknowledgePlatformEvents(kEst,
                                       {QStringLiteral("a"), QStringLiteral("f"), QStringLiteral("none")});
    const QString once = queueState();
    // Confirming again changes nothing, so an acknowledgement can be repeated.
    platform.acknowledgePlatformEvents(kEst, {QStringLiteral("a")});
    EXPECT_EQ(queueState(), once);
    // Confirming clears the error but keeps the one attempt and the retry time of the earlier
    // failure, 30 seconds ahead. Row f, of the other establishment, is untouched.
    EXPECT_EQ(once, QStringLiteral("a:confirmed:1:%1: f:pending:0:0:").arg(nowMs() + 30'000));
    EXPECT_NE(retried, once);
    EXPECT_TRUE(platform.pendingPlatformEvents(kEst).isEmpty());
}

TEST_F(PlatformOperationsTest, QueuedEventsAreImmutable) {
    link();
    queue(QStringLiteral("a"), QStringLiteral("{}"));
    // Caught by hand to look at the message, because a failure of another kind would also throw
    // SQLite::Exception. FAIL is reached only if the update goes through.
    try {
        sql::exec(db(), "UPDATE platformQueue SET payload = '[]' WHERE id = 'a'");
        FAIL() << "the payload changed";
    } catch (const SQLite::Exception& refused) {
        EXPECT_THAT(refused.what(), testing::HasSubstr("Evento inmutable"));
    }
}

// Each case breaks one condition of the link and then tries the four queue operations, which must
// all refuse with the same message and leave the queue as it was.
TEST_F(PlatformOperationsTest, EveryQueueOperationNeedsTheBinding) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QString establishment;
    };
    // Training is tried in two forms, as a stored setting and as a session flag, since either must
    // be enough to stop the queue. The foreign case arranges nothing because the establishment
    // passed to the calls is what differs.
    const QList<Case> cases = {
        {"paused", [&] { platform.pausePlatform(); }, kEst},
        {"foreign", [] {}, QStringLiteral("est-B")},
        {"training setting", [&] { setOption(db(), "trainingMode", "true"); }, kEst},
        {"public demo", [&] { store->setPublicDemo(true); }, kEst},
        {"training session", [&] { store->setTrainingMode(true); }, kEst},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Undone before link(), because connectPlatform refuses a database in training or demo.
        // Linking again also enables what the paused case had switched off.
        store->setPublicDemo(false);
        store->setTrainingMode(false);
        sql::exec(db(), "DELETE FROM settings WHERE key = 'trainingMode'");
        sql::exec(db(), "DELETE FROM platformQueue");
        link();
        queue(QStringLiteral("a"), QStringLiteral("{}"));
        // Runs after linking and queuing, so there is a row that the refused calls could have
        // touched.
        c.arrange();
        const QString before = queueState();
        const QStringList ids = {QStringLiteral("a")};
        EXPECT_EQ(refusalOf([&] { platform.pendingPlatformEvents(c.establishment); }), kUnauthorized);
        EXPECT_EQ(refusalOf([&] { platform.platformRetry(c.establishment, ids, QStringLiteral("x")); }),
                  kUnauthorized);
        EXPECT_EQ(refusalOf([&] { platform.acknowledgePlatformEvents(c.establishment, ids); }),
                  kUnauthorized);
        // No day is open here, so the report would have nothing to queue. It must refuse all the
        // same, which means that the link is checked whether or not there is a report.
        EXPECT_EQ(refusalOf([&] { platform.queuePlatformLiveReport(c.establishment); }), kUnauthorized);
        EXPECT_EQ(queueState(), before);
    }
}

TEST_F(PlatformOperationsTest, TheLiveReportIsQueuedOncePerChange) {
    link();
    platform.queuePlatformLiveReport(kEst); // no open day: nothing
    EXPECT_EQ(countOf(db(), "SELECT count(*) FROM platformQueue"), 0);

    seed(db(), BusinessDaySeed{.id = QStringLiteral("d1"), .dateKey = QStringLiteral("2026-05-15")});
    seed(db(), ShiftSeed{.id = QStringLiteral("s1"),
                         .employeeId = QStringLiteral("o"),
                         .dayId = QStringLiteral("d1")});
    // The order goes in first because the payment and the receipt refer to it by id.
    auto sale = [&](const QString& id, qint64 cents) {
        seed(db(), OrderSeed{.id = id, .employeeId = QStringLiteral("o"), .status = QStringLiteral("paid")});
        seed(db(), PaymentSeed{.id = QStringLiteral("pay-") + id,
                               .orderId = id,
                               .shiftId = QStringLiteral("s1"),
                               .amount = cents,
                               .employeeId = QStringLiteral("o")});
        seed(db(), ReceiptSeed{.id = QStringLiteral("r-") + id,
                               .orderId = id,
                               .number = id,
                               .total = cents,
                               .shiftId = QStringLiteral("s1")});
    };
    sale(QStringLiteral("A"), 500);
    // The database is linked, so the triggers queue the new receipt. Clearing the queue leaves
    // only the reports to be counted below.
    sql::exec(db(), "DELETE FROM platformQueue");
    platform.queuePlatformLiveReport(kEst);
    // Thirty seconds later the day's figures are the same. Only the time of the report would
    // differ, and that must not count as a change, so there is still one row and the revision
    // stays at 1.
    clock = clock.addSecs(30);
    platform.queuePlatformLiveReport(kEst);
    ASSERT_EQ(countOf(db(), "SELECT count(*) FROM platformQueue"), 1);
    EXPECT_EQ(store->setting(QStringLiteral("platform.liveReportRevision")), QStringLiteral("1"));

    sale(QStringLiteral("B"), 700);
    platform.queuePlatformLiveReport(kEst);
    // Selected by kind because the second receipt is in the queue too; the highest rowid is the
    // latest report.
    const auto last = sql::row(db(), "SELECT id, kind, payload FROM platformQueue WHERE kind = 'dayReport' "
                                     "ORDER BY rowid DESC LIMIT 1");
    ASSERT_TRUE(last);
    Json payload = parseJson(rowText(*last, "payload"));
    EXPECT_EQ(payload["reportRevision"], 2);
    ASSERT_TRUE(payload.contains("createdAt"));
    // The revision and the creation time are left out of the digest because they differ between
    // reports with equal figures. The same digest ends the event id, as in day_d1_2_ followed by
    // the hash, and is kept in the settings, where the next call can compare with it.
    payload.erase("reportRevision");
    payload.erase("createdAt");
    const QString digest = platformDigest(payload);
    EXPECT_EQ(rowText(*last, "id"), QStringLiteral("day_d1_2_") + digest);
    EXPECT_EQ(store->setting(QStringLiteral("platform.liveReportHash")), digest);
}

// Facts of every kind the history carries, in the order the link queues them.
void seedFacts(SQLite::Database& db) {
    // Parents go before the rows that refer to them: the order and the shift before the payment,
    // the receipt before its refund, the day before its closure.
    seed(db, OrderSeed{.id = QStringLiteral("A"),
                       .employeeId = QStringLiteral("o"),
                       .status = QStringLiteral("paid")});
    seed(db, ShiftSeed{.id = QStringLiteral("s1"), .employeeId = QStringLiteral("o")});
    seed(db, PaymentSeed{.id = QStringLiteral("pay"),
                         .orderId = QStringLiteral("A"),
                         .shiftId = QStringLiteral("s1"),
                         .amount = 100,
                         .employeeId = QStringLiteral("o")});
    seed(db, ReceiptSeed{.id = QStringLiteral("r1"),
                         .orderId = QStringLiteral("A"),
                         .number = QStringLiteral("T-1"),
                         .snapshot = QStringLiteral("{\"documentMode\":\"real\",\"total\":100}")});
    seed(db, RefundSeed{.id = QStringLiteral("f1"),
                        .receiptId = QStringLiteral("r1"),
                        .orderId = QStringLiteral("A"),
                        .number = QStringLiteral("R-1"),
                        .snapshot = QStringLiteral("{\"total\":-100}")});
    seed(db,
         BusinessDaySeed{.id = QStringLiteral("d1"), .closedAt = QStringLiteral("2026-01-02T05:00:00.000Z")});
    sql::exec(db, "INSERT INTO dayClosures(id, operationId, dayId, number, snapshot, employeeId, at) "
                  "VALUES ('c1', 'op-c1', 'd1', 'Z-1', '{\"z\":1}', 'o', '2026-01-02T05:00:00.000Z')");
    // The quotes in the reason have to be escaped inside the JSON payload, and the triggers and
    // the history must do it in the same way for their rows to be equal.
    seed(db, PaymentCorrectionSeed{.id = QStringLiteral("pc1"),
                                   .paymentId = QStringLiteral("pay"),
                                   .reason = QStringLiteral("Error \"de\" cobro"),
                                   .employeeId = QStringLiteral("o")});
    // The ids differ in what follows "recovery": a colon, nothing or an underscore. In an SQL LIKE
    // pattern the underscore stands for any character, so a loose match would take more than the
    // first. The six rows expected later leave room for one of them, beside the receipt, the
    // refund, the closure, the correction and the time event.
    sql::exec(db, "INSERT INTO serviceOperations(id, payload, result, at) VALUES "
                  "('recovery:x1', '{}', '{\"recovered\":true}', 'now'), ('recoveryx2', '{}', '{}', 'now'), "
                  "('recovery_x3', '{}', '{}', 'now')");
    sql::exec(
        db, "INSERT INTO timeEvents(id, employeeId, kind, originalId, effectiveAt, reason, actor, at) VALUES "
            "('te1', 'w', 'in', NULL, '2026-01-01T08:00:00.000Z', '', 'w', '2026-01-01T08:00:00.000Z')");
}

QString queueRows(SQLite::Database& db) {
    // One line per row in the order of queuing, so comparing two databases checks order, ids,
    // kinds and payloads at once.
    return sql::text(db, "SELECT group_concat(id || ' ' || kind || ' ' || establishmentId || ' ' || payload, "
                         "char(10)) FROM (SELECT * FROM platformQueue ORDER BY rowid)")
        .value_or(QString());
}

// One database is linked first and receives the facts while its triggers work. The other receives
// the same facts and is then connected with its history. Both queues must come out the same, or an
// event would depend on when the database was linked.
TEST_F(PlatformOperationsTest, TheHistoryIsQueuedAsTheTriggersQueueNewFacts) {
    // The same facts recorded while linked: what the triggers queue.
    TempDatabase otherFile;
    auto linked = PosStore::open(otherFile.path());
    auto& linkedDb = internal(*linked).database();
    addEmployee(linkedDb, QStringLiteral("o"), StaffRole::owner);
    addEmployee(linkedDb, QStringLiteral("w"), StaffRole::waiter);
    signIn(*linked, QStringLiteral("o"));
    PlatformOperations(*linked).connectPlatform(kEst, QStringLiteral("t1"), false);
    seedFacts(linkedDb);

    seedFacts(db());
    // This order and its receipt exist only in the second database. The receipt was made in
    // training mode, so the history must leave it out for the queues to match.
    seed(db(), OrderSeed{.id = QStringLiteral("B"),
                         .employeeId = QStringLiteral("o"),
                         .status = QStringLiteral("paid")});
    seed(db(), ReceiptSeed{.id = QStringLiteral("r2"),
                           .orderId = QStringLiteral("B"),
                           .number = QStringLiteral("T-2"),
                           .snapshot = QStringLiteral("{\"documentMode\":\"formacion\"}")});
    // Uses the id that the history gives to receipt r1, and stands first in the queue, as that
    // receipt does in the linked database. Connecting must neither fail on the duplicate nor
    // overwrite it.
    queue(QStringLiteral("receipt_r1"), QStringLiteral("{\"kept\":true}"));
    platform.connectPlatform(kEst, QStringLiteral("t1"), true);

    // A row already queued keeps its payload.
    EXPECT_EQ(queueRows(db()),
              queueRows(linkedDb).replace(QStringLiteral("{\"documentMode\":\"real\",\"total\":100}"),
                                          QStringLiteral("{\"kept\":true}")));
    // Splitting by line counts the rows because no payload contains a raw line break.
    EXPECT_EQ(queueRows(db()).split(QLatin1Char('\n')).size(), 6);
    EXPECT_FALSE(queueRows(db()).contains(QStringLiteral("r2")));
    EXPECT_EQ(sql::text(db(), "SELECT detail FROM audit WHERE action = 'platformConnected'"),
              QStringLiteral("Terminal t1; historial autorizado"));
}

TEST_F(PlatformOperationsTest, ADatabaseIsLinkedToOneEstablishmentForGood) {
    // The bucket is there to show that linking marks existing stock as not ready.
    addProduct(db(), QStringLiteral("p"));
    addBucket(db(), QStringLiteral("p"), 1000, 1000);
    platform.connectPlatform(kEst, QStringLiteral("t1"), false);
    EXPECT_TRUE(store->session().onlineLinked);
    EXPECT_EQ(countOf(db(), "SELECT ready FROM stockBuckets"), 0);
    EXPECT_EQ(sql::text(db(), "SELECT detail FROM audit WHERE action = 'platformConnected'"),
              QStringLiteral("Terminal t1; historial no incluido"));

    // Pausing turns the link off but doesn't forget the establishment, so the later attempt with
    // another one is still refused.
    platform.pausePlatform();
    EXPECT_FALSE(store->session().onlineLinked);
    EXPECT_EQ(store->setting(QStringLiteral("platform.enabled")), QStringLiteral("0"));
    EXPECT_EQ(refusalOf([&] { platform.pendingPlatformEvents(kEst); }), kUnauthorized);
    seed(db(), OrderSeed{.id = QStringLiteral("A"), .employeeId = QStringLiteral("o")});
    seed(db(), ReceiptSeed{.id = QStringLiteral("paused"),
                           .orderId = QStringLiteral("A"),
                           .number = QStringLiteral("T-1")});
    // A receipt made during the pause is not queued. Linking again without the history doesn't
    // bring it back either, as the empty batch further down shows.
    EXPECT_EQ(countOf(db(), "SELECT count(*) FROM platformQueue"), 0);

    // Same terminal again: the stock stays ready; another terminal: not ready until confirmed.
    sql::exec(db(), "UPDATE stockBuckets SET ready = 1");
    platform.connectPlatform(kEst, QStringLiteral("t1"), false);
    EXPECT_EQ(countOf(db(), "SELECT ready FROM stockBuckets"), 1);
    EXPECT_TRUE(platform.pendingPlatformEvents(kEst).isEmpty());

    // All settings plus the number of audit rows, to show that a refused connection leaves nothing
    // behind.
    const auto settings = [&]() -> QString {
        return sql::text(db(), "SELECT group_concat(key || '=' || value) FROM settings").value_or(QString()) +
               QString::number(countOf(db(), "SELECT count(*) FROM audit"));
    };
    const QString before = settings();
    // Both the establishment and the terminal differ here. A new terminal alone would reset the
    // stock, so the ready flag that stays at 1 shows that the refusal left the stock alone too.
    EXPECT_EQ(
        refusalOf([&] { platform.connectPlatform(QStringLiteral("est-B"), QStringLiteral("t2"), true); }),
        QStringLiteral("Esta base pertenece a otro establecimiento. No se puede trasladar su historial a "
                       "otro bar."));
    EXPECT_EQ(settings(), before);
    EXPECT_EQ(countOf(db(), "SELECT ready FROM stockBuckets"), 1);

    // Another terminal of the same establishment is accepted, but its stock has to be confirmed
    // again.
    platform.connectPlatform(kEst, QStringLiteral("t2"), false);
    EXPECT_EQ(countOf(db(), "SELECT ready FROM stockBuckets"), 0);
}

TEST_F(PlatformOperationsTest, OnlyTheOwnerLinksARealDatabase) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QString refusal;
    };
    // The expected messages also fix the order of the checks: a waiter in training is told about
    // the role and not about training, so the role is looked at first.
    const QList<Case> cases = {
        {"nobody", [&] { store->setActor(std::nullopt); },
         QStringLiteral("Identifícate antes de continuar.")},
        {"a waiter in training",
         [&] {
             signIn(*store, QStringLiteral("w"));
             store->setTrainingMode(true);
         },
         QStringLiteral("Esta acción necesita un encargado o el propietario.")},
        {"the owner in a service session", [&] { store->setServiceSession(true); },
         QStringLiteral(
             "Estás en modo servicio. Entra en Administración con tu PIN completo para esta acción.")},
        {"the owner in training", [&] { store->setTrainingMode(true); },
         QStringLiteral("Una demo o base de formación no se enlaza con la nube.")},
        {"the owner in a public demo", [&] { store->setPublicDemo(true); },
         QStringLiteral("Una demo o base de formación no se enlaza con la nube.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts again from the signed-in owner, outside training and demo, so what it
        // arranges is the reason for its refusal.
        signIn(*store, QStringLiteral("o"));
        store->setTrainingMode(false);
        store->setPublicDemo(false);
        c.arrange();
        EXPECT_EQ(refusalOf([&] { platform.connectPlatform(kEst, QStringLiteral("t1"), false); }), c.refusal);
        // A refused link must leave neither the stored establishment nor the session's mark of
        // being online.
        EXPECT_EQ(store->setting(QStringLiteral("platform.establishmentId")), QString());
        EXPECT_FALSE(store->session().onlineLinked);
    }
}

TEST_F(PlatformOperationsTest, TheInstanceIdIsMadeOncePerDatabase) {
    const QString id = platform.platformInstanceId();
    EXPECT_EQ(platform.platformInstanceId(), id);
    // A version 4 UUID, made from random bits, so two databases don't get the same id by being
    // created in the same way.
    EXPECT_EQ(QUuid::fromString(id).version(), QUuid::Random);
    TempDatabase otherFile;
    auto other = PosStore::open(otherFile.path());
    EXPECT_NE(PlatformOperations(*other).platformInstanceId(), id);
    // An empty row counts as none.
    sql::exec(db(), "UPDATE settings SET value = '' WHERE key = 'platform.instanceId'");
    EXPECT_FALSE(platform.platformInstanceId().isEmpty());
}

} // namespace
