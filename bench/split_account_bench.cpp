// Splitting the whole of 10 of the 20 lines of an account (half of them drawing on stock buckets)
// into a new account, committed: the lines divided, the new account, its split row, the audit and
// the stock check; beside it the floor of one bare commit.
#include "bare_commit.h"
#include "data/sale/split_operations.h"
#include "data/settings/tpv_operations.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "support/seeds.h"
#include "support/store_fixture.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int kSplits = 200;
constexpr int kRepetitions = 5;

void BM_SplitAccount(benchmark::State& state) {
    using namespace norvan;
    QTemporaryDir dir;
    auto store = PosStore::open(dir.filePath(QStringLiteral("pos.sqlite")));
    auto& db = internal(*store).database();
    test::addEmployee(db, QStringLiteral("m1"), StaffRole::manager);
    test::seed(db, test::ProductSeed{.id = QStringLiteral("p")});
    test::seed(db, test::ProductSeed{.id = QStringLiteral("stocked")});
    test::addBucket(db, QStringLiteral("stocked"), 100'000'000, 100'000'000);
    test::seed(db, test::ShiftSeed{.employeeId = QStringLiteral("m1")});
    test::signIn(*store, QStringLiteral("m1"));
    TpvOperations(*store).loadTpvConfig();

    SplitOperations splits(*store);
    int n = 0;
    for (auto _ : state) {
        // A fresh account each time, so that every split is the same work.
        state.PauseTiming();
        const QString orderId = QStringLiteral("A%1").arg(++n);
        test::seed(db, test::OrderSeed{.id = orderId, .employeeId = QStringLiteral("m1")});
        UnitSelection selection;
        for (int i = 0; i < 20; ++i) {
            const QString lineId = orderId + QStringLiteral("-l%1").arg(i);
            test::seed(db,
                       test::LineSeed{.id = lineId,
                                      .orderId = orderId,
                                      .productId = i % 2 ? QStringLiteral("stocked") : QStringLiteral("p"),
                                      .quantity = 3,
                                      .unitCents = 1250,
                                      .discount = 300});
            if (i < 10)
                selection.append({lineId, 3});
        }
        state.ResumeTiming();
        splits.splitUnits(orderId, selection, QStringLiteral("split-%1").arg(n));
    }
}
BENCHMARK(BM_SplitAccount)
    ->Iterations(kSplits)
    ->Repetitions(kRepetitions)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

[[maybe_unused]] const bool bareCommits = norvan::bench::registerBareCommits(kSplits, kRepetitions);

} // namespace
