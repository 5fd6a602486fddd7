/*
 * Opens the sale buttons editor and the quick modifiers editor as pages, each inside an access
 * scope and a guard for unsaved edits. Each entry point gives the shared helper a build function;
 * the helper makes the scope, which uses that function for its content, and registers the guard on
 * the scope. The entry point then awaits the opened page. The build functions capture the store
 * and the service host as pointers, so both must outlive the page.
 */
#include "presentation/configuration/editors_entries.h"

#include "data/store/pos_store.h"
#include "data/store/staff_permission_keys.h"
#include "presentation/configuration/quick_modifiers_editor.h"
#include "presentation/configuration/quick_modifiers_editor_model.h"
#include "presentation/configuration/sale_actions_editor.h"
#include "presentation/shell/access_scope.h"
#include "presentation/shell/main_context.h"
#include "shared/service_ui/draft_exit_guard.h"

#include <QPointer>

namespace norvan {
namespace {

// An editor page inside its access scope and the unsaved-changes guard; `build` makes the editor
// and its guard on the scope, which is the route as pushed.
QWidget* guardedEditorPage(PosStore& store, const QString& permission, bool ownerOnly, bool keepContent,
                           std::function<DraftExitGuard*(QWidget* scope)> build) {
    // The close callback is made before the page exists, so the two share this holder, filled by
    // the assignment below. The QPointer inside turns null once the page is destroyed, so a late
    // close does nothing.
    auto page = std::make_shared<QPointer<QWidget>>();
    const std::function<void()> close = [page] {
        if (*page)
            (*page)->deleteLater();
    };
    *page = new AccessScope(
        store, permission, ownerOnly, keepContent,
        [build](QWidget* parent) {
            DraftExitGuard* guard = build(parent);
            guard->guardRoute(parent);
            return guard;
        },
        close);
    return page->data();
}

} // namespace

QCoro::Task<void> openSaleActionsEditor(MainContext& context) {
    PosStore* store = &context.store();
    ServiceHost* host = &context.serviceHost();
    QWidget* page = guardedEditorPage(context.store(), QString(), true, true, [store, host](QWidget* parent) {
        auto* editor = new SaleActionsEditor(*store);
        SaleActionsModel* model = &editor->model();
        auto* guard = new DraftExitGuard(
            *host, [model] { return model->dirty(); }, [model] { return model->saving(); },
            DraftExitGuard::unsavedEditsMessage, editor, parent);
        // Saving leaves the same way as going back: through the guard, which asks the model
        // whether edits or a save are pending.
        QObject::connect(editor, &SaleActionsEditor::backRequested, guard, &DraftExitGuard::leave);
        QObject::connect(editor, &SaleActionsEditor::saved, guard, &DraftExitGuard::leave);
        return guard;
    });
    co_await context.openPage(page);
}

QCoro::Task<void> openQuickModifiersEditor(MainContext& context) {
    PosStore* store = &context.store();
    ServiceHost* host = &context.serviceHost();
    QWidget* page = guardedEditorPage(
        context.store(), permission::editCatalogue, false, true, [store, host](QWidget* parent) {
            auto* editor = new QuickModifiersEditor(*store);
            QuickModifiersEditorModel* model = &editor->model();
            auto* guard = new DraftExitGuard(
                *host, [model] { return model->dirty(); }, [model] { return model->saving(); },
                DraftExitGuard::unsavedEditsMessage, editor, parent);
            // Only going back is wired to leave here, unlike in the sale buttons editor, whose
            // saved signal leaves too.
            QObject::connect(editor, &QuickModifiersEditor::backRequested, guard, &DraftExitGuard::leave);
            return guard;
        });
    co_await context.openPage(page);
}

} // namespace norvan
