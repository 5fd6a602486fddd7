// Taking back two units the kitchen and the bar already have, as the waiter feels it: the split of
// the line, a notice to each of its two destinations, the service event and the journal entry,
// committed, on a 20-line account; beside it the floor of one bare commit.
#include "bare_commit.h"
#include "data/sale/line_operations.h"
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

constexpr int kVoids = 300;
constexpr int kRepetitions = 5;

void BM_VoidSentUnits(benchmark::State& state) {
    using namespace norvan;
    QTemporaryDir dir;
    auto store = bench::seededAccount(dir.filePath(QStringLiteral("pos.sqlite")), [](int i) {
        return test::LineSeed{.quantity = 100'000,
                              .sent = 100'000,
                              .destination = i % 2 ? QStringLiteral("barra") : QStringLiteral("cocina"),
                              .details = QStringLiteral(R"({"destinations":["cocina","barra"]})")};
    });
    auto& db = internal(*store).database();

    LineOperations lines(*store);
    int n = 0;
    for (auto _ : state) {
        lines.voidLine({.orderId = QStringLiteral("A"),
                        .lineId = QStringLiteral("l%1").arg(n % 20),
                        .reason = QStringLiteral("Error de comanda"),
                        .scope = RemovalScope::sent,
                        .units = 2,
                        .operationId = QStringLiteral("void-%1").arg(n)});
        ++n;
        // The voided copies go again, so the account keeps its 20 lines from void to void.
        state.PauseTiming();
        db.exec("DELETE FROM lines WHERE orderId = 'A' AND voided = 1");
        state.ResumeTiming();
    }
    state.counters["printJobs"] =
        static_cast<double>(sql::integer(db, "SELECT COUNT(*) FROM printJobs").value_or(0));
}
BENCHMARK(BM_VoidSentUnits)
    ->Iterations(kVoids)
    ->Repetitions(kRepetitions)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

[[maybe_unused]] const bool bareCommits = norvan::bench::registerBareCommits(kVoids, kRepetitions);

} // namespace
