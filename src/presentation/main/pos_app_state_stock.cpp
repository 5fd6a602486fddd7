/*
 * Counts the items waiting for replenishment and opens their page, which updates the shared
 * pending count through a callback while an employee is signed in.
 */
#include "data/catalogue/replenishment_operations.h"
#include "data/store/pos_store.h"
#include "presentation/main/pos_app_notifiers.h"
#include "presentation/main/pos_app_state.h"
#include "presentation/stock/replenishment_page.h"

#include <QPointer>
#include <memory>

namespace norvan {

int PosAppState::pendingPurchases() {
    return int(ReplenishmentOperations(m_store).replenishmentItems().size());
}

QCoro::Task<void> PosAppState::openReplenishment() {
    if (m_busy || m_exiting || !signedIn())
        co_return;
    const QPointer<PosAppState> self(this);
    ReplenishmentPageModel::ChangeCallback change = [self]() -> QCoro::Task<void> {
        if (self && self->signedIn())
            PosAppNotifiers::instance().setReplenishmentPending(self->pendingPurchases());
        co_return;
    };
    // The page closes itself ("Volver", the session notice): the opener waits for it to go.
    auto page = std::make_shared<QPointer<QWidget>>();
    // The page does not exist yet when its close callback is built, so both share a QPointer that
    // is filled afterwards. deleteLater() lets the page's running handler return before the page
    // goes.
    const std::function<void()> close = [page] {
        if (*page)
            (*page)->deleteLater();
    };
    *page = new ReplenishmentPage(m_store, m_prompts, std::move(change), close);
    QWidget* opened = page->data();
    co_await openPage(opened);
}

} // namespace norvan
