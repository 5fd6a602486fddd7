/*
 * Fills a store with one closed order and its receipt, blocks the single thread of Qt's global
 * pool, and then runs two worker reads to their end through awaitTask. Both reads share one stop
 * flag that stays false throughout, so a queue behind the blocked thread is the only delay the
 * test sets up.
 */
#include "data/documents/document_history.h"
#include "data/reports/reporting.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "support/await_task.h"
#include "support/held_work.h"
#include "support/seeds.h"
#include "support/store_test.h"

#include <gtest/gtest.h>

using namespace norvan;
using namespace norvan::test;

namespace {

class DatabaseWorkersTest : public StoreTest {};

} // namespace

// Qt's global pool has one thread, and something holds it (its painting waits there for image
// work): the report and Tickets' totals are read all the same.
TEST_F(DatabaseWorkersTest, ReadsOnWorkersGoOnWhileQtsGlobalPoolIsTaken) {
    seed(db(),
         OrderSeed{.id = QStringLiteral("o1"), .employeeId = kManager, .status = QStringLiteral("closed")});
    seed(db(), ReceiptSeed{.id = QStringLiteral("r1"),
                           .orderId = QStringLiteral("o1"),
                           .number = QStringLiteral("T-1"),
                           .total = 1000,
                           .snapshot = QStringLiteral("{}"),
                           .createdAt = store->now()});
    GlobalPoolOfOne global;
    HeldWork painting;
    global.pool.start([&painting] { painting.hold(); });
    const auto stop = std::make_shared<std::atomic_bool>(false);
    const DocumentTotals totals = awaitTask(DocumentHistory(*store).documentTotalsOnWorker({}, stop));
    const QDate today = clock.date();
    const Json report = awaitTask(Reporting(*store).serviceReportOnWorker(today, today, stop));
    // Asked before release(), so the answer covers the time in which both reads had to finish with
    // the thread still taken.
    const bool waited = painting.rescued();
    painting.release();
    EXPECT_FALSE(waited);
    EXPECT_EQ(totals.total, 1000);
    // The range is the fixture clock's own day, so this literal has to change with that clock.
    EXPECT_EQ(report.at("from"), "2026-05-15");
}
