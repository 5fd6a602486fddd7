/*
 * Lets one close be pending at a time, so requests made while it waits are counted but not asked
 * again.
 */
#include "runner/close_guard.h"

namespace norvan {

bool CloseGuard::closeRequested(bool canAsk) {
    ++m_blockedCloses;
    if (!m_ready || m_pending || !canAsk)
        return false;
    m_pending = true;
    return true;
}

bool CloseGuard::beginUpdateClose() {
    if (!m_ready)
        return false;
    m_pending = true;
    return true;
}

} // namespace norvan
