/*
 * Ties the main screen to the configuration hub: it registers functions for hub entries, builds
 * the entry list for the current session and runs the flows for permissions, the full copy and the
 * guided start-up. A tapped entry goes through runHubAction, which looks its id up in the registry
 * and runs what it finds on the context; steps of the guided start-up take the same path. Flows
 * that use the context after a wait first keep a QPointer to its lifetime object and test it when
 * they resume.
 */
#include "presentation/configuration/configuration_actions.h"

#include "data/backups/verified_backups.h"
#include "data/settings/setup_wizard.h"
#include "data/store/pos_store.h"
#include "presentation/configuration/business_settings.h"
#include "presentation/configuration/editors_entries.h"
#include "presentation/configuration/permissions_page.h"
#include "presentation/configuration/setup_wizard_page.h"
#include "presentation/configuration/tpv_config_page.h"
#include "presentation/printing/printing_entries.h"
#include "presentation/printing/ticket_design_entries.h"
#include "presentation/prompts.h"
#include "presentation/shell/access_scope.h"
#include "presentation/shell/action_registry.h"
#include "presentation/shell/main_context.h"
#include "presentation/shell/main_features.h"
#include "presentation/shell/main_flow.h"
#include "presentation/shell/route_rights.h"
#include "presentation/staff/staff_entries.h"
#include "presentation/training/training_entries.h"

#include <QPointer>

