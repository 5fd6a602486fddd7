/*
 * Keeps the bookkeeping of recoveries: whether one is pending, why and when it was asked for, and
 * how long the last ended lock lasted. It posts nothing itself; the caller posts when request()
 * returns true, and must call clearPending() or postFailed() afterwards, or each later request is
 * refused.
 */
#include "runner/recovery_scheduler.h"

#include <chrono>

namespace norvan {

MillisecondClock systemTickClock() {
    return [] {
        using namespace std::chrono;
        return qint64(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    };
}

QVariantMap ResumeNotice::toMap() const {
    return {{QStringLiteral("lockedMs"), lockedMs},
            {QStringLiteral("nativeMs"), nativeMs},
            {QStringLiteral("reason"), reason}};
}

RecoveryScheduler::RecoveryScheduler(MillisecondClock clock) : m_clock(std::move(clock)) {}

bool RecoveryScheduler::request(const QString& reason) {
    if (m_pending)
        return false;
    m_reason = reason;
    m_requestedAt = m_clock();
    m_pending = true;
    return true;
}

ResumeNotice RecoveryScheduler::takeNotice() {
    // Requested at 1000 and taken at 1040 gives nativeMs 40. The lock length is then zeroed so
    // that the next notice does not report it again.
    ResumeNotice notice{m_reason, m_clock() - m_requestedAt, m_lockedMs};
    m_lockedMs = 0;
    return notice;
}

bool RecoveryScheduler::displayStatusReported(int state) {
    // Reports of 1, 0, 1 give false, false, true: the first finds -1, the second is not 1. Going
    // from 2 to 1 also counts.
    const bool screenBack = state == 1 && m_displayState >= 0 && m_displayState != 1;
    m_displayState = state;
    return screenBack;
}

void RecoveryScheduler::sessionLocked() {
    m_lockedSince = m_clock();
}

void RecoveryScheduler::sessionReconnected() {
    if (m_lockedSince)
        m_lockedMs = m_clock() - *m_lockedSince;
    m_lockedSince.reset();
}

} // namespace norvan
