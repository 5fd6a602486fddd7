/*
 * Runs whole synchronisation cycles of a linked controller against a scripted router and checks
 * what was sent, what became of the queue and what the user is told. Each test scripts the answers
 * first, awaits synchronize(), then reads the recorded actions and bodies, the platformQueue rows
 * and the product price. A cycle sends the receipts, then the stock, then asks for the
 * configuration; a command in that answer is applied and reported. The fixture's clock and
 * formOpen steer the controller, so a test sets them before the step that depends on them.
 */
#include "data/store/sql.h"
#include "domain/canonical_json.h"
#include "platform_link_fixture.h"
#include "support/seeds.h"

namespace norvan::test {
namespace {

using namespace std::chrono_literals;

// Status left by a cycle that went on to the configuration request although a batch failed.
const QString kPartial = QStringLiteral(
    "Sincronización parcial · hay registros pendientes de revisar; los confirmados no se repiten");
// Receipts, stock, then configuration: the actions of a cycle that outlives a failed first batch.
// The failure table also compares with this list to choose the status it expects.
const QStringList kBothBatches = {QStringLiteral("sync"), QStringLiteral("sync"),
                                  QStringLiteral("configuration")};

class PlatformSyncCycleTest : public PlatformLinkTest {
protected:
    void SetUp() override {
        PlatformLinkTest::SetUp();
        seed(db(), ProductSeed{.id = QStringLiteral("p1"), .name = QStringLiteral("Caña")});
    }

