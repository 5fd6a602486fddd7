#include "presentation/documents/document_history_view.h"

#include "presentation/documents/document_detail_page.h"
#include "presentation/main/signed_in_state.h"
#include "support/eventually.h"
#include "support/gate.h"

#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

using namespace norvan;
using namespace norvan::test;

namespace {

class DocumentHistoryViewTest : public SignedInState {
protected:
    void receipts(int count, int first = 0) {
        for (int i = first; i < first + count; ++i) {
            const QString id = QStringLiteral("r%1").arg(i);
            seed(db(), OrderSeed{.id = QStringLiteral("o") + id,
                                 .employeeId = owner.id,
                                 .status = QStringLiteral("closed")});
            seed(db(), ReceiptSeed{.id = id,
                                   .orderId = QStringLiteral("o") + id,
                                   .number = QStringLiteral("T-%1").arg(i),
                                   .createdAt = QDateTime(QDate(2026, 3, 11), QTime(8, 0), Qt::UTC)
                                                    .addSecs(60 * i)
                                                    .toString(Qt::ISODateWithMs)});
        }
    }
    void settle() {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
};

TEST_F(DocumentHistoryViewTest, BackFromTheDocumentPageKeepsTheRowsAndTheOffset) {
    receipts(95);
    DocumentHistoryView view(*state, HistoryPeriod::todo, QStringLiteral("all"), std::nullopt);
    view.resize(1024, 768);
    view.show();
    settle();
    ASSERT_EQ(view.model().rows().size(), 40);
    view.model().loadMore();
    view.model().loadMore();
    settle();
    ASSERT_EQ(view.model().rows().size(), 95);
    QScrollBar* bar = view.list()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 3000);
    bar->setValue(3000);
    settle();

    view.reloadKeepingPlace();
    settle();
    EXPECT_EQ(view.model().rows().size(), 95);
    EXPECT_EQ(bar->value(), 3000);

    // Fewer rows now (the search typed a moment ago): the list ends higher and shows its end. Part
    // of a number, so that it holds in eleven of them (a whole number finds its document alone).
    view.model().setSearch(QStringLiteral("-1"));
    view.reloadKeepingPlace();
    settle();
    EXPECT_EQ(view.model().rows().size(), 11);
    EXPECT_EQ(bar->value(), bar->maximum());
}

// The document's page holds the list's «changed» callback while it is open; coming back reads the
// list again only when something changed there (this path once freed the callback's flag twice).
TEST_F(DocumentHistoryViewTest, ADocumentOpenedFromTheListReloadsItOnTheWayBackOnlyWhenItChanged) {
    receipts(3);
    DocumentHistoryView view(*state, HistoryPeriod::todo, QStringLiteral("all"), std::nullopt);
    view.resize(1024, 768);
    view.show();
    settle();
    ASSERT_EQ(view.model().rows().size(), 3);
    Gate back;
    QPointer<DocumentDetailPage> opened;
    state->wiring().pageOpener = [&opened, &back](QWidget* page) -> QCoro::Task<void> {
        opened = qobject_cast<DocumentDetailPage*>(page);
        co_await qCoro(&back, &Gate::opened);
        delete page;
    };

    for (const bool changed : {false, true}) {
        view.open(view.model().rows().first());
        ASSERT_EVENTUALLY(!opened.isNull());
        // Another terminal's receipt arrives meanwhile: only a reload shows it.
        receipts(1, changed ? 11 : 10);
        if (changed)
            opened->changed();
        back.open();
        ASSERT_EVENTUALLY(opened.isNull());
        settle();
        EXPECT_EQ(view.model().rows().size(), changed ? 5 : 3) << changed;
    }
}

} // namespace
