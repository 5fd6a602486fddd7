#include "data/catalogue/catalogue_operations.h"
#include "data/settings/setup_wizard.h"
#include "data/store/pos_store.h"
#include "presentation/backups/backup_panel.h"
#include "presentation/configuration/configuration_actions.h"
#include "presentation/configuration/setup_wizard_page.h"
#include "presentation/main/main_flow.h"
#include "presentation/main/pos_app_state.h"
#include "presentation/main/terminal_services.h"
#include "presentation/printing/printing_entries.h"
#include "presentation/shell/access_scope.h"
#include "services/backup/automatic_copy_schedule.h"

#include <QPointer>

namespace norvan {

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
    co_await openSetupWizard();
}

QCoro::Task<void> PosAppState::openSetupWizard() {
    PosStore* store = &m_store;
    PosPrintService* printer = &printService();
    Prompts* prompts = &m_prompts;
    const QPointer<PosAppState> self(this);
    auto page = std::make_shared<QPointer<QWidget>>();
    const std::function<void()> close = [page] {
        if (*page)
            (*page)->deleteLater();
    };
    SetupWizardModel::Openers openers;
    openers.printers = [self]() -> QCoro::Task<void> {
        if (self)
            co_await printerSettings(*self);
    };
    openers.import = [self]() -> QCoro::Task<void> {
        if (self)
            co_await self->openCatalogueImport();
    };
    openers.floor = [self]() -> QCoro::Task<void> {
        if (self)
            co_await self->openFloorEditor();
    };
    openers.permissions = [store, prompts, self]() -> QCoro::Task<void> {
        if (self)
            co_await self->openPage(permissionsPage(*store, *prompts));
    };
    openers.tariffs = [self]() -> QCoro::Task<void> {
        if (self)
            co_await self->catalogueConfigurations(QStringLiteral("tariff"));
    };
    openers.catalogue = [self, store]() -> QCoro::Task<void> {
        if (self && CatalogueOperations(*store).families().isEmpty())
            co_await self->familyForm();
        if (self && !CatalogueOperations(*store).families().isEmpty())
            co_await self->productForm();
    };
    const QString path = m_store.databasePath();
    *page = new AccessScope(
        *store, QString(), true, true,
        [store, printer, prompts, openers, path, close](QWidget* parent) {
            return new SetupWizardPage(
                *store, *printer, *prompts, openers,
                [path](QCoro::Task<void> task) { startMainFlow(std::move(task), path); }, close, parent);
        },
        close);
    QWidget* opened = page->data();
    co_await openPage(opened);
}

} // namespace norvan