    // Fills four columns and leaves status, attempts, error and retryAt to the table's defaults;
    // the tests count on a new row being pending, with 0 attempts and no error. The id is repeated
    // inside the payload: queue("s1", "stock") stores {"id":"s1","deltas":{"p1":-1000}}.
    void queue(const QString& id, const QString& kind = QStringLiteral("receipt")) {
        const QString payload = kind == QLatin1String("stock")
                                    ? QStringLiteral(R"({"id":"%1","deltas":{"p1":-1000}})").arg(id)
                                    : QStringLiteral(R"({"id":"%1"})").arg(id);
        sql::exec(db(), "INSERT INTO platformQueue(id, establishmentId, kind, payload) VALUES (?, ?, ?, ?)",
                  id, kLinkedEstablishment, kind, payload);
    }
    // id:status:attempts:error of every queued event, in queue order.
    QString queueState() {
        // The error comes last, so a row without one ends in a colon, as in "r1:confirmed:0:".
        return sql::text(db(),
                         "SELECT group_concat(id || ':' || status || ':' || attempts || ':' || error, ' ') "
                         "FROM platformQueue")
            .value_or(QString());
    }
    // A command that sets the bar price of p1, made against the configuration of now.
    Json priceCommand(const QString& id, qint64 cents) {
        // expectedHash is the digest of the configuration at the moment of the call, so a command
        // must be built after the last change it is meant to match. With any other hash it ends as
        // a conflict and sets no price.
        return Json{{"id", id},
                    {"kind", "productPrices"},
                    {"establishmentId", kLinkedEstablishment},
                    {"terminalId", terminalId()},
                    {"expectedHash",
                     platformDigest(PlatformOperations(*store).platformConfiguration(kLinkedEstablishment))},
                    {"patch", {{"productId", "p1"}, {"prices", {{"barra", cents}}}}},
                    {"requestedBy", "ana"},
                    {"reason", "Carta"}};
    }
    QString barPrice() {
        return sql::text(db(), "SELECT json_extract(prices, '$.barra') FROM products WHERE id = 'p1'")
            .value_or(QString());
    }
    // An assignment without items is enough to confirm the stock. What counts is that the member
    // is there: the failure table shows a stock batch refused when "stock" is absent.
    Json stockAssignment() { return Json{{"terminalId", terminalId()}, {"items", Json::array()}}; }
};

// The stock event is queued between two receipts to show that the batches are split by kind and
// not by position: r1, s1, r2 leaves as {r1, r2} and then {s1}.
TEST_F(PlatformSyncCycleTest, SendsTheEventsStockLastThenTheConfigurationAndReportsTheCommand) {
    auto controller = linkedController();
    queue(QStringLiteral("r1"));
    queue(QStringLiteral("s1"), QStringLiteral("stock"));
    queue(QStringLiteral("r2"));
    // Answers to one action are used in the order they were scripted, so this one meets the
    // receipts and the next one the stock.
    router.answerResult(QStringLiteral("sync"), Json{{"accepted", {"r1", "r2"}}});
    router.answerResult(QStringLiteral("sync"), Json{{"accepted", {"s1"}}, {"stock", stockAssignment()}});
    // Just the first configuration answer is given a command. The cycle asks again after reporting
    // it, and that second request ends the cycle.
    router.answerResult(QStringLiteral("configuration"),
                        Json{{"command", priceCommand(QStringLiteral("c1"), 99)}});

    awaitTask(controller->synchronize());

    EXPECT_EQ(controller->message(), std::nullopt);
    EXPECT_EQ(router.actions(),
              QStringList({QStringLiteral("sync"), QStringLiteral("sync"), QStringLiteral("configuration"),
                           QStringLiteral("commandResult"), QStringLiteral("configuration")}));
    EXPECT_EQ(router.syncedIds(),
              QList<QStringList>({{QStringLiteral("r1"), QStringLiteral("r2")}, {QStringLiteral("s1")}}));
    // Each event travels as {eventId, kind, payload}, its payload as JSON rather than text.
    EXPECT_EQ(router.bodies(QStringLiteral("sync"))[1]["events"][0],
              Json({{"eventId", "s1"},
                    {"kind", "stock"},
                    {"payload", {{"id", "s1"}, {"deltas", {{"p1", -1000}}}}}}));
    // Rows are listed as queued, not as sent. The attempts stay at 0 because a confirmed send does
    // not count as a failed one.
    EXPECT_EQ(queueState(), QStringLiteral("r1:confirmed:0: s1:confirmed:0: r2:confirmed:0:"));

    EXPECT_EQ(barPrice(), QStringLiteral("99"));
    EXPECT_EQ(dataChanged, 1);
    const Json reported = router.bodies(QStringLiteral("commandResult"))[0];
    // The answer did not ask for the whole result, so the report holds the id, the state and the
    // hash, without the message or the configuration.
    ASSERT_EQ(reported.size(), 3u);
    EXPECT_EQ(reported["commandId"], "c1");
    EXPECT_EQ(reported["state"], "applied");
    // The second configuration request already carries the configuration with the new price, and
    // the reported hash has to be the digest of that one, not of the one the command was made
    // against.
    const Json after = router.bodies(QStringLiteral("configuration"))[1]["configuration"];
    EXPECT_EQ(reported["configurationHash"], platformDigest(after).toStdString());
    EXPECT_EQ(controller->status(), QStringLiteral("Enlazado · última sincronización ") +
                                        clock.toLocalTime().toString(QStringLiteral("HH:mm")));
}

TEST_F(PlatformSyncCycleTest, ACompleteCycleTellsItsLocalTimeAndAPausedTerminalStartsNone) {
    // Set before linking. The 59 seconds show that the time is cut to the minute rather than
    // rounded: 09:05:59 reads 09:05.
    clock = QDateTime(QDate(2026, 10, 14), QTime(9, 5, 59));
    auto controller = linkedController();
    awaitTask(controller->synchronize());
    // With nothing queued no sync request is sent, but the configuration is still asked for and
    // the cycle counts as complete.
    EXPECT_EQ(router.actions(), QStringList({QStringLiteral("configuration")}));
    EXPECT_EQ(controller->status(), QStringLiteral("Enlazado · última sincronización 09:05"));
    EXPECT_EQ(controller->lastSync(), clock);

    // Paused: asking for a cycle starts none.
    awaitTask(controller->pause());
    // Drops the requests of the first cycle, so that an empty list below speaks of the paused
    // terminal alone.
    router.forget();
    awaitTask(controller->synchronize());
    EXPECT_TRUE(router.actions().isEmpty());
    EXPECT_EQ(controller->message(), std::nullopt);
}

TEST_F(PlatformSyncCycleTest, ABatchThatFailsIsRetriedAndOnlyAnUnreachableServiceLetsTheCycleGoOn) {
    auto controller = linkedController();
    // No case of the table ends complete, so this value has to survive them all, the one that
    // reaches the configuration included.
    const auto lastSync = controller->lastSync();
    const Json stockTaken = {{"accepted", {"s1"}}, {"stock", stockAssignment()}};
    // Each case queues the receipt r1 and the stock event s1. A batch that fails keeps its row
    // pending, with one attempt and the sentence shown to the user. After an unusable confirmation
    // or a 403 the cycle stops, so s1 stays at 0 attempts; after a 503 it goes on, s1 is confirmed
    // and the configuration is requested.
    const struct {
        const char* name;
        // Answers the receipts. The second answer goes unused in the cases that stop here.
        FakeReply firstBatch;
        FakeReply secondBatch;
        QStringList actions;
        QString message;
        QString queue;
    } cases[] = {
        {"an id of another batch",
         FakeReply::result(Json{{"accepted", {"s1"}}}),
         FakeReply::result(Json()),
         {QStringLiteral("sync")},
         QStringLiteral("Confirmación de datos no válida."),
         QStringLiteral("r1:pending:1:Confirmación de datos no válida. s1:pending:0:")},
        {"no list",
         FakeReply::result(Json{{"accepted", "r1"}}),
         FakeReply::result(Json()),
         {QStringLiteral("sync")},
         QStringLiteral("Confirmación de datos no válida."),
         QStringLiteral("r1:pending:1:Confirmación de datos no válida. s1:pending:0:")},
        {"stock not confirmed",
         FakeReply::result(Json{{"accepted", {"r1"}}}),
         FakeReply::result(Json{{"accepted", {"s1"}}}),
         {QStringLiteral("sync"), QStringLiteral("sync")},
         QStringLiteral("El servidor no confirma el stock. No se elimina la cola."),
         QStringLiteral(
             "r1:confirmed:0: s1:pending:1:El servidor no confirma el stock. No se elimina la cola.")},
        {"permission denied",
         FakeReply::refusal(403, QStringLiteral("permission-denied"), QStringLiteral("Terminal revocado.")),
         FakeReply::result(Json()),
         {QStringLiteral("sync")},
         QStringLiteral("Terminal revocado."),
         QStringLiteral("r1:pending:1:Terminal revocado. s1:pending:0:")},
        {"service unavailable",
         FakeReply::refusal(503, QStringLiteral("unavailable"), QStringLiteral("Servicio en pausa.")),
         FakeReply::result(stockTaken), kBothBatches, QStringLiteral("Servicio en pausa."),
         QStringLiteral("r1:pending:1:Servicio en pausa. s1:confirmed:0:")},
    };
    // One controller serves the whole table, so the queue and the recorded requests are reset for
    // each case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db().exec("DELETE FROM platformQueue");
        queue(QStringLiteral("r1"));
        queue(QStringLiteral("s1"), QStringLiteral("stock"));
        router.forget();
        router.answer(QStringLiteral("sync"), c.firstBatch);
        router.answer(QStringLiteral("sync"), c.secondBatch);
        // Read before the cycle, because a cycle that stops early must leave the status as it was.
        const QString status = controller->status();

        awaitTask(controller->synchronize());

        EXPECT_EQ(router.actions(), c.actions);
        // In the 503 case this is the sentence of the failed first batch, although the stock batch
        // after it succeeded.
        EXPECT_EQ(controller->message(), c.message);
        EXPECT_EQ(queueState(), c.queue);
        EXPECT_EQ(controller->status(), c.actions == kBothBatches ? kPartial : status);
        EXPECT_EQ(controller->lastSync(), lastSync);
        // A failed send waits for its turn: the next cycle does not send it again at once.
        db().exec("UPDATE platformQueue SET retryAt = 0");
    }
}

TEST_F(PlatformSyncCycleTest, ACommandWaitsWhileAFormIsOpenAndIsReportedWholeWhenAskedSo) {
    auto controller = linkedController();
    formOpen = true;
    router.answerResult(QStringLiteral("configuration"),
                        Json{{"command", priceCommand(QStringLiteral("c1"), 99)}});
    awaitTask(controller->synchronize());
    EXPECT_EQ(controller->status(),
              QStringLiteral("Cambio web pendiente · se aplicará al cerrar el formulario"));
    // A waiting command is not reported, so there is no commandResult here; the price and the
    // change counter stay untouched as well.
    EXPECT_EQ(router.actions(), QStringList({QStringLiteral("configuration")}));
    EXPECT_EQ(barPrice(), QStringLiteral("150"));
    EXPECT_EQ(dataChanged, 0);

    // The form closed: the service offers the command again and asks for the whole result.
    formOpen = false;
    router.forget();
    // configurationAckV2 asks for the whole result: the report then brings the message and the
    // configuration itself, and no second configuration request follows.
    router.answerResult(
        QStringLiteral("configuration"),
        Json{{"command", priceCommand(QStringLiteral("c1"), 99)}, {"configurationAckV2", true}});
    awaitTask(controller->synchronize());
    EXPECT_EQ(router.actions(),
              QStringList({QStringLiteral("configuration"), QStringLiteral("commandResult")}));
    const Json reported = router.bodies(QStringLiteral("commandResult"))[0];
    EXPECT_EQ(reported["state"], "applied");
    EXPECT_EQ(reported["message"], "");
    EXPECT_EQ(reported["configurationHash"], platformDigest(reported["configuration"]).toStdString());
    EXPECT_EQ(barPrice(), QStringLiteral("99"));

    // A command made against another configuration: a conflict, reported all the same.
    router.forget();
    Json stale = priceCommand(QStringLiteral("c2"), 5);
    // No digest reads "otra", so the command cannot match. Its price of 5 would show in barPrice()
    // had it been applied.
    stale["expectedHash"] = "otra";
    router.answerResult(QStringLiteral("configuration"), Json{{"command", stale}});
    awaitTask(controller->synchronize());
    EXPECT_EQ(router.actions(),
              QStringList({QStringLiteral("configuration"), QStringLiteral("commandResult")}));
    EXPECT_EQ(router.bodies(QStringLiteral("commandResult"))[0]["state"], "conflict");
    EXPECT_EQ(controller->message(),
              QStringLiteral("La configuración local cambió. Revisa los cambios y vuelve a publicar."));
    EXPECT_EQ(barPrice(), QStringLiteral("99"));
    // Still the one change made by c1; the conflict adds none.
    EXPECT_EQ(dataChanged, 1);
}

TEST_F(PlatformSyncCycleTest, StopWaitsForTheRunningCycleBeforeTheGatewayCloses) {
    auto controller = linkedController();
    // Moves the time on from the linking, so that lastSync() equal to the clock at the end can
    // come only from this cycle.
    clock = clock.addSecs(60);
    FakeReply slow = FakeReply::result(Json::object());
    // Holds the answer back long enough for stop() to be called while the cycle is waiting for it.
    slow.parts.first().pause = 400ms;
    router.answer(QStringLiteral("configuration"), slow);
    bool synchronised = false;
    // The coroutine reaches its captures through the lambda object, so the lambda is a named local
    // that lives until the cycle has ended.
    auto cycle = [&]() -> QCoro::Task<void> {
        co_await controller->synchronize();
        synchronised = true;
    };
    auto running = cycle();
    // The request must be on its way before stop() is called; otherwise the test could stop a
    // controller with no cycle running.
    ASSERT_EVENTUALLY(router.actions().size() == 1);

    bool stopped = false;
    auto stopping = [&]() -> QCoro::Task<void> {
        co_await controller->stop();
        stopped = true;
    };
    auto stop = stopping();
    ASSERT_EVENTUALLY(stopped);
    EXPECT_TRUE(synchronised);
    // The answer arrived before the close: the cycle ended complete, not cut off.
    EXPECT_EQ(controller->message(), std::nullopt);
    EXPECT_EQ(controller->lastSync(), clock);
}

} // namespace
} // namespace norvan::test
