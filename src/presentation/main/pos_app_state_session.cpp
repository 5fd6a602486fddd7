#include "data/settings/setup_wizard.h"
#include "data/settings/tpv_operations.h"
#include "data/store/pos_store.h"
#include "data/store/store_ping.h"
#include "presentation/backups/backup_panel.h"
#include "presentation/configuration/configuration_actions.h"
#include "presentation/main/main_flow.h"
#include "presentation/main/pos_app_notifiers.h"
#include "presentation/main/pos_app_state.h"
#include "presentation/main/session_watch.h"
#include "presentation/main/terminal_services.h"
#include "presentation/sale/sale_flows.h"
#include "presentation/sale/sale_model.h"
#include "presentation/shell/action_registry.h"
#include "services/backup/automatic_copy_schedule.h"
#include "services/error_log.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QPointer>

namespace norvan {

QCoro::Task<void> PosAppState::suspendSession() {
    co_await m_sessionWatch->suspend();
}

QCoro::Task<void> PosAppState::showBackups() {
    m_store.requireActor(true);
    const QPointer<PosAppState> self(this);
    AutomaticCopySchedule* copies = services().copies();
    auto page = std::make_shared<QPointer<QWidget>>();
    const std::function<void()> close = [page] {
        if (*page)
            (*page)->deleteLater();
    };
    const QString path = m_store.databasePath();
    BackupPanelModel::CopyNow copyNow = [copies]() -> QCoro::Task<std::optional<QString>> {
        if (!copies)
            co_return std::nullopt;
        const std::optional<QString> made = co_await copies->copyNow();
        co_return made;
    };
    *page = new BackupPanel(
        m_store, m_prompts, m_backupRestorer, std::move(copyNow),
        [path](QCoro::Task<void> task) { startMainFlow(std::move(task), path); }, close);
    QWidget* opened = page->data();
    co_await openPage(opened);
    if (self && self->services().copies())
        co_await self->services().copies()->checkCopies();
}

QCoro::Task<void> PosAppState::offerSetupWizard() {
    if (m_wizardOffered)
        co_return;
    const QPointer<PosAppState> self(this);
    try {
        if (!SetupWizard(m_store).shouldOfferSetupWizard())
            co_return;
        m_wizardOffered = true;
        SetupWizard(m_store).markSetupOffered();
    } catch (...) {
        message(
            QStringLiteral("La guía sigue disponible en Configuración → Copias y conexión → Puesta en marcha "
                           "guiada."),
            true);
        co_return;
    }
    if (const std::optional<RegisteredAction> setup =
            ActionRegistry::instance().find(ActionSection::hub, QStringLiteral("setup")))
        co_await setup->run(*this);
}

} // namespace norvan
