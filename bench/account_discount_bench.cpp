// A 10 % discount on a whole 20-line account as the waiter feels it: twenty line writes, the
// service event, the audit row and the journal entry, committed; beside it the floor of one bare
// commit.
#include "bare_commit.h"
#include "data/sale/line_attribute_operations.h"
#include "data/settings/tpv_operations.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "seeded_account.h"
#include "support/seeds.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int kDiscounts = 300;
constexpr int kRepetitions = 5;

void BM_AccountDiscount(benchmark::State& state) {
    using namespace norvan;
    QTemporaryDir dir;
    auto store = bench::seededAccount(dir.filePath(QStringLiteral("pos.sqlite")),
                                      [](int) { return test::LineSeed{.quantity = 2, .unitCents = 1250}; });
    auto& db = internal(*store).database();

    LineAttributeOperations attributes(*store);
    int n = 0;
    for (auto _ : state) {
        attributes.reducePrice({.orderId = QStringLiteral("A"),
                                .reason = QStringLiteral("Cliente habitual"),
                                .operationId = QStringLiteral("discount-%1").arg(n++),
                                .percent = 10});
        // The account goes back to full price, so every discount is the same work.
        state.PauseTiming();
        db.exec("UPDATE lines SET discount = 0, details = '{}' WHERE orderId = 'A'");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AccountDiscount)
    ->Iterations(kDiscounts)
    ->Repetitions(kRepetitions)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

[[maybe_unused]] const bool bareCommits = norvan::bench::registerBareCommits(kDiscounts, kRepetitions);

} // namespace
