/*
 * Starts, stops and restarts the services beside the main screen, and measures how well the event
 * loop and the store respond. A repeating tick finds stalls, and each wake-up logs its redraw time
 * and then schedules three probes. Both share `m_wakeAt`, so a later stall can be placed in time
 * after the last wake-up. A stop records the handheld server's state before ending it, and the
 * restart uses up that record. Coroutines check a guarded pointer after each wait, because the
 * object may be destroyed meanwhile.
 */
#include "presentation/main/terminal_services.h"

#include "data/store/pos_store.h"
#include "data/store/store_ping.h"
#include "presentation/main/handheld_service.h"
#include "presentation/main/notes_inbox.h"
#include "presentation/main/platform_service.h"
#include "presentation/main/pos_app_state.h"
#include "presentation/shell/main_flow.h"
#include "presentation/shell/pos_app_notifiers.h"
#include "services/backup/automatic_copy_schedule.h"
#include "services/handheld/pda_server.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QPointer>
#include <utility>

namespace norvan {
namespace {

using std::chrono::milliseconds;

constexpr qint64 stallTickMs = 1'000;
constexpr qint64 stallLogGapMs = 60'000;

} // namespace

TerminalServices::TerminalServices(PosAppState& state, QObject* parent)
    : QObject(parent), m_state(state), m_handheld(std::make_unique<HandheldService>(state)),
      m_platform(std::make_unique<PlatformService>(state)), m_notes(std::make_unique<NotesInbox>(state)) {}

// The explicit resets fix the order. Left to the language, members go in reverse order of
// declaration, which would destroy the notes before the platform.
TerminalServices::~TerminalServices() {
    // The controller is disposed first and the server goes last, as the screen's state did.
    m_platform.reset();
    m_notes.reset();
    m_handheld.reset();
}

void TerminalServices::start() {
    m_notes->start();
    PosAppNotifiers::instance().setServerRunning(m_handheld->server().running());
    startMainFlow(m_platform->start(), m_state.store().databasePath());
    startStallWatch();
    if (m_copies)
        m_copies->start();
}

void TerminalServices::startStallWatch() {
    // Set afresh at each start, so the time spent stopped during a failed exit is not counted as a
    // stall.
    m_stallLast = m_state.timers().monotonicMs();
    m_stallTimer = m_state.timers().start(
        milliseconds(stallTickMs), [this] { stallTick(); }, true);
}

void TerminalServices::stallTick() {
    if (!m_stallLast || m_state.exiting())
        return;
    const qint64 now = m_state.timers().monotonicMs();
    // Time beyond the expected interval: a last tick at 10,000 and this one at 13,500 give 13,500
    // - 10,000 - 1,000 = 2,500 ms, which passes the 2,000 ms limit below.
    const qint64 stall = now - *m_stallLast - stallTickMs;
    // Moved on before the early returns, so each tick is measured from the one before it and small
    // delays never add up.
    m_stallLast = now;
    if (stall < 2000)
        return;
    // A dropped stall does not move `m_lastStallLog`: after a log at 100,000, one at 130,000 is
    // skipped and the next can be logged from 160,000.
    if (m_lastStallLog && now - *m_lastStallLog < stallLogGapMs)
        return;
    m_lastStallLog = now;
    WakeTimings timings{{QStringLiteral("stallMs"), stall}};
    if (m_wakeAt)
        timings.append({QStringLiteral("afterMs"), now - *m_wakeAt});
    wakeLog(QStringLiteral("stall"), 0, timings);
}

void TerminalServices::wakeLog(const QString& reason, qint64 uiFrameMs, const WakeTimings& timings,
                               qint64 nativeMs) {
    // Nothing of the online link runs in this version: no connection is ever busy.
    recordTerminalWake(m_state.store().databasePath(), reason, uiFrameMs, m_state.busy(), false, timings,
                       nativeMs);
}

void TerminalServices::recoverFromSleep(const QString& reason, qint64 nativeMs, qint64 lockedMs) {
    if (m_state.exiting())
        return;
    TimerSource& timers = m_state.timers();
    const qint64 started = timers.monotonicMs();
    m_wakeAt = started;
    // Read before the signal, so the log tells whether the terminal was busy at the wake-up and
    // not after its listeners ran.
    const bool busy = m_state.busy();
    Q_EMIT m_state.changed();
    // After the redraw that change asks for.
    m_probeTimers.push_back(timers.start(milliseconds(0), [this, reason, nativeMs, lockedMs, started, busy] {
        if (m_state.exiting())
            return;
        TimerSource& timers = m_state.timers();
        WakeTimings timings;
        if (lockedMs > 0)
            timings.append({QStringLiteral("lockedMs"), lockedMs});
        // The elapsed time runs from before `changed()` to this zero-delay callback, so it covers
        // the listeners' work and whatever the event loop handled first.
        recordTerminalWake(m_state.store().databasePath(), reason, timers.monotonicMs() - started, busy,
                           false, timings, nativeMs);
        // The previous wake-up's probes give way to this one's (this callback's own timer goes
        // too: timers may end inside their own call).
        m_probeTimers.clear();
        // Each probe reads `m_wakeAt` when it runs: with a wake-up at 5,000, the second one logs
        // an `afterMs` of about 10,000.
        for (const qint64 at : {0, 10'000, 60'000}) {
            m_probeTimers.push_back(timers.start(milliseconds(at), [this] {
                startMainFlow(probeAfterResume(), m_state.store().databasePath());
            }));
        }
    }));
}

QCoro::Task<void> TerminalServices::probeAfterResume() {
    if (m_state.exiting())
        co_return;
    const QPointer<TerminalServices> self(this);
    // Taken before the sleep, so the loop delay measured next is not mixed into it.
    const qint64 after = m_wakeAt ? m_state.timers().monotonicMs() - *m_wakeAt : 0;
    QElapsedTimer loop;
    loop.start();
    // A sleep of zero resumes when the event loop next gets round to it, so the elapsed time is
    // the loop's own delay.
    co_await QCoro::sleepFor(milliseconds(0));
    const qint64 loopMs = loop.elapsed();
    if (!self || m_state.exiting())
        co_return;
    QElapsedTimer db;
    db.start();
    // -1 marks a ping that failed, as distinct from one that took 0 ms.
    const qint64 dbMs = pingStore(m_state.store()) ? db.elapsed() : -1;
    wakeLog(QStringLiteral("probe"), 0,
            {{QStringLiteral("afterMs"), after},
             {QStringLiteral("loopMs"), loopMs},
             {QStringLiteral("dbMs"), dbMs}});
}

QCoro::Task<void> TerminalServices::stopAll(bool keepWatch) {
    const QPointer<TerminalServices> self(this);
    PdaServer& server = m_handheld->server();
    // Before anything stops: `startAll` needs the server's earlier state to bring it back.
    m_stoppedServer.capture(&server);
    if (!keepWatch) {
        m_stallTimer.reset();
        m_probeTimers.clear();
        m_handheld->cancelReload();
    }
    AutomaticCopySchedule* copies = m_copies;
    PlatformService* platform = m_platform.get();
    m_notes->stop();
    // The waits run one after another, so an exception here leaves the platform and the copies not
    // yet stopped; the caller recovers with `startAll`.
    co_await server.stopAndDrain();
    if (self)
        co_await platform->stop();
    if (self && copies)
        co_await copies->stopAndWait();
}

void TerminalServices::startAll() {
    if (m_copies)
        m_copies->resume();
    startStallWatch();
    // Only a server this stop ended comes back: a refusal before anything stopped leaves it be.
    const ExitRestore stopped = std::exchange(m_stoppedServer, ExitRestore());
    if (stopped.server)
        startMainFlow(restoreServer(stopped), m_state.store().databasePath());
    m_platform->resume();
    m_notes->start();
}

// `restore` is taken by value, because the coroutine can outlive the local record in `startAll`
// that it was started with.
QCoro::Task<void> TerminalServices::restoreServer(ExitRestore restore) {
    const QPointer<TerminalServices> self(this);
    const bool listens = co_await restore.restoreServer(m_state.store().isOpen());
    if (!self)
        co_return;
    // A server that was not listening may have been retrying its saved automatic start, which the
    // stop ended.
    if (!listens && m_state.loaded() && m_state.store().isOpen())
        m_handheld->server().enableAutomaticStartup();
    // Published from the server's actual state, whichever way the restart went.
    PosAppNotifiers::instance().setServerRunning(m_handheld->server().running());
}

} // namespace norvan
