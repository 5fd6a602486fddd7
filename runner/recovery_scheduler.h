#pragma once

#include <QString>
#include <QVariantMap>
#include <QtGlobal>
#include <functional>
#include <optional>

namespace norvan {

// Milliseconds on a monotonic clock; tests move their own.
using MillisecondClock = std::function<qint64()>;
MillisecondClock systemTickClock();

// What the application hears after a recovery.
struct ResumeNotice {
    QString reason;
    qint64 nativeMs = 0; // from the request of the recovery to its execution
    qint64 lockedMs = 0; // length of the lock that ended before it; 0 when none

    QVariantMap toMap() const;
};

// Decides when the window must be redrawn and the application told: after a display change,
// a resume from sleep, the screen coming back on or a session unlock. At most one recovery is
// pending; triggers that come meanwhile are absorbed by it and keep its reason.
class RecoveryScheduler {
public:
    explicit RecoveryScheduler(MillisecondClock clock);

    // True when a recovery must be posted now; false when one is pending already.
    bool request(const QString& reason);
    // Posting failed: the next trigger may post again.
    void postFailed() { m_pending = false; }
    void clearPending() { m_pending = false; }
    // A recovery ran: count it, then report it and start the next lock measurement afresh.
    void countRun() { ++m_runs; }
    ResumeNotice takeNotice();

    // The session display status (0 off, 1 on, 2 dimmed). True when the screen came back on;
    // the first report only records the state.
    bool displayStatusReported(int state);
    void sessionLocked();
    // Unlock, or a console or remote connect: ends the lock measurement, if one runs.
    void sessionReconnected();

    bool isPending() const { return m_pending; }
    int runs() const { return m_runs; }

private:
    MillisecondClock m_clock;
    bool m_pending = false;
    int m_runs = 0;
    qint64 m_requestedAt = 0;
    QString m_reason;
    int m_displayState = -1;
    std::optional<qint64> m_lockedSince;
    qint64 m_lockedMs = 0;
};

} // namespace norvan
