/*
 * Opens the history and single-document pages over the main screen and builds the history widget
 * that another screen can embed. Each opener first checks that the session allows it, creates a
 * page holding a closer that deletes it, and then awaits openPage.
 */
#include "presentation/documents/document_pages.h"

#include "presentation/documents/document_detail_page.h"
#include "presentation/documents/document_history_view.h"
#include "presentation/main/pos_app_state.h"

#include <QPointer>
#include <memory>

namespace norvan {

namespace {

// A page that closes itself: the opener waits for it to go.
std::function<void()> documentPageCloser(std::shared_ptr<QPointer<QWidget>> page) {
    // The closer is made before the page exists, so both share a holder that is filled afterwards.
    // Its QPointer turns null once the page is destroyed, and a later call does nothing.
    return [page] {
        if (*page)
            (*page)->deleteLater();
    };
}

} // namespace

QWidget* receiptList(PosAppState& state, QWidget* parent) {
    return new DocumentHistoryView(state, HistoryPeriod::jornada, QStringLiteral("all"), std::nullopt,
                                   parent);
}

QCoro::Task<void> openHistory(PosAppState& state, HistoryPeriod period, QString type,
                              std::optional<QString> hint) {
    if (state.busy() || state.exiting() || !state.signedIn())
        co_return;
    auto page = std::make_shared<QPointer<QWidget>>();
    *page =
        new DocumentHistoryPage(state, period, std::move(type), std::move(hint), documentPageCloser(page));
    QWidget* opened = page->data();
    co_await state.openPage(opened);
}

QCoro::Task<void> openDocument(PosAppState& state, QString id, std::function<void()> changed) {
    // Unlike openHistory, a busy state does not stop this one.
    if (state.exiting() || !state.signedIn())
        co_return;
    auto page = std::make_shared<QPointer<QWidget>>();
    *page = new DocumentDetailPage(state, id, std::move(changed), documentPageCloser(page));
    QWidget* opened = page->data();
    co_await state.openPage(opened);
}

} // namespace norvan