namespace norvan {
namespace {

// The registry's action of a hub entry, run on the context while it lives.
QCoro::Task<void> runHubAction(MainContext* context, QPointer<QObject> alive, QString id) {
    // Tested before anything else because the closures that call this can outlive the main screen;
    // the raw context pointer is usable only while `alive` is set.
    if (!alive)
        co_return;
    const std::optional<RegisteredAction> action = ActionRegistry::instance().find(ActionSection::hub, id);
    // An id that is not registered, or is registered without a function, gives an error message
    // instead of a tap with no effect.
    if (action && action->run)
        co_await action->run(*context);
    else
        context->message(unknownActionSentence, true);
}

} // namespace

QWidget* permissionsPage(PosStore& store, Prompts& prompts) {
    // `close` has to exist before the page it closes, so it shares a heap slot that is filled
    // further down. The QPointer in it turns null when the page is deleted, so a later close does
    // nothing, and deleteLater lets a running handler of the page finish first.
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
    return page->data();
}

QCoro::Task<void> openPermissions(MainContext& context) {
    const QPointer<QObject> alive(context.lifetime());
    co_await context.openPage(permissionsPage(context.store(), context.prompts()));
    // The screen can be gone by the time the page closes, so its data is read again only if it is
    // still there.
    if (alive)
        co_await context.reload();
}

QCoro::Task<void> saveFullCopy(MainContext& context) {
    const QPointer<QObject> alive(context.lifetime());
    FileRequest request;
    request.title = QStringLiteral("Guardar copia completa");
    request.suggestedName = business_settings::fullCopyFileName(context.store().timeSource()());
    request.types = {{QStringLiteral("Base de datos Norvan"), {QStringLiteral("sqlite")}}};
    std::optional<QString> chosen;
    bool asked = true;
    try {
        chosen = co_await context.prompts().saveFile(std::move(request));
    } catch (...) {
        // The failure is only noted here: the message has to wait for the test of `alive`, since
        // the screen may have gone while the file dialog was open.
        asked = false;
    }
    if (!alive)
        co_return;
    if (!asked) {
        context.message(QStringLiteral("No se pudo elegir dónde guardar la copia."), true);
        co_return;
    }
    if (!chosen)
        co_return;
    PosStore* store = &context.store();
    const QString path = *chosen;
    // Captures the store pointer and its own copy of the path, so the operation leans on no local
    // of this coroutine. The authorization it receives is not used.
    MainContext::Operation copy = [store, path](const OneOffAuthorization*) -> QCoro::Task<void> {
        co_await VerifiedBackups(*store).ownerCopy(path);
    };
    ActOptions options;
    options.success = QStringLiteral("Copia guardada y comprobada.");
    co_await context.act(std::move(copy), std::move(options));
}

QCoro::Task<void> offerSetupWizard(MainContext& context) {
    MainFeatures& features = context.features();
    if (features.setupOffered)
        co_return;
    try {
        if (!SetupWizard(context.store()).shouldOfferSetupWizard())
            co_return;
        // Set before the store is written: if markSetupOffered throws, the offer is not repeated
        // in this run. If shouldOfferSetupWizard throws, the flag is still false and a later call
        // asks again.
        features.setupOffered = true;
        SetupWizard(context.store()).markSetupOffered();
    } catch (...) {
        context.message(
            QStringLiteral("La guía sigue disponible en Configuración → Copias y conexión → Puesta en marcha "
                           "guiada."),
            true);
        co_return;
    }
    // Outside the try block, so an error from the guide itself is not reported as a failed offer.
    // An id missing from the registry ends quietly, unlike in runHubAction.
    if (const std::optional<RegisteredAction> setup =
            ActionRegistry::instance().find(ActionSection::hub, QStringLiteral("setup")))
        co_await setup->run(context);
}

QCoro::Task<void> openSetupWizard(MainContext& context, std::function<QCoro::Task<void>()> catalogue) {
    PosStore* store = &context.store();
    PosPrintService* printer = &context.printService();
    Prompts* prompts = &context.prompts();
    MainContext* screen = &context;
    const QPointer<QObject> alive(context.lifetime());
    auto page = std::make_shared<QPointer<QWidget>>();
    const std::function<void()> close = [page] {
        if (*page)
            (*page)->deleteLater();
    };
    // Makes an opener for one hub id. It captures the id and the lifetime guard, and runHubAction
    // tests the guard when the step is used.
    const auto hubEntry = [screen, alive](const QString& id) {
        return [screen, alive, id] { return runHubAction(screen, alive, id); };
    };
    SetupWizardModel::Openers openers;
    openers.printers = [screen, alive]() -> QCoro::Task<void> {
        if (alive)
            co_await printerSettings(*screen);
    };
    openers.import = hubEntry(QStringLiteral("import"));
    openers.floor = hubEntry(QStringLiteral("floor"));
    openers.permissions = [store, prompts, screen, alive]() -> QCoro::Task<void> {
        if (alive)
            co_await screen->openPage(permissionsPage(*store, *prompts));
    };
    openers.tariffs = hubEntry(QStringLiteral("tariffs"));
    openers.catalogue = [alive, catalogue]() -> QCoro::Task<void> {
        if (alive && catalogue)
            co_await catalogue();
    };
    // Read once and captured as text, so starting a task from the page does not have to ask the
    // store for it.
    const QString path = store->databasePath();
    *page = new AccessScope(
        *store, QString(), true, true,
        [store, printer, prompts, openers, path, close](QWidget* parent) {
            return new SetupWizardPage(
                *store, *printer, *prompts, openers,
                [path](QCoro::Task<void> task) { startMainFlow(std::move(task), path); }, close, parent);
        },
        close);
    QWidget* opened = page->data();
    co_await context.openPage(opened);
}

void registerConfigurationActions(ActionRegistry& registry) {
    // The permission stays empty unless one is given; of the entries below only `modifiers`
    // carries one.
    const auto hub = [&registry](const char* id, RegisteredAction::Run run, const char* permission = "") {
        registry.add({.id = QString::fromLatin1(id),
                      .section = ActionSection::hub,
                      .permission = QString::fromLatin1(permission),
                      .run = std::move(run)});
    };
    hub("staff", openStaffPanel);
    hub("printers", printerSettings);
    hub("permissions", openPermissions);
    hub("sale-buttons", openSaleActionsEditor);
    hub("modifiers", openQuickModifiersEditor, permission::editCatalogue);
    hub("ticket-design", openTicketDesigner);
    hub("training", enterTraining);
    hub("training-exit", exitTraining);
}

QList<ConfigurationEntry> configurationEntries(MainContext& context, ConfigurationTargets targets) {
    const Session& session = context.store().session();
    const bool inService = context.signedIn() && !context.locked();
    const bool manager = context.allows(RoutePlace::section, QStringLiteral("Configuración"));
    ConfigurationContext list;
    list.employee = session.actor;
    list.service = session.service;
    list.ownerAsManager = session.ownerWorkingAsManager();
    list.publicDemo = session.publicDemo;
    list.training = session.inTraining();
    list.manager = manager;
    list.cashAccess = context.allows(RoutePlace::hub, QStringLiteral("open-cash"));
    PosStore* store = &context.store();
    list.can = [store](const QString& permission) { return store->can(permission); };

    MainContext* screen = &context;
    const QPointer<QObject> alive(context.lifetime());
    // Replaces whatever action the caller put in `targets`, while the option pages below are
    // filled in only if the caller left them empty.
    targets.action = [screen, alive](QString id) { return runHubAction(screen, alive, std::move(id)); };
    if (!targets.options) {
        targets.options = [screen, alive, store](TpvPageRequest request, QWidget* parent) -> QWidget* {
            if (!alive)
                return nullptr;
            return tpvConfigScreen(
                *store, screen->prompts(), request,
                [screen, alive](const QString& text) {
                    if (alive)
                        screen->message(text, true);
                },
                parent);
        };
    }
    // Calls the overload that takes a ConfigurationContext, which does not look at route rights;
    // its list is trimmed afterwards.
    QList<ConfigurationEntry> entries = configurationEntries(list, targets);
    // The table of route rights has the last word: a locked entry is an owner's shown to a manager.
    entries.removeIf([&context, inService, manager](const ConfigurationEntry& entry) {
        if (!entry.locked)
            return !context.allows(RoutePlace::hub, entry.id);
        // A locked entry stays only when the session is signed in and unlocked, counts as a
        // manager, and the table asks for an owner for that id. With no right for the id, or one
        // that needs something else, it is dropped.
        const std::optional<RouteRight> right = routeRight(RoutePlace::hub, entry.id);
        return !inService || !manager || !right || right->need != RouteNeed::owner;
    });
    return entries;
}

} // namespace norvan
