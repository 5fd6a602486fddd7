/*
 * Opens the import page for staff who may edit the catalogue and waits on it. The page sits in an
 * `AccessScope`, whose builder makes the content and wraps it in a guard against leaving with
 * unapplied work. The builder can run more than once, so the model is held outside the content and
 * found again by the next build.
 */
#include "presentation/catalogue/catalogue_import_entries.h"

#include "data/store/pos_store.h"
#include "data/store/staff_permission_keys.h"
#include "presentation/catalogue/catalogue_import_page.h"
#include "presentation/catalogue/import_page_model.h"
#include "presentation/shell/access_scope.h"
#include "presentation/shell/main_context.h"
#include "presentation/shell/main_flow.h"
#include "presentation/shell/route_rights.h"
#include "shared/service_ui/draft_exit_guard.h"

#include <QPointer>
#include <memory>

namespace norvan {

QCoro::Task<void> openCatalogueImport(MainContext& context) {
    if (!context.mayOpenOrTell(RoutePlace::carta, QStringLiteral("Importar de otro TPV")))
        co_return;
    PosStore* store = &context.store();
    Prompts* prompts = &context.prompts();
    ServiceHost* host = &context.serviceHost();
    // `close` is written before the page exists, so both share this holder. The QPointer turns
    // null once the page is destroyed, which makes a late `close` do nothing.
    auto page = std::make_shared<QPointer<QWidget>>();
    const std::function<void()> close = [page] {
        if (*page)
            (*page)->deleteLater();
    };
    // The import lives on the scope, so a spell without the permission keeps what was prepared.
    auto model = std::make_shared<QPointer<ImportPageModel>>();
    *page = new AccessScope(
        *store, QString::fromLatin1(permission::editCatalogue), false, false,
        [store, prompts, host, model](QWidget* parent) -> QWidget* {
            // Only a build that finds no living model creates one and starts loading.
            if (!*model) {
                *model = new ImportPageModel(*store, *prompts, parent);
                startMainFlow((*model)->loadConfig(), store->databasePath());
            }
            ImportPageModel* shown = model->data();
            auto* content = new CatalogueImportPage(*shown, store->databasePath());
            auto* guard = new DraftExitGuard(
                *host, [shown] { return shown->unsaved(); }, [shown] { return shown->saving(); },
                QStringLiteral(
                    "La importación todavía no se ha aplicado. Puedes seguir revisándola o descartar "
                    "esta preparación para salir."),
                content, parent);
            guard->guardRoute(parent);
            // Back goes through the guard, not straight to closing, so `unsaved` and `saving` are
            // consulted.
            QObject::connect(content, &CatalogueImportPage::backRequested, guard, &DraftExitGuard::leave);
            return guard;
        },
        close);
    co_await context.openPage(page->data());
}

} // namespace norvan
