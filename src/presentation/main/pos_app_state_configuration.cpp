/*
 * Builds the configuration hub and opens the pages reached from it, including permissions, backups
 * and the guided setup. configurationEntries turns the session into a context, supplies callbacks
 * for the entries, and filters the result by the route rights. Pages that close themselves share
 * one pattern: a shared slot holds the page, a close callback deletes it through that slot, and
 * openPage is awaited. Callbacks can run long after they were made, so they hold the state through
 * a QPointer and test it first.
 */
#include "data/backups/verified_backups.h"
#include "data/catalogue/catalogue_operations.h"
#include "data/settings/setup_wizard.h"
#include "data/store/pos_store.h"
#include "domain/pos_exception.h"
#include "presentation/backups/backup_panel.h"
#include "presentation/configuration/business_settings.h"
#include "presentation/configuration/configuration_entries.h"
#include "presentation/configuration/configuration_section.h"
#include "presentation/configuration/editors_entries.h"
#include "presentation/configuration/permissions_page.h"
#include "presentation/configuration/setup_wizard_page.h"
#include "presentation/configuration/tpv_config_page.h"
#include "presentation/handheld/handheld_entries.h"
#include "presentation/main/main_flow.h"
#include "presentation/main/pos_app_state.h"
#include "presentation/main/terminal_services.h"
#include "presentation/platform/platform_entries.h"
#include "presentation/printing/printing_entries.h"
#include "presentation/printing/ticket_design_entries.h"
#include "presentation/prompts.h"
#include "presentation/shell/access_scope.h"
#include "presentation/staff/staff_entries.h"
#include "presentation/training/training_entries.h"
#include "services/backup/automatic_copy_schedule.h"

#include <QLabel>
#include <QPointer>

