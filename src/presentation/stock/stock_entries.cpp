/*
 * Counts pending shopping entries and opens the replenishment page, waiting until the page goes
 * while its changes refresh the shown count.
 */
#include "presentation/stock/stock_entries.h"

#include "data/catalogue/replenishment_operations.h"
#include "data/store/pos_store.h"
#include "presentation/shell/main_context.h"
#include "presentation/shell/pos_app_notifiers.h"
#include "presentation/stock/replenishment_page.h"

#include <QPointer>
#include <memory>

namespace norvan {

int pendingPurchases(PosStore& store) {
    return int(ReplenishmentOperations(store).replenishmentItems().size());
}

QCoro::Task<void> openReplenishment(MainContext& context) {
    if (context.busy() || context.exiting() || !context.signedIn())
        co_return;
    const QPointer<QObject> alive(context.lifetime());
    MainContext* owner = &context;
    ReplenishmentPageModel::ChangeCallback change = [alive, owner]() -> QCoro::Task<void> {
        // `owner` is a bare pointer, so `alive` is tested first.
        if (alive && owner->signedIn())
            PosAppNotifiers::instance().setReplenishmentPending(pendingPurchases(owner->store()));
        co_return;
    };
    // The page closes itself ("Volver", the session notice): the opener waits for it to go.
    auto page = std::make_shared<QPointer<QWidget>>();
    // The page takes this in its constructor, so it reads the shared holder, which is filled just
    // after. Deleting later lets the page's code that called it finish, and a page already gone
    // reads as null.
    const std::function<void()> close = [page] {
        if (*page)
            (*page)->deleteLater();
    };
    *page = new ReplenishmentPage(context.store(), context.prompts(), std::move(change), close);
    QWidget* opened = page->data();
    co_await context.openPage(opened);
}

} // namespace norvan
