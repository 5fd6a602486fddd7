/*
 * Opens the ticket designer inside an access scope and reloads the main data once the page has
 * gone. The scope builds its content through a factory, which wraps the designer in a guard that
 * asks before unsaved changes are dropped.
 */
#include "presentation/printing/ticket_design_entries.h"

#include "data/store/pos_store.h"
#include "presentation/printing/ticket_designer_page.h"
#include "presentation/shell/access_scope.h"
#include "presentation/shell/main_context.h"
#include "shared/service_ui/draft_exit_guard.h"

#include <QPointer>

namespace norvan {

QCoro::Task<void> openTicketDesigner(MainContext& context) {
    PosStore* store = &context.store();
    Prompts* prompts = &context.prompts();
    ServiceHost* host = &context.serviceHost();
    const QPointer<QObject> alive(context.lifetime());
    auto page = std::make_shared<QPointer<QWidget>>();
    // The shared pointer is filled after this lambda is made and becomes null with the page, so a
    // second close has no effect.
    const std::function<void()> close = [page] {
        if (*page)
            (*page)->deleteLater();
    };
    // Owner only; the edits wait behind the access notice while someone else signs in.
    *page = new AccessScope(
        *store, QString(), true, true,
        [store, prompts, host](QWidget* parent) {
            auto* designer = new TicketDesignerPage(*store, *prompts);
            TicketDesignerModel* model = &designer->model();
            // The guard reads the model's state at the moment of leaving, through the two lambdas,
            // and it is the guard, not the designer, that the scope receives as content.
            auto* guard = new DraftExitGuard(
                *host, [model] { return model->unsaved(); }, [model] { return model->saving(); },
                QStringLiteral("¿Salir sin guardar los cambios del diseño?"), designer, parent);
            guard->guardRoute(parent);
            designer->watchLeaves(parent);
            QObject::connect(designer, &TicketDesignerPage::leaveRequested, guard, &DraftExitGuard::leave);
            return guard;
        },
        close);
    QWidget* opened = page->data();
    co_await context.openPage(opened);
    // The page can outlast the main screen, so the context is used again only if it is still
    // alive.
    if (alive)
        co_await context.reload();
}

} // namespace norvan
