#include "domain/pda_order_revision.h"
#include "open_floor.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Every account a handheld loads carries its revision: the floor of the main screen's reload, with
// a note and the details a line usually has. The revisions must cost at most a fifth of the load.
std::unique_ptr<norvan::PosStore> floorWithDetails(const QTemporaryDir& dir) {
    return norvan::bench::openFloor(
        dir.filePath(QStringLiteral("pos.sqlite")), QStringLiteral("sin hielo"),
        QStringLiteral(R"({"productId":"p","options":[{"id":"o1","name":"Limón"}],)"
                       R"("discount":0,"invitation":0,"round":1})"));
}

void BM_OpenOrdersOfTheFloor(benchmark::State& state) {
    QTemporaryDir dir;
    const auto store = floorWithDetails(dir);
    for (auto _ : state) {
        auto accounts = store->openOrders();
        benchmark::DoNotOptimize(accounts);
    }
}
BENCHMARK(BM_OpenOrdersOfTheFloor)->Unit(benchmark::kMillisecond);

void BM_PdaRevisionsOfTheFloor(benchmark::State& state) {
    QTemporaryDir dir;
    const auto store = floorWithDetails(dir);
    const QList<norvan::TabOrder> accounts = store->openOrders();
    for (auto _ : state) {
        for (const norvan::TabOrder& account : accounts) {
            auto revision = norvan::pdaOrderRevision(account);
            benchmark::DoNotOptimize(revision);
        }
    }
}
BENCHMARK(BM_PdaRevisionsOfTheFloor)->Unit(benchmark::kMillisecond);

} // namespace
