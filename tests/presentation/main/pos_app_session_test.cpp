/*
 * Tests the life of a session on the terminal: the idle warning and lock, the change of employee,
 * recovery after a stall or sleep, and the orderly exit. The PosAppSession fixture puts the state
 * on a manual clock and replaces the sign-in grid with openGrid(), which records how it was called
 * and signs in `next`. Operations and copies are held on a gate, so a test can look at the
 * terminal while it is busy and then let it finish. Results are read from the session watch, the
 * recorded grids, the wake-up log on disk and whether the store is still open.
 */
#include "presentation/main/handheld_service.h"
#include "presentation/main/session_watch.h"
#include "presentation/main/signed_in_state.h"
#include "presentation/main/terminal_services.h"
#include "presentation/sale/sale_model.h"
#include "presentation/shell/pos_app_notifiers.h"
#include "services/backup/automatic_copy_schedule.h"
#include "services/error_log.h"
#include "services/handheld/pda_server.h"
#include "support/eventually.h"
#include "support/gate.h"
#include "support/manual_timers.h"

#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFile>
#include <QSignalSpy>

using namespace norvan;

namespace {

class PosAppSession : public test::SignedInState {
protected:
    void SetUp() override {
        SignedInState::SetUp();
        state->wiring().timers = &timers;
        state->wiring().gridOpener = [this](AccessPurpose purpose, bool adminOnly,
                                            QList<Employee> employees) {
            return openGrid(purpose, adminOnly, std::move(employees));
        };
        state->sessionWatch().activity();
    }
    void TearDown() override { PosAppNotifiers::instance().setFixedNotice(std::nullopt); }

    // The grid records how it was opened and who was signed in, then signs `next` in.
    QCoro::Task<void> openGrid(AccessPurpose purpose, bool adminOnly, QList<Employee> employees) {
        grids.append({purpose, adminOnly, int(employees.size()), store->session().actor.has_value()});
        exitUnderGrid = state->terminalExit().blocker();
        if (!next.isEmpty())
            test::signIn(*store, next);
        co_return;
    }
    // The setting reaches the session watch through the reload, and activity() then starts a full
    // period under the new value.
    void setAutoLock(int seconds) {
        store->setSetting(QStringLiteral("autoLockSeconds"), QString::number(seconds));
        reload();
        state->sessionWatch().activity();
    }
    // An operation of act that waits until `release`.
    QCoro::Task<void> waitingAct() {
        return state->act([this](const OneOffAuthorization*) -> QCoro::Task<void> {
            ++runs;
            co_await qCoro(&gate, &test::Gate::opened);
        });
    }
    void release() { gate.open(); }
    // Reads the log as one JSON entry per line and gives its reasons in order, with the delay
    // appended for a stall, as in "stall:2000". A log that cannot be opened counts as no entries,
    // and the blank piece after the last line break is skipped because it would not parse.
    QStringList wakeReasons() {
        QFile log(
            QDir(diagnosticsFolder(store->databasePath())).filePath(QStringLiteral("reactivacion.log")));
        QStringList reasons;
        if (!log.open(QIODevice::ReadOnly))
            return reasons;
        for (const QByteArray& line : log.readAll().split('\n')) {
            if (line.isEmpty())
                continue;
            const Json entry = Json::parse(line.toStdString());
            QString reason = QString::fromStdString(entry.value("reason", std::string()));
            if (entry.contains("stallMs"))
                reason += QStringLiteral(":") + QString::number(entry.at("stallMs").get<qint64>());
            reasons.append(reason);
        }
        return reasons;
    }