namespace norvan {
namespace {

// The owner's permissions page inside its owner-only scope, its unsaved edits guarding the close.
QWidget* permissionsPage(PosStore& store, Prompts& prompts) {
    // The slot is filled only after the close callback has been made, because the scope's
    // constructor and the page inside it both need that callback. When the page is destroyed the
    // slot turns null, so closing twice is harmless.
    auto page = std::make_shared<QPointer<QWidget>>();
    const std::function<void()> close = [page] {
        if (*page)
            (*page)->deleteLater();
    };
    *page = new AccessScope(
        store, QString(), true, true,
        [&store, &prompts, close](QWidget* parent) {
            auto* permissions = new PermissionsPage(store, prompts, close, parent);
            permissions->guardClose(parent);
            return permissions;
        },
        close);
    // Returned without a parent; the callers pass it straight to openPage.
    return page->data();
}

} // namespace

QWidget* PosAppState::settings(QWidget* parent) {
    return new ConfigurationSection(*this, parent);
}

QList<ConfigurationEntry> PosAppState::configurationEntries() {
    // The context is a snapshot of the session, so the list must be built again after a change of
    // employee or mode. Permission checks are the exception: they ask the store each time.
    const Session& session = m_store.session();
    ConfigurationContext context;
    context.employee = session.actor;
    context.service = session.service;
    context.ownerAsManager = session.ownerWorkingAsManager();
    context.publicDemo = session.publicDemo;
    context.training = session.inTraining();
    context.manager = manager();
    context.cashAccess = hasCashAccess();
    PosStore* store = &m_store;
    context.can = [store](const QString& permission) { return store->can(permission); };

    const QPointer<PosAppState> self(this);
    ConfigurationTargets targets;
    // Maps an entry's id to the screen it opens. An id added to the table of entries needs a
    // branch here too, otherwise choosing it only shows the unavailable message. The ids online
    // and updates share one panel, and the last argument tells which of them was chosen.
    targets.action = [self](QString id) -> QCoro::Task<void> {
        if (!self)
            co_return;
        PosAppState& state = *self;
        if (id == QStringLiteral("open-cash"))
            co_await state.goSection(QStringLiteral("Caja"));
        else if (id == QStringLiteral("catalogue"))
            co_await state.goSection(QStringLiteral("Artículos"));
        else if (id == QStringLiteral("tariffs"))
            co_await state.catalogueConfigurations(QStringLiteral("tariff"));
        else if (id == QStringLiteral("floor"))
            co_await state.openFloorEditor();
        else if (id == QStringLiteral("staff"))
            co_await openStaffPanel(state);
        else if (id == QStringLiteral("devices")) {
            std::function<QCoro::Task<void>()> signIn = [&state] { return state.adminLogin(); };
            co_await openPdaSettings(state, state.services().handheld(), std::move(signIn));
        } else if (id == QStringLiteral("printers"))
            co_await printerSettings(state);
        else if (id == QStringLiteral("new-employee"))
            co_await state.employeeForm();
        else if (id == QStringLiteral("permissions"))
            co_await state.cashPermissionForm();
        else if (id == QStringLiteral("setup"))
            co_await state.openSetupWizard();
        else if (id == QStringLiteral("sale-buttons"))
            co_await openSaleActionsEditor(state);
        else if (id == QStringLiteral("modifiers"))
            co_await openQuickModifiersEditor(state);
        else if (id == QStringLiteral("import"))
            co_await state.openCatalogueImport();
        else if (id == QStringLiteral("ticket-design"))
            co_await openTicketDesigner(state);
        else if (id == QStringLiteral("training"))
            co_await enterTraining(state);
        else if (id == QStringLiteral("training-exit"))
            co_await exitTraining(state);
        else if (id == QStringLiteral("diagnostics"))
            co_await state.openServiceDiagnostics();
        else if (id == QStringLiteral("online") || id == QStringLiteral("updates"))
            co_await openPlatform(state, state.services().platform(), id == QStringLiteral("updates"));
        else
            state.message(unavailableAction, true);
    };
    // Gives a null widget when the state has gone, as the next callback does, so whoever calls
    // them must accept null.
    targets.business = [self](QString kind, QWidget* parent) -> QWidget* {
        return self ? self->businessSettings(kind, parent) : nullptr;
    };
    targets.options = [self, store](TpvPageRequest request, QWidget* parent) -> QWidget* {
        if (!self)
            return nullptr;
        // The inner callback tests the state again because the screen may report a message long
        // after it was built.
        return tpvConfigScreen(
            *store, self->m_prompts, request,
            [self](const QString& text) {
                if (self)
                    self->message(text, true);
            },
            parent);
    };
    targets.adminLogin = [self]() -> QCoro::Task<void> {
        if (self)
            co_await self->adminLogin();
    };
    // The namespace is needed: inside this member function the plain name would find the member
    // itself and hide the free function.
    QList<ConfigurationEntry> entries = norvan::configurationEntries(context, targets);
    // The table of route rights has the last word: a locked entry is an owner's shown to a manager.
    entries.removeIf([this](const ConfigurationEntry& entry) {
        // An unlocked entry stays only if this session may open its route.
        if (!entry.locked)
            return !mayOpen(RoutePlace::hub, entry.id);
        // A locked entry stays only while in service, for a manager, and when the table gives its
        // route to the owner. A locked entry whose id has no row in the table is removed, as is
        // one whose route asks for something other than the owner.
        const std::optional<RouteRight> right = routeRight(RoutePlace::hub, entry.id);
        return !inService() || !manager() || !right || right->need != RouteNeed::owner;
    });
    return entries;
}

QWidget* PosAppState::businessSettings(const QString& kind, QWidget* parent) {
    return new BusinessSettingsPanel(*this, kind, parent);
}

QCoro::Task<void> PosAppState::documentModeForm() {
    co_await business_settings::documentModeForm(this);
}

// Asks where to save, then runs the copy through act. Cancelling the dialog is silent, while a
// dialog that fails gives a message.
QCoro::Task<void> PosAppState::backup() {
    const QPointer<PosAppState> self(this);
    FileRequest request;
    request.title = QStringLiteral("Guardar copia completa");
    request.suggestedName = business_settings::fullCopyFileName(m_store.timeSource()());
    request.types = {{QStringLiteral("Base de datos Norvan"), {QStringLiteral("sqlite")}}};
    std::optional<QString> chosen;
    // Records a failed dialog instead of reporting it in the handler, so that a single test of the
    // state covers both outcomes before message is called.
    bool asked = true;
    try {
        chosen = co_await m_prompts.saveFile(std::move(request));
    } catch (...) {
        asked = false;
    }
    if (!self)
        co_return;
    if (!asked) {
        message(QStringLiteral("No se pudo elegir dónde guardar la copia."), true);
        co_return;
    }
    if (!chosen)
        co_return;
    PosStore* store = &m_store;
    const QString path = *chosen;
    // The copy is awaited inside the operation, so act does not see it as finished, and its
    // success text is not due, until ownerCopy has ended.
    Operation copy = [store, path](const OneOffAuthorization*) -> QCoro::Task<void> {
        co_await VerifiedBackups(*store).ownerCopy(path);
    };
    ActOptions options;
    options.success = QStringLiteral("Copia guardada y comprobada.");
    co_await act(std::move(copy), std::move(options));
}

QCoro::Task<void> PosAppState::employeeForm() {
    co_await business_settings::employeeForm(this);
}

QCoro::Task<void> PosAppState::cashPermissionForm() {
    const QPointer<PosAppState> self(this);
    co_await openPage(permissionsPage(m_store, m_prompts));
    // The page may have changed what employees are allowed to do, so the data is read again once
    // it closes.
    if (self)
        co_await self->reload();
}

QCoro::Task<void> PosAppState::showBackups() {
    // Comes before anything is built, so if the check throws, no page is created.
    m_store.requireActor(true);
    const QPointer<PosAppState> self(this);
    AutomaticCopySchedule* copies = services().copies();
    auto page = std::make_shared<QPointer<QWidget>>();
    const std::function<void()> close = [page] {
        if (*page)
            (*page)->deleteLater();
    };
    // Read now and captured by value, so starting the main flow later needs neither this state nor
    // its store to give the path.
    const QString path = m_store.databasePath();
    // Without a copy schedule the answer is an empty optional, the same type a real copy returns,
    // so the panel needs no separate case for a terminal that has none.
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
    // The schedule is asked for again after the wait instead of reusing the earlier pointer, and
    // it may be null here as well.
    if (self && self->services().copies())
        co_await self->services().copies()->checkCopies();
}

// Offers the guide at most once for this state. If the first question to the store throws, the
// flag is still false and a later call tries again.
QCoro::Task<void> PosAppState::offerSetupWizard() {
    if (m_wizardOffered)
        co_return;
    const QPointer<PosAppState> self(this);
    try {
        if (!SetupWizard(m_store).shouldOfferSetupWizard())
            co_return;
        // Set before the store is marked: if marking throws, the user gets the message below and
        // this state does not offer the guide again. The wizard opens only after marking has
        // succeeded.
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
    // These callbacks let the wizard open other screens without knowing the state. Each does
    // nothing once the state has gone.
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
    // An article needs a family, so with none stored the family form comes first. If it is
    // cancelled the second test still finds no family and the article form stays closed; if one
    // was saved, or existed already, the article form opens.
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
