/*
 * Drives the controller's push pass against an account service on loopback and checks what leaves
 * the terminal and what is recorded. Entries are put into the store's service operations,
 * flushServicePush runs one pass, and the outcome is read back from a separate result row or from
 * the controller's push status. Time is the fixture's clock, moved by hand, so expiry and retry
 * limits are tested to the millisecond. A reply is scripted just before the pass that should
 * receive it; entries without one are expected to end as delivered.
 */
#include "data/store/service_journal.h"
#include "data/store/service_messages_internal.h"
#include "data/store/sql.h"
#include "domain/ids.h"
#include "platform_link_fixture.h"

#include <QSignalSpy>

namespace norvan::test {
namespace {

using namespace std::chrono_literals;

// Shown when the service answered but did not take the entry over, whereas the next text is for a
// refusal that leaves the entry open.
const QString kWaiting = QStringLiteral("Aviso guardado localmente · envío a Android pendiente");
const QString kOffline = QStringLiteral("Avisos Android sin conexión · las notas se conservan en el TPV");
// Stands for a missing result row; it is not a state found in the database.
const QString kOpen = QStringLiteral("<open>");

class PlatformPushRelayTest : public PlatformLinkTest {
protected:
    // A notice of this moment for the employee; gives its outbox id.
    QString notice(const QString& eventId) {
        // Queuing and lookup share one transaction. The row is found by its event id alone, so a
        // test must use a new event id for each notice, and the dereference relies on queuePush
        // having stored the row.
        return internal(*store).transaction([&](SQLite::Database& transaction) {
            ServiceMessagesInternal(*store).queuePush(transaction, QStringLiteral("kitchenReady"), eventId,
                                                      QStringLiteral("o"));
            return *sql::text(transaction,
                              "SELECT id FROM serviceOperations WHERE json_extract(payload, "
                              "'$.eventId') = ?",
                              eventId);
        });
    }
    QString registration(const QString& device) {
        const QString id = QStringLiteral("push-outbox:") + newId();
        internal(*store).transaction([&](SQLite::Database& transaction) {
            // Written straight to the journal. The prefix "push-outbox:" is 12 characters long, so
            // mid(12) leaves the bare id as the operation id.
            ServiceJournal(*store).save(transaction, id,
                                        compactJson(Json{{"operationId", id.mid(12)},
                                                         {"kind", "register"},
                                                         {"device", device},
                                                         {"employee", "o"},
                                                         {"binding", "b-0001"},
                                                         {"token", "token:abcdefghijklmnopqrst"}}),
                                        device);
        });
        return id;
    }
    // The final state recorded for an entry, or kOpen.
    QString stateOf(const QString& outboxId) {
        // The outcome has its own row, keyed by "push-result:" plus the whole outbox id, prefix
        // included.
        return sql::text(db(), "SELECT json_extract(payload, '$.state') FROM serviceOperations WHERE id = ?",
                         QStringLiteral("push-result:") + outboxId)
            .value_or(kOpen);
    }
    // The event (or device) of each pushOperation sent, in order.
    QStringList sent() {
        QStringList names;
        for (const Json& body : router.bodies(QStringLiteral("pushOperation"))) {
            EXPECT_FALSE(body.contains("id"));
            // Notices are named by their event; a registration has no eventId and falls back to
            // its device.
            names.append(toQString(body.value("eventId", body.value("device", std::string()))));
        }
        return names;
    }
};

TEST_F(PlatformPushRelayTest, RegistrationsGoFirstAndANoticeTenMinutesOldExpiresUnsent) {
    auto controller = linkedController();
    const QString stale = notice(QStringLiteral("n-stale"));
    clock = clock.addMSecs(1);
    const QString fresh = notice(QStringLiteral("n-fresh"));
    const QString registered = registration(QStringLiteral("phone-0001"));
    // The stale notice is now 1 + 599,999 = 600,000 ms old, exactly ten minutes, and the fresh one
    // is 1 ms short of that. The limit itself therefore already counts as expired.
    clock = clock.addMSecs(599'999);

    awaitTask(controller->flushServicePush());

    // The registration was queued last and still goes out first.
    EXPECT_EQ(sent(), QStringList({QStringLiteral("phone-0001"), QStringLiteral("n-fresh")}));
    EXPECT_EQ(stateOf(registered), QStringLiteral("delivered"));
    EXPECT_EQ(stateOf(stale), QStringLiteral("expired"));
    EXPECT_EQ(stateOf(fresh), QStringLiteral("delivered"));
    EXPECT_EQ(controller->pushStatus(), std::nullopt);
}

TEST_F(PlatformPushRelayTest, OnlyAFinalRefusalClosesAnEntryAndAnyOtherAnswerWaitsFifteenSeconds) {
    // A row with a status is one where the pass must stop and wait. The two 403 rows carry the
    // same code and differ just in their message: the revoked device closes the entry, the expired
    // or invalid request leaves it open.
    const struct {
        const char* name;
        FakeReply reply;
        QString firstState;
        std::optional<QString> status;
    } cases[] = {
        {"taken over", FakeReply::result(Json{{"saved", true}, {"state", "queued"}}),
         QStringLiteral("queued"), std::nullopt},
        {"taken over, to retry", FakeReply::result(Json{{"saved", true}, {"state", "retry"}}), kOpen,
         kWaiting},
        {"not taken over", FakeReply::result(Json{{"saved", false}}), kOpen, kWaiting},
        {"refused for good",
         FakeReply::refusal(403, QStringLiteral("permission-denied"),
                            QStringLiteral("Dispositivo revocado.")),
         QStringLiteral("rejected:permission-denied"), std::nullopt},
        {"refused as expired or invalid",
         FakeReply::refusal(403, QStringLiteral("permission-denied"),
                            QStringLiteral("Solicitud caducada o no válida.")),
         kOpen, kOffline},
        {"unavailable",
         FakeReply::refusal(503, QStringLiteral("unavailable"), QStringLiteral("Mantenimiento.")), kOpen,
         kOffline},
    };
    auto controller = linkedController();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clock = clock.addSecs(60);
        // The case name keeps event ids distinct between rounds, as notice() looks its row up by
        // that id.
        const QString first = notice(QStringLiteral("n1-") + QString::fromLatin1(c.name));
        const QString second = notice(QStringLiteral("n2-") + QString::fromLatin1(c.name));
        router.forget();
        // The scripted reply meets the first notice; the second gets the router's usual answer, in
        // the same pass if the first was closed.
        router.answer(QStringLiteral("pushOperation"), c.reply);

        awaitTask(controller->flushServicePush());

        EXPECT_EQ(stateOf(first), c.firstState);
        EXPECT_EQ(controller->pushStatus(), c.status);
        if (c.status) {
            // The pass stopped at the entry: nothing more goes out until the pause is over.
            EXPECT_EQ(stateOf(second), kOpen);
            EXPECT_EQ(controller->pushRetryAt(), clock.addSecs(15));
            // At 14,999 ms the flush must send nothing, so the count stays at the one action since
            // forget(). One millisecond later the clock equals the retry time, which is enough for
            // both notices to go out.
            clock = clock.addMSecs(14'999);
            awaitTask(controller->flushServicePush());
            EXPECT_EQ(router.actions().size(), 1);
            clock = clock.addMSecs(1);
            awaitTask(controller->flushServicePush());
            EXPECT_EQ(stateOf(first), QStringLiteral("delivered"));
        }
        EXPECT_EQ(stateOf(second), QStringLiteral("delivered"));
        EXPECT_EQ(controller->pushStatus(), std::nullopt);
    }
}

TEST_F(PlatformPushRelayTest, APauseEndsThePassAtTheNextEntryAndTrainingSendsNothing) {
    auto controller = linkedController();
    const QString first = notice(QStringLiteral("n1"));
    const QString second = notice(QStringLiteral("n2"));
    router.answer(QStringLiteral("pushOperation"),
                  FakeReply::result(Json{{"saved", true}, {"state", "retry"}}));
    awaitTask(controller->flushServicePush());
    ASSERT_EQ(controller->pushStatus(), kWaiting);

    // Reaches the retry time left by the first pass; otherwise the next flush would send nothing.
    clock = clock.addSecs(15);
    FakeReply slow = FakeReply::result(Json{{"saved", true}, {"state", "queued"}});
    // Holds the reply back long enough for pause() to arrive while the first notice is still in
    // flight.
    slow.parts.first().pause = 300ms;
    router.answer(QStringLiteral("pushOperation"), slow);
    bool passed = false;
    // The lambda needs a name: its coroutine reads the captures through the closure object, which
    // must outlive the suspended call.
    auto pass = [&]() -> QCoro::Task<void> {
        co_await controller->flushServicePush();
        passed = true;
    };
    auto running = pass();
    // One action comes from the first pass and one from this one, so the request has reached the
    // service before the pause.
    ASSERT_EVENTUALLY(router.actions().size() == 2);
    awaitTask(controller->pause());
    ASSERT_EVENTUALLY(passed);
    // The answer already under way is still recorded; the pause takes effect before the second
    // notice.
    EXPECT_EQ(stateOf(first), QStringLiteral("queued"));
    EXPECT_EQ(stateOf(second), kOpen);
    EXPECT_EQ(controller->pushStatus(), std::nullopt);

    // Paused, or resumed in training: no pass starts.
    awaitTask(controller->flushServicePush());
    awaitTask(controller->resume());
    store->setTrainingMode(true);
    awaitTask(controller->flushServicePush());
    EXPECT_EQ(router.actions().size(), 2);
    EXPECT_EQ(stateOf(second), kOpen);
    store->setTrainingMode(false);
}

TEST_F(PlatformPushRelayTest, ListenersHearOnlyAChangeOfThePushStatus) {
    auto controller = linkedController();
    // Attached after the first cycle has ended, so signals from the start are not counted.
    QSignalSpy changed(controller.get(), &PlatformController::changed);
    awaitTask(controller->flushServicePush());
    EXPECT_EQ(changed.count(), 0);

    notice(QStringLiteral("n1"));
    router.answer(QStringLiteral("pushOperation"), FakeReply::result(Json{{"saved", false}}));
    awaitTask(controller->flushServicePush());
    EXPECT_EQ(changed.count(), 1);
    clock = clock.addSecs(15);
    router.answer(QStringLiteral("pushOperation"), FakeReply::result(Json{{"saved", false}}));
    awaitTask(controller->flushServicePush());
    // The second attempt failed the same way and left the status text unchanged, so no further
    // signal is due.
    EXPECT_EQ(changed.count(), 1);
}

} // namespace
} // namespace norvan::test
