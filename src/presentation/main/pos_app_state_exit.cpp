/*
 * Decides whether the terminal may close and carries out the shutdown. exitBlocker explains a
 * refusal in words, and prepareExit throws under the same conditions. m_exiting, set here, makes
 * other actions of the state return at once.
 */
#include "data/store/pos_store.h"
#include "presentation/main/pos_app_state.h"
#include "presentation/main/terminal_services.h"
#include "presentation/sale/sale_flows.h"
#include "presentation/sale/sale_model.h"

#include <QPointer>
#include <stdexcept>

namespace norvan {
namespace {

const QString kRunning = QStringLiteral("Hay una operación en curso. Espera a que termine antes de salir.");

} // namespace

bool PosAppState::drawerBusy() const {
    // The sale model is created on first use; until then no drawer can be busy.
    return m_sale && m_sale->flows().drawerBusy();
}

std::optional<QString> PosAppState::exitBlocker() const {
    if (m_busy || drawerBusy())
        return kRunning;
    // A failed load also allows leaving, otherwise the user would be stuck.
    if (m_loaded || m_loadError)
        return std::nullopt;
    return QStringLiteral("Espera a que termine de abrirse el TPV antes de salir.");
}

QCoro::Task<void> PosAppState::prepareExit() {
    if (m_busy || drawerBusy() || (!m_loaded && !m_loadError))
        throw std::logic_error("Operación en curso");
    const QPointer<PosAppState> self(this);
    TerminalServices& services = this->services();
    m_exiting = true;
    m_lockTimer.reset();
    m_idleTimer.reset();
    std::exception_ptr failure;
    try {
        // Services stop before the store closes.
        co_await services.stopAll();
        if (m_storeCloser)
            m_storeCloser();
        else
            m_store.close();
    } catch (...) {
        failure = std::current_exception();
    }
    // If the state has gone, the error is passed on without touching members; otherwise it goes
    // back to work first.
    if (!failure || !self) {
        if (failure)
            std::rethrow_exception(failure);
        co_return;
    }
    m_exiting = false;
    activity();
    services.startAll();
    std::rethrow_exception(failure);
}

QCoro::Task<void> PosAppState::stopForRestore(bool leaving) {
    if (leaving) {
        setBusy(true);
        m_exiting = true;
        m_lockTimer.reset();
        m_idleTimer.reset();
    }
    // Without leaving, only the services are stopped.
    co_await services().stopAll(!leaving);
}

} // namespace norvan
