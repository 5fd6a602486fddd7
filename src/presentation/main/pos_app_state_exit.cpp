#include "data/store/pos_store.h"
#include "presentation/main/main_flow.h"
#include "presentation/main/pos_app_notifiers.h"
#include "presentation/main/pos_app_state.h"
#include "presentation/sale/sale_flows.h"
#include "presentation/sale/sale_model.h"
#include "services/backup/automatic_copy_schedule.h"
#include "services/handheld/pda_server.h"

#include <QPointer>
#include <stdexcept>

namespace norvan {
namespace {

const QString kRunning = QStringLiteral("Hay una operación en curso. Espera a que termine antes de salir.");

} // namespace

bool PosAppState::drawerBusy() const {
    return m_sale && m_sale->flows().drawerBusy();
}

std::optional<QString> PosAppState::exitBlocker() const {
    if (m_busy || drawerBusy())
        return kRunning;
    if (m_loaded || m_loadError)
        return std::nullopt;
    return QStringLiteral("Espera a que termine de abrirse el TPV antes de salir.");
}

QCoro::Task<void> PosAppState::prepareExit() {
    if (m_busy || drawerBusy() || (!m_loaded && !m_loadError))
        throw std::logic_error("Operación en curso");
    const QPointer<PosAppState> self(this);
    ExitRestore restore;
    restore.capture(m_pdaServer.get());
    m_exiting = true;
    m_lockTimer.reset();
    m_stallTimer.reset();
    m_idleTimer.reset();
    m_pdaDebounce.reset();
    m_probeTimers.clear();
    std::exception_ptr failure;
    try {
        co_await m_pdaServer->stopAndDrain();
        co_await stopPlatform();
        if (m_copies)
            co_await m_copies->stopAndWait();
        if (m_storeCloser)
            m_storeCloser();
        else
            m_store.close();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || !self) {
        if (failure)
            std::rethrow_exception(failure);
        co_return;
    }
    m_exiting = false;
    activity();
    if (m_copies)
        m_copies->resume();
    startStallWatch();
    startMainFlow(restoreAfterFailedExit(restore), m_store.databasePath());
    resumePlatform();
    std::rethrow_exception(failure);
}

QCoro::Task<void> PosAppState::restoreAfterFailedExit(ExitRestore restore) {
    const QPointer<PosAppState> self(this);
    const bool listens = co_await restore.restoreServer(m_store.isOpen());
    if (self)
        PosAppNotifiers::instance().setServerRunning(listens);
}

} // namespace norvan
