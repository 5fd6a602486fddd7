/*
 * Stops the services for a restore; when leaving, it first blocks new work and drops the pending
 * timers.
 */
#include "presentation/main/pos_app_state.h"

#include "presentation/main/terminal_services.h"

namespace norvan {

QCoro::Task<void> PosAppState::stopForRestore(bool leaving) {
    if (leaving) {
        setBusy(true);
        m_exiting = true;
        m_lockTimer.reset();
        m_idleTimer.reset();
        m_pdaDebounce.reset();
    }
    co_await services().stopAll(!leaving);
}

} // namespace norvan