    struct Grid {
        AccessPurpose purpose;
        bool adminOnly;
        int employees;
        bool signedInWhileOpen;
    };
    test::ManualTimers timers;
    QList<Grid> grids;
    std::optional<QString> exitUnderGrid; // what the last grid opened said of leaving
    QString next;
    test::Gate gate;
    int runs = 0;
};

TEST_F(PosAppSession, IdleWarnsAtFortyFiveSecondsAndLocksAtSixty) {
    next = owner.id;
    setAutoLock(60);
    // The warning comes 15 seconds before the lock, so a period of 60 seconds warns at 45,000 ms
    // and not one millisecond sooner.
    timers.advance(44'999);
    EXPECT_FALSE(state->sessionWatch().lockWarning());
    timers.advance(1);
    EXPECT_TRUE(state->sessionWatch().lockWarning());
    EXPECT_EQ(SessionWatch::lockWarningText,
              QStringLiteral("El TPV se bloqueará en 15 segundos. Lo que estás escribiendo se conservará."));

    // A key hides the warning and starts the 45 seconds again.
    EXPECT_FALSE(state->sessionWatch().onGlobalKey(Qt::Key_A, true));
    EXPECT_FALSE(state->sessionWatch().lockWarning());
    timers.advance(44'000);
    EXPECT_FALSE(state->sessionWatch().lockWarning());
    timers.advance(1'000);
    EXPECT_TRUE(state->sessionWatch().lockWarning());
    timers.advance(14'999);
    EXPECT_TRUE(grids.isEmpty());
    timers.advance(1);
    ASSERT_EQ(grids.size(), 1);
    EXPECT_EQ(grids[0].purpose, AccessPurpose::lock);
    EXPECT_FALSE(grids[0].signedInWhileOpen) << "the employee is signed out under the lock";
    EXPECT_EQ(grids[0].employees, 3);
    EXPECT_FALSE(state->sessionWatch().lockWarning());
    // The scripted grid signs the owner in and returns at once, so the lock is already over here.
    EXPECT_FALSE(state->locked());
    QCoreApplication::processEvents();
    EXPECT_TRUE(state->signedIn());
}

TEST_F(PosAppSession, NoLockAtZeroAndABusyTerminalGetsANewPeriod) {
    setAutoLock(0);
    timers.advance(3'600'000);
    EXPECT_FALSE(state->sessionWatch().lockWarning());
    EXPECT_TRUE(grids.isEmpty());

    setAutoLock(60);
    auto running = waitingAct();
    // The warning falls due while the operation runs. It is skipped and a new period starts at
    // this moment, which is why 44,999 ms more still show nothing and one more brings the warning.
    timers.advance(45'000);
    EXPECT_FALSE(state->sessionWatch().lockWarning()) << "no warning during an operation";
    release();
    test::awaitTask(std::move(running));
    timers.advance(44'999);
    EXPECT_FALSE(state->sessionWatch().lockWarning());
    timers.advance(1);
    EXPECT_TRUE(state->sessionWatch().lockWarning());

    // Busy when the lock falls due: a whole new period again.
    running = waitingAct();
    timers.advance(15'000);
    EXPECT_TRUE(grids.isEmpty());
    // The warning is withdrawn as well, since the lock it announced is no longer 15 seconds away.
    EXPECT_FALSE(state->sessionWatch().lockWarning());
    release();
    test::awaitTask(std::move(running));
}

TEST_F(PosAppSession, LockingWithoutAnEmployeeListShowsTheOneSignedIn) {
    next = owner.id;
    // A state that has not been loaded, so its list of employees is empty and the grid has to fall
    // back on the one signed in.
    auto emptied = std::make_unique<PosAppState>(*store, prompts);
    emptied->wiring().gridOpener = [this](AccessPurpose purpose, bool adminOnly, QList<Employee> employees) {
        return openGrid(purpose, adminOnly, std::move(employees));
    };
    test::awaitTask(emptied->suspendSession());
    ASSERT_EQ(grids.size(), 1);
    EXPECT_EQ(grids[0].employees, 1);
}

// The window's menu left open would lie over the next session's top bar: the lock and the change
// of employee close it before their grid opens.
TEST_F(PosAppSession, TheLockAndTheChangeOfEmployeeCloseTheWindowMenu) {
    next = owner.id;
    QList<qsizetype> gridsBeforeClose;
    // Notes how many grids had opened when the menu was closed. 0 and then 1 show the closing came
    // first both times; 1 and 2 would mean it came after the grid.
    state->wiring().windowMenu.close = [this, &gridsBeforeClose] { gridsBeforeClose.append(grids.size()); };
    test::awaitTask(state->sessionWatch().suspend());
    test::awaitTask(state->sessionWatch().switchEmployee(false));
    ASSERT_EQ(grids.size(), 2);
    EXPECT_EQ(grids[0].purpose, AccessPurpose::lock);
    EXPECT_EQ(grids[1].purpose, AccessPurpose::switchUser);
    EXPECT_EQ(gridsBeforeClose, (QList<qsizetype>{0, 1}));
}

TEST_F(PosAppSession, F10ChangesEmployeeExceptWhileBusyOrExiting) {
    EXPECT_TRUE(state->sessionWatch().onGlobalKey(Qt::Key_F10, true));
    // The key handler returns before the grid opens, so the event loop has to turn for it to
    // appear.
    QCoreApplication::processEvents();
    ASSERT_EQ(grids.size(), 1);
    EXPECT_EQ(grids[0].purpose, AccessPurpose::switchUser);
    EXPECT_FALSE(grids[0].adminOnly);
    EXPECT_FALSE(grids[0].signedInWhileOpen) << "the change of employee hands over a signed-out terminal";

    auto running = waitingAct();
    // The key is still consumed while busy, so it does not reach the widget in focus; during an
    // exit, below, it is let through.
    EXPECT_TRUE(state->sessionWatch().onGlobalKey(Qt::Key_F10, true)) << "taken, but nothing opens";
    QCoreApplication::processEvents();
    EXPECT_EQ(grids.size(), 1);
    release();
    test::awaitTask(std::move(running));

    state->terminalExit().setExiting(true);
    EXPECT_FALSE(state->sessionWatch().onGlobalKey(Qt::Key_F10, true));
    EXPECT_EQ(grids.size(), 1);
    state->terminalExit().setExiting(false);
}

TEST_F(PosAppSession, StallsAreLoggedFromThreeSecondsAndOncePerMinute) {
    // The event loop blocked: the tick comes that late after the previous one.
    state->services().startStallWatch();
    // stall() lets time pass without running the tick, and advance(0) then delivers it late. The
    // logged figure is the gap less 1,000 ms: 3,000 gives 2000 and 3,500 gives 2500, while 2,900
    // stays under the limit.
    timers.stall(2'900);
    timers.advance(0);
    EXPECT_TRUE(wakeReasons().isEmpty());
    timers.stall(3'000);
    timers.advance(0);
    EXPECT_EQ(wakeReasons(), QStringList{QStringLiteral("stall:2000")});
    timers.stall(5'000);
    timers.advance(0);
    EXPECT_EQ(wakeReasons().size(), 1) << "a second stall within the minute";
    timers.advance(60'000);
    timers.stall(3'500);
    timers.advance(0);
    EXPECT_EQ(wakeReasons(), (QStringList{QStringLiteral("stall:2000"), QStringLiteral("stall:2500")}));
}

TEST_F(PosAppSession, AWakeUpProbesThreeTimesAndANewOneCancelsTheRest) {
    const auto probes = [&] { return wakeReasons().count(QStringLiteral("probe")); };
    state->services().recoverFromSleep(QStringLiteral("system"), 1234);
    // Runs the probe due at once; the other two follow 10 and 60 seconds after the wake-up. The
    // log is polled because an entry may be written after the timer has fired.
    timers.advance(0);
    ASSERT_EVENTUALLY(probes() == 1);
    timers.advance(10'000);
    ASSERT_EVENTUALLY(probes() == 2);
    timers.advance(50'000);
    ASSERT_EVENTUALLY(probes() == 3);
    EXPECT_EQ(wakeReasons().count(QStringLiteral("system")), 1);

    state->services().recoverFromSleep(QStringLiteral("system"), 0);
    timers.advance(5'000);
    ASSERT_EVENTUALLY(probes() == 4);
    state->services().recoverFromSleep(QStringLiteral("unlock"), 0, 700);
    timers.advance(60'000);
    // Four probes so far plus three from the new wake-up. Had the two left over from the previous
    // one survived, the count would go on to 9.
    ASSERT_EVENTUALLY(probes() == 7);
    // Gives a stray probe time to reach the log before the count is checked again.
    QTest::qWait(50);
    EXPECT_EQ(probes(), 7) << "the first wake-up's later probes were cancelled";
    EXPECT_EQ(wakeReasons().count(QStringLiteral("unlock")), 1);
}

TEST_F(PosAppSession, NoExitWhileAnOperationRunsOrBeforeTheFirstLoad) {
    auto running = waitingAct();
    EXPECT_EQ(state->terminalExit().blocker(),
              QStringLiteral("Hay una operación en curso. Espera a que termine antes de salir."));
    try {
        // Calling prepare() in spite of the blocker must fail before anything is taken down: the
        // terminal is not left exiting and the store stays open.
        test::awaitTask(state->terminalExit().prepare());
        ADD_FAILURE() << "the exit went ahead";
    } catch (const std::logic_error& refused) {
        EXPECT_STREQ(refused.what(), "Operación en curso");
    }
    EXPECT_FALSE(state->exiting());
    EXPECT_TRUE(store->isOpen());
    release();
    test::awaitTask(std::move(running));
    EXPECT_EQ(state->terminalExit().blocker(), std::nullopt);

    // Built but not loaded, which is the condition that holds the exit back here.
    PosAppState opening(*store, prompts);
    EXPECT_EQ(opening.terminalExit().blocker(),
              QStringLiteral("Espera a que termine de abrirse el TPV antes de salir."));

    // Under the sign-in grid, the way out is to sign in.
    test::awaitTask(state->sessionWatch().suspend());
    ASSERT_EQ(grids.size(), 1);
    EXPECT_EQ(exitUnderGrid, QStringLiteral("Elige tu nombre y entra con tu PIN para salir."));
}

TEST_F(PosAppSession, TheExitWaitsForARunningCopyThenClosesTheStore) {
    AutomaticCopySchedule copies(*store);
    bool copyDone = false;
    copies.setCopier([&]() -> QCoro::Task<std::optional<QString>> {
        co_await qCoro(&gate, &test::Gate::opened);
        copyDone = true;
        co_return std::nullopt;
    });
    state->services().setCopies(&copies);
    // The copy starts first and stops at the gate, so the exit finds it running and has to wait
    // for it.
    auto check = copies.checkCopies();
    auto exit = state->terminalExit().prepare();
    QCoreApplication::processEvents();
    EXPECT_TRUE(state->exiting());
    EXPECT_TRUE(store->isOpen()) << "not while the copy runs";
    release();
    test::awaitTask(std::move(exit));
    EXPECT_TRUE(copyDone);
    EXPECT_FALSE(store->isOpen());
    // The check's coroutine uses the local `copies`, so it is run to its end before that goes out
    // of scope.
    test::awaitTask(std::move(check));
}

TEST_F(PosAppSession, AFailedCloseBringsTheScreenAndTheServerBack) {
    AutomaticCopySchedule copies(*store);
    state->services().setCopies(&copies);
    // Fails at the last step, when the copies and the server have already been stopped, so the
    // exit has to start them again.
    state->wiring().storeCloser = [] { throw std::runtime_error("database is locked"); };
    PdaServer& server = state->services().handheld().server();
    // Port 0 lets the system choose a free one. The number obtained is kept, because the server
    // must return on that same port for the handhelds to find it, and not on a newly chosen one.
    test::awaitTask(server.start(QStringLiteral("127.0.0.1"), 0, true));
    const int port = server.port();
    EXPECT_THROW(test::awaitTask(state->terminalExit().prepare()), std::runtime_error);
    EXPECT_FALSE(state->exiting());
    EXPECT_TRUE(copies.running());
    // The server comes back on the event loop after the exception has arrived, hence the polling.
    ASSERT_EVENTUALLY(server.running());
    EXPECT_EQ(server.host(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(server.port(), port);
    EXPECT_TRUE(PosAppNotifiers::instance().serverRunning());
    timers.advance(45'000);
    EXPECT_TRUE(state->sessionWatch().lockWarning()) << "the auto-lock runs again";

    // A server stopped before the attempt stays stopped.
    test::awaitTask(server.stopAndDrain());
    EXPECT_THROW(test::awaitTask(state->terminalExit().prepare()), std::runtime_error);
    // A restart would come a little later, as it did above, so the test waits before it concludes
    // that there is none.
    QTest::qWait(50);
    EXPECT_FALSE(server.running());
    EXPECT_FALSE(PosAppNotifiers::instance().serverRunning());
}

} // namespace
