#include "presentation/main/pos_app_state.h"
#include "presentation/shell/terminal_access.h"
#include "presentation/staff/staff_panel.h"

#include <QPointer>

namespace norvan {

QCoro::Task<void> PosAppState::openStaffPanel() {
    if (m_busy || m_locked || !signedIn() || !m_sheetOpener)
        co_return;
    const QPointer<PosAppState> self(this);
    // The panel lives in the scope of this session: a lock or another employee replaces it.
    auto* panel = new StaffPanel(m_store, m_prompts, TerminalAccess::instance().value());
    const QVariant closed = co_await m_sheetOpener(panel);
    Q_UNUSED(closed);
    if (self)
        co_await self->reload();
}

} // namespace norvan
