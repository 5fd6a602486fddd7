#pragma once

#include "presentation/shell/timer_source.h"
#include "services/error_log.h"
#include "services/exit_restore.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <memory>
#include <optional>
#include <vector>

namespace norvan {

class AutomaticCopySchedule;
class HandheldService;
class NotesInbox;
class PlatformService;
class PosAppState;

// What runs beside the main screen for the terminal's life: the handheld server, the online
// link's controller, the notes inbox, the automatic copies and the stall and resume watch. They
// start and stop here and nowhere else: the exit, the restore and the restarts call `stopAll`,
// a failed exit or restore `startAll`.
class TerminalServices : public QObject {
public:
    explicit TerminalServices(PosAppState& state, QObject* parent = nullptr);
    ~TerminalServices() override;

    HandheldService& handheld() const { return *m_handheld; }
    PlatformService& platform() const { return *m_platform; }
    NotesInbox& notes() const { return *m_notes; }

    // The automatic copies of the open store; none in tests that take no copies.
    void setCopies(AutomaticCopySchedule* copies) { m_copies = copies; }
    AutomaticCopySchedule* copies() const { return m_copies; }

    // Once the main screen is shown: the notes inbox, the online controller, the stall watch and
    // the copies. The handheld server starts itself after the first reload.
    void start();
    // A tick a second: a tick 2 s or more late is a blocked event loop, logged once a minute.
    void startStallWatch();
    // After a sleep, a lock of the session or a display change: logged, then probed.
    void recoverFromSleep(const QString& reason, qint64 nativeMs, qint64 lockedMs = 0);
    QCoro::Task<void> probeAfterResume();

    // Stops the handheld server (drained), the online link's controller (final), the notes
    // inbox's refresh and the copies (a running copy awaited). The stall watch and the reload
    // after handheld changes stop too unless `keepWatch` (a restore that may leave this terminal
    // running).
    QCoro::Task<void> stopAll(bool keepWatch = false);
    // After a failed exit or restore: the copies, the watch, the server as it was before the stop
    // (else its automatic start), a new controller and the inbox's refresh.
    void startAll();

private:
    void stallTick();
    void wakeLog(const QString& reason, qint64 uiFrameMs, const WakeTimings& timings, qint64 nativeMs = 0);
    QCoro::Task<void> restoreServer(ExitRestore restore);

    PosAppState& m_state;
    std::unique_ptr<HandheldService> m_handheld;
    std::unique_ptr<PlatformService> m_platform;
    std::unique_ptr<NotesInbox> m_notes;
    ExitRestore m_stoppedServer;
    AutomaticCopySchedule* m_copies = nullptr;
    TimerHandle m_stallTimer;
    std::vector<TimerHandle> m_probeTimers;
    std::optional<qint64> m_stallLast;
    std::optional<qint64> m_lastStallLog;
    std::optional<qint64> m_wakeAt;
};

} // namespace norvan
