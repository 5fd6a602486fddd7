#include "services/platform/platform_controller.h"

#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "domain/format_error.h"
#include "domain/pos_exception.h"
#include "platform_link_fixture.h"
#include "support/await_task.h"
#include "support/eventually.h"
#include "support/store_fixture.h"
#include "support/temp_database.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace norvan {
namespace {

using namespace std::chrono_literals;

// One text for two paths: `initialise()` reports it through `message()`, and `forStore` throws it
// when the instance id is refused.
const QString kUnreadable = QStringLiteral(
    "No se ha podido abrir la identidad protegida. No se cambia el enlace ni se borran datos.");
const QString kNotConnected = QStringLiteral("Cuenta online no conectada");

using test::MemorySecretStore;

// Held through a shared pointer because the controller owns the gateway and may destroy it before
// the test reads the counts.
struct GatewayLog {
    int made = 0;
    int closed = 0;
};

class ScriptedGateway : public PlatformGateway {
public:
    explicit ScriptedGateway(std::shared_ptr<GatewayLog> log) : m_log(std::move(log)) {}
    // The injected cycle and push steps do not send requests, so an empty object is enough here.
    QCoro::Task<Json> request(QString, Json) override { co_return Json::object(); }
    // Counts calls, so a gateway closed twice would show as 2 where the tests expect 1.
    void close() override { ++m_log->closed; }

private:
    std::shared_ptr<GatewayLog> m_log;
};

// What the injected cycle and push steps did; a cycle waits while `hold` is set.
struct Steps {
    int cycles = 0;
    int pushes = 0;
    // Set before the cycle suspends and cleared after it, so a test can wait for the moment a
    // cycle is really in progress.
    bool cycleRunning = false;
    // Empty lets a cycle finish without suspending. A test that wants a cycle to hang fills it
    // before building the controller, because the first cycle may start during `initialise()`.
    std::optional<PdaCompletion> hold;
};

// Passing no name leaves `establishmentName` out altogether, which is the case where the status
// falls back to "Enlazado con Norvan".
Json linkedSecret(const std::optional<QString>& name) {
    Json secret = PlatformIdentity::newSecret();
    secret["establishmentId"] = "est-A";
    if (name)
        secret["establishmentName"] = *name;
    return secret;
}

class PlatformControllerTest : public ::testing::Test {
protected:
    // Runs after the members below are built, so the store is already open. The employee has to
    // exist before signing in.
    void SetUp() override {
        test::addEmployee(internal(*store).database(), QStringLiteral("o"), StaffRole::owner);
        test::signIn(*store, QStringLiteral("o"));
    }

    // The 60-second defaults keep periodic ticks out of a test's way. A test about ticks passes a
    // shorter interval.
    std::unique_ptr<PlatformController> make(std::chrono::milliseconds syncInterval = 60s,
                                             std::chrono::milliseconds pushInterval = 60s) {
        PlatformControllerParts parts;
        // Takes whatever `secrets` points to at this moment, so a test that swaps the secret store
        // must do it before calling `make()`.
        parts.secretStore = secrets;
        parts.gatewayFactory = [log = gateways](const PlatformIdentity&) -> std::unique_ptr<PlatformGateway> {
            ++log->made;
            return std::make_unique<ScriptedGateway>(log);
        };
        // The captured `steps` lives in the closure and not in the coroutine frame, so the
        // function stored in the parts has to stay alive while a cycle is suspended.
        parts.cycle = [steps = steps](PlatformController&) -> QCoro::Task<void> {
            ++steps->cycles;
            steps->cycleRunning = true;
            if (steps->hold) {
                // Awaits a copy kept in the coroutine frame, so the wait does not depend on the
                // optional. The copy shares its state with the original: `steps->hold->complete()`
                // releases it.
                const PdaCompletion hold = *steps->hold;
                co_await hold;
            }
            steps->cycleRunning = false;
        };
        parts.pushPass = [steps = steps](PlatformController&) -> QCoro::Task<void> {
            ++steps->pushes;
            co_return;
        };
        parts.syncInterval = syncInterval;
        parts.pushInterval = pushInterval;
        return std::make_unique<PlatformController>(*store, std::move(parts));
    }

