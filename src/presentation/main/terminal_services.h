#pragma once

#include "presentation/shell/timer_source.h"
#include "services/error_log.h"
#include "services/exit_restore.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <optional>
#include <vector>

namespace norvan {

class AutomaticCopySchedule;
class PosAppState;

// What runs beside the main screen for the terminal's life: the automatic copies, the stall and
// resume watch, and the stop and restart of the handheld server and the online link's controller
// around an exit or a restore. They start and stop here and nowhere else: the exit, the restore
// and the restarts call `stopAll`, a failed exit `startAll`.
class TerminalServices : public QObject {
public:
    explicit TerminalServices(PosAppState& state, QObject* parent = nullptr);
    ~TerminalServices() override;

    // The automatic copies of the open store; none in tests that take no copies.
    void setCopies(AutomaticCopySchedule* copies) { m_copies = copies; }
    AutomaticCopySchedule* copies() const { return m_copies; }

    // Once the main screen is shown: the stall watch and the copies.
    void start();
    // A tick a second: a tick 2 s or more late is a blocked event loop, logged once a minute.
    void startStallWatch();
    // After a sleep, a lock of the session or a display change: logged, then probed.
    void recoverFromSleep(const QString& reason, qint64 nativeMs, qint64 lockedMs = 0);
    QCoro::Task<void> probeAfterResume();

    // The handheld server's state before a stop, for `startAll`.
    ExitRestore serverState();
    // Stops the handheld server (drained), the online link's controller (final) and the copies (a
    // running copy awaited). The stall watch stops too unless `keepWatch` (a restore that may
    // leave this terminal running).
    QCoro::Task<void> stopAll(bool keepWatch = false);
    // After a failed exit: the copies, the watch, the server as it was and a new controller.
    void startAll(ExitRestore restore);

private:
    void stallTick();
    void wakeLog(const QString& reason, qint64 uiFrameMs, const WakeTimings& timings, qint64 nativeMs = 0);
    QCoro::Task<void> restoreServer(ExitRestore restore);

    PosAppState& m_state;
    AutomaticCopySchedule* m_copies = nullptr;
    TimerHandle m_stallTimer;
    std::vector<TimerHandle> m_probeTimers;
    std::optional<qint64> m_stallLast;
    std::optional<qint64> m_lastStallLog;
    std::optional<qint64> m_wakeAt;
};

} // namespace norvan
