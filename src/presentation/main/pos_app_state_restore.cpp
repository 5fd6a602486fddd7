#include "presentation/main/pos_app_state.h"

#include "services/backup/automatic_copy_schedule.h"
#include "services/handheld/pda_server.h"

namespace norvan {

QCoro::Task<void> PosAppState::stopForRestore(bool leaving) {
    if (leaving) {
        setBusy(true);
        m_exiting = true;
        m_lockTimer.reset();
        m_stallTimer.reset();
        m_idleTimer.reset();
        m_pdaDebounce.reset();
        m_probeTimers.clear();
    }
    co_await stopPlatform();
    co_await m_pdaServer->stopAndDrain();
    if (m_copies)
        co_await m_copies->stopAndWait();
}

} // namespace norvan