    // A linked, enabled terminal whose controller is initialised and has run its first cycle.
    std::unique_ptr<PlatformController> linkedController(std::chrono::milliseconds syncInterval = 60s) {
        secrets->stored = linkedSecret(QStringLiteral("Bar Sol"));
        store->setSetting(QStringLiteral("platform.enabled"), QStringLiteral("1"));
        auto controller = make(syncInterval);
        // Returns even while `hold` keeps the first cycle suspended, since `initialise()` does not
        // wait for that cycle. Such tests then wait for `cycleRunning`.
        test::awaitTask(controller->initialise());
        return controller;
    }

    // The unreachable `co_return` makes this a coroutine. The exception is therefore stored in the
    // task and reaches whoever awaits it, instead of escaping from the call itself.
    static QCoro::Task<void> throwing(std::exception_ptr failure) {
        std::rethrow_exception(failure);
        co_return;
    }

    // Declared before `store`, whose initialiser needs the path. Destruction runs in reverse, so
    // the store is closed before its database goes away.
    test::TempDatabase temp;
    std::unique_ptr<PosStore> store = PosStore::open(temp.path());
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    std::shared_ptr<GatewayLog> gateways = std::make_shared<GatewayLog>();
    std::shared_ptr<Steps> steps = std::make_shared<Steps>();
};

TEST_F(PlatformControllerTest, StartsInTheStateItsSecretAndSettingsGive) {
    // `message` also decides the gateway check below: outside training, a row without a message
    // expects a gateway. `timers` and `cycles` are separate because a paused link keeps its push
    // timer running but starts no cycle.
    const struct {
        const char* name;
        bool training;
        std::optional<Json> secret;
        bool unreadable;
        const char* enabled;
        const char* restoreNeedsLink;
        QString status;
        std::optional<QString> message;
        bool timers;
        int cycles;
    } cases[] = {
        {"training",
         true,
         linkedSecret(QStringLiteral("Bar Sol")),
         false,
         "1",
         "0",
         QStringLiteral("Demo local · no se conecta ni envía datos"),
         {},
         false,
         0},
        {"unreadable identity", false, {}, true, "1", "0", kNotConnected, kUnreadable, false, 0},
        {"link of the wrong type", false, Json{{"establishmentId", 7}}, false, "1", "0", kNotConnected,
         kUnreadable, false, 0},
        {"restored copy to confirm",
         false,
         linkedSecret(QStringLiteral("Bar Sol")),
         false,
         "1",
         "1",
         QStringLiteral(
             "Copia restaurada: confirma el enlace de este ordenador con el establecimiento antes de "
             "trabajar."),
         {},
         false,
         0},
        {"fresh terminal", false, {}, false, "1", "0", kNotConnected, {}, false, 0},
        {"linked",
         false,
         linkedSecret(QStringLiteral("Bar Sol")),
         false,
         "1",
         "0",
         QStringLiteral("Enlazado con Bar Sol · sincronización pendiente"),
         {},
         true,
         1},
        {"linked without a name",
         false,
         linkedSecret(std::nullopt),
         false,
         "1",
         "0",
         QStringLiteral("Enlazado con Norvan · sincronización pendiente"),
         {},
         true,
         1},
        {"linked and paused",
         false,
         linkedSecret(QStringLiteral("Bar Sol")),
         false,
         "0",
         "0",
         QStringLiteral("Enlace guardado · sincronización pausada o pendiente de confirmar"),
         {},
         true,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An earlier row may have left training on, so it is switched off before the settings are
        // written, and the row's own mode is applied last.
        store->setTrainingMode(false);
        store->setSetting(QStringLiteral("platform.enabled"), QString::fromLatin1(c.enabled));
        store->setSetting(QStringLiteral("initialRestoreNeedsLink"), QString::fromLatin1(c.restoreNeedsLink));
        store->setTrainingMode(c.training);
        // A new secret store per row starts the read and write counts at zero, which the exact
        // counts below rely on.
        secrets = std::make_shared<MemorySecretStore>();
        secrets->stored = c.secret;
        secrets->unreadable = c.unreadable;
        *steps = {};
        // With 60 seconds between sync ticks, a counted cycle comes from `initialise()` itself,
        // while 20 ms lets pushes show up quickly.
        auto controller = make(60s, 20ms);
        QSignalSpy changed(controller.get(), &PlatformController::changed);
        test::awaitTask(controller->initialise());

        EXPECT_TRUE(controller->initialised());
        ASSERT_GE(changed.count(), 1);
        EXPECT_EQ(controller->status(), c.status);
        EXPECT_EQ(controller->message(), c.message);
        // Training must not touch the identity at all, even though that row has a linked secret
        // stored.
        EXPECT_EQ(secrets->reads, c.training ? 0 : 1);
        // An identity is created just for a readable but empty secret store. The row with
        // `establishmentId` 7 has a secret, so it expects no write, and the bad value is not
        // replaced.
        const bool fresh = !c.training && !c.unreadable && !c.secret;
        EXPECT_EQ(secrets->writes, fresh ? 1 : 0);
        if (fresh) {
            EXPECT_FALSE(secrets->stored->contains("establishmentId"));
            EXPECT_TRUE(controller->identityFingerprint().has_value());
        }
        // No identity, no gateway: demo, or an identity that cannot be opened.
        EXPECT_EQ(controller->gateway() != nullptr, !c.training && !c.message);
        if (c.timers) {
            // Two pushes show a repeating timer and not a single run at start-up.
            ASSERT_EVENTUALLY(steps->pushes >= 2);
        } else {
            // 100 ms is five push intervals, long enough for a timer started by mistake to show.
            QTest::qWait(100);
            EXPECT_EQ(steps->pushes, 0);
        }
        // Checked after the wait, so a cycle that starts late is counted too.
        EXPECT_EQ(steps->cycles, c.cycles);
        if (c.unreadable) {
            EXPECT_FALSE(secrets->stored.has_value()) << "nothing made over the unreadable file";
        }

        // A second call does nothing.
        const int notified = changed.count();
        test::awaitTask(controller->initialise());
        EXPECT_EQ(changed.count(), notified);
        EXPECT_EQ(secrets->reads, c.training ? 0 : 1);
    }
    store->setTrainingMode(false);
}

TEST_F(PlatformControllerTest, TheFunnelTurnsEveryFailureIntoOneSentence) {
    auto controller = make();
    test::awaitTask(controller->initialise());
    // Gateway, format and store failures pass their own text on. A denied permission and an
    // unknown exception get a fixed sentence instead, so "x" and "boom" must not reach the user.
    const struct {
        const char* name;
        std::exception_ptr failure;
        QString message;
    } cases[] = {
        {"gateway",
         std::make_exception_ptr(
             PlatformGatewayFailure(QStringLiteral("unavailable"), QStringLiteral("Sin red."))),
         QStringLiteral("Sin red.")},
        {"format", std::make_exception_ptr(FormatError(QStringLiteral("Formato raro."))),
         QStringLiteral("Formato raro.")},
        {"store", std::make_exception_ptr(PosException(QStringLiteral("No puedes."))),
         QStringLiteral("No puedes.")},
        {"permission", std::make_exception_ptr(PermissionDenied(QStringLiteral("x"))),
         QStringLiteral("Esta acción necesita autorización.")},
        {"anything else", std::make_exception_ptr(std::runtime_error("boom")),
         QStringLiteral(
             "No se ha podido completar la conexión. Los datos locales se conservan; revisa el enlace y "
             "vuelve a intentarlo.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new spy for each row, so its count starts at zero and the expected 2 belongs to this
        // action alone.
        QSignalSpy changed(controller.get(), &PlatformController::changed);
        // The lambda is a plain function that hands the pointer to `throwing`, which keeps its own
        // copy in its frame.
        std::function<QCoro::Task<void>()> work = [failure = c.failure] { return throwing(failure); };
        test::awaitTask(controller->action(std::move(work)));
        EXPECT_EQ(controller->message(), c.message);
        EXPECT_FALSE(controller->busy());
        EXPECT_EQ(changed.count(), 2); // started, ended
    }
    // The next action clears the sentence when it starts.
    std::optional<QString> seen = QStringLiteral("unset");
    // Looks at the controller from inside the action. `seen` starts as "unset", so work that never
    // ran would fail the check below and not pass as a cleared message.
    std::function<QCoro::Task<void>()> clean = [&]() -> QCoro::Task<void> {
        seen = controller->message();
        EXPECT_TRUE(controller->busy());
        co_return;
    };
    test::awaitTask(controller->action(std::move(clean)));
    EXPECT_EQ(seen, std::nullopt);
    EXPECT_EQ(controller->message(), std::nullopt);
}

TEST_F(PlatformControllerTest, AnActionWhileTheCycleRunsIsDropped) {
    steps->hold = PdaCompletion();
    auto controller = linkedController();
    ASSERT_EVENTUALLY(steps->cycleRunning);
    EXPECT_TRUE(controller->busy());

    // This returns although the cycle is still held, which shows that a dropped action does not
    // queue behind it. The setting stays "1" because the pause never ran.
    test::awaitTask(controller->pause());
    EXPECT_EQ(store->setting(QStringLiteral("platform.enabled")), QStringLiteral("1"));
    EXPECT_FALSE(controller->paused());
    // A second cycle asked for meanwhile waits for the running one instead of starting another.
    bool secondDone = false;
    auto second = [&]() -> QCoro::Task<void> {
        co_await controller->synchronize();
        secondDone = true;
    };
    // A QCoro task starts running when it is called, so `synchronize()` has already been entered
    // here. `second` stays in scope because its captures live in the closure.
    auto waiting = second();
    QTest::qWait(50);
    EXPECT_FALSE(secondDone);

    steps->hold->complete();
    ASSERT_EVENTUALLY(secondDone);
    // One cycle served both callers: the second joined the running one and did not start its own
    // when that ended.
    EXPECT_EQ(steps->cycles, 1);
    EXPECT_FALSE(controller->busy());
}

TEST_F(PlatformControllerTest, PauseStopsTheTicksAndResumeWaitsForTheNextOne) {
    // Long enough that a resume slowed by a loaded machine still ends before the next tick.
    auto controller = linkedController(1s);
    ASSERT_EVENTUALLY(steps->cycles >= 1);

    test::awaitTask(controller->pause());
    EXPECT_EQ(controller->status(), QStringLiteral("Enlace guardado · sincronización pausada"));
    EXPECT_TRUE(controller->paused());
    EXPECT_EQ(store->setting(QStringLiteral("platform.enabled")), QStringLiteral("0"));
    // Read after the pause has finished, so a cycle that ran earlier does not count against it.
    const int cyclesWhilePaused = steps->cycles;
    QTest::qWait(400);
    EXPECT_EQ(steps->cycles, cyclesWhilePaused);

    test::awaitTask(controller->resume());
    EXPECT_EQ(controller->status(), QStringLiteral("Enlace guardado · sincronización reanudada"));
    EXPECT_FALSE(controller->paused());
    EXPECT_EQ(store->setting(QStringLiteral("platform.enabled")), QStringLiteral("1"));
    EXPECT_EQ(controller->message(), std::nullopt);
    // The timers were running: no cycle at once, the next tick brings one.
    QCoreApplication::processEvents();
    EXPECT_EQ(steps->cycles, cyclesWhilePaused);
    ASSERT_EVENTUALLY(steps->cycles > cyclesWhilePaused);
}

TEST_F(PlatformControllerTest, ResumeWithoutALinkSaysSo) {
    auto controller = make();
    test::awaitTask(controller->initialise());
    // With no secret stored, `initialise()` made an identity without an establishment. Resuming it
    // sets a message and leaves the status as it was.
    test::awaitTask(controller->resume());
    EXPECT_EQ(controller->message(),
              QStringLiteral("Este ordenador no está enlazado con ningún establecimiento."));
    EXPECT_EQ(controller->status(), kNotConnected);
}

TEST_F(PlatformControllerTest, StopWaitsForTheRunningCycleBeforeClosingTheGateway) {
    steps->hold = PdaCompletion();
    // Ticks 50 ms apart mean that several fall due during the waits below, both while stopping and
    // after it.
    auto controller = linkedController(50ms);
    ASSERT_EVENTUALLY(steps->cycleRunning);

    bool stopped = false;
    auto stopping = [&]() -> QCoro::Task<void> {
        co_await controller->stop();
        stopped = true;
    };
    auto stop = stopping();
    QTest::qWait(100);
    // The cycle may still be using the gateway, so closing it has to wait until the cycle ends.
    EXPECT_FALSE(stopped);
    EXPECT_EQ(gateways->closed, 0);

    steps->hold->complete();
    ASSERT_EVENTUALLY(stopped);
    EXPECT_EQ(gateways->closed, 1);

    // Stopped for good: no action, no tick, no notification.
    QSignalSpy changed(controller.get(), &PlatformController::changed);
    bool ran = false;
    std::function<QCoro::Task<void>()> work = [&]() -> QCoro::Task<void> {
        ran = true;
        co_return;
    };
    // The task still completes, so a caller awaiting an action on a stopped controller does not
    // hang. The work is just never called.
    test::awaitTask(controller->action(std::move(work)));
    test::awaitTask(controller->pause());
    const int cycles = steps->cycles;
    QTest::qWait(150);
    EXPECT_FALSE(ran);
    EXPECT_EQ(steps->cycles, cycles);
    EXPECT_EQ(changed.count(), 0);
    // `linkedController()` wrote "1", and the pause requested after the stop must not have turned
    // it into "0".
    EXPECT_EQ(store->setting(QStringLiteral("platform.enabled")), QStringLiteral("1"));
}

TEST_F(PlatformControllerTest, AControllerStoppedBeforeItsStartNeverReadsTheIdentity) {
    secrets->stored = linkedSecret(QStringLiteral("Bar Sol"));
    auto controller = make();
    // Stopping comes first on purpose: the later `initialise()` must return without opening the
    // secret or making a gateway, though a valid link is stored.
    test::awaitTask(controller->stop());
    test::awaitTask(controller->initialise());
    EXPECT_FALSE(controller->initialised());
    EXPECT_EQ(secrets->reads, 0);
    EXPECT_EQ(gateways->made, 0);
}

TEST_F(PlatformControllerTest, DisposeDropsTheListenersAndClosesTheGateway) {
    auto controller = linkedController();
    QSignalSpy changed(controller.get(), &PlatformController::changed);
    // Not a task, unlike `stop()`: the gateway is already closed when the call returns.
    controller->dispose();
    EXPECT_EQ(gateways->closed, 1);
    EXPECT_TRUE(controller->stopped());
    std::function<QCoro::Task<void>()> work = []() -> QCoro::Task<void> { co_return; };
    test::awaitTask(controller->action(std::move(work)));
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(PlatformControllerTest, ForStoreKeepsTheIdentityInItsFolderUnderTheInstanceId) {
    QTemporaryDir folder;
    auto controller = PlatformController::forStore(
        *store, [] { return true; }, [] {}, folder.path());
    test::awaitTask(controller->initialise());
    EXPECT_EQ(controller->message(), std::nullopt);
    EXPECT_EQ(controller->status(), kNotConnected);
    // The id is read back from the store because it names the identity file: folder, then id, then
    // ".bin".
    const QString instance = store->setting(QStringLiteral("platform.instanceId"));
    EXPECT_TRUE(QFileInfo::exists(folder.filePath(instance + QStringLiteral(".bin"))));
    ASSERT_NE(controller->gateway(), nullptr);

    // The same identity the next time.
    const auto fingerprint = controller->identityFingerprint();
    // Releases the first controller before a second one opens the same file.
    controller.reset();
    auto again = PlatformController::forStore(
        *store, [] { return true; }, [] {}, folder.path());
    test::awaitTask(again->initialise());
    // Equal fingerprints mean that the second controller loaded the stored identity and did not
    // create another.
    EXPECT_EQ(again->identityFingerprint(), fingerprint);
}

TEST_F(PlatformControllerTest, ForStoreRefusesAnInstanceIdThatIsNoUuidBeforeAnyPath) {
    QTemporaryDir folder;
    // Joined to the folder, this id would give a path one level above it, so it has to be refused
    // before a path is built.
    store->setSetting(QStringLiteral("platform.instanceId"), QStringLiteral("../x"));
    try {
        PlatformController::forStore(
            *store, [] { return true; }, [] {}, folder.path());
        // Reached when `forStore` does not throw. The refusal must come from that call, without
        // waiting for `initialise()`.
        ADD_FAILURE() << "accepted";
    } catch (const PosException& refusal) {
        EXPECT_EQ(refusal.message(), kUnreadable);
    }
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
}

} // namespace
} // namespace norvan
