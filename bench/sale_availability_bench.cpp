/*
 * Times the read that tells which products can be sold, over one catalogue of 2,200 products: on
 * its own, inside a transaction, after edits to the details texts, and turned into JSON. One
 * store, built at first use, serves all the benchmarks here, so a row that one of them edits stays
 * edited for those that run later. The edits are made through SQL with the timer paused, which
 * leaves the read that follows as the measured part.
 */
#include "data/catalogue/stock_recipes.h"
#include "data/catalogue/stock_recipes_internal.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "domain/employee.h"
#include "sale_catalogue.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace norvan;
using bench::fillCatalogue;
using bench::kBaseProducts;
using bench::kSaleProducts;

struct Catalogue {
    // Declared before the store, so the folder exists when the store opens its file and is removed
    // after the store is destroyed.
    QTemporaryDir dir;
    std::unique_ptr<PosStore> store;

    Catalogue() : store(PosStore::open(dir.filePath(QStringLiteral("pos.sqlite")))) {
        fillCatalogue(internal(*store).database());
        sql::exec(internal(*store).database(),
                  "INSERT INTO employees(id, name, role, salt, pinHash, active, failed, lockedUntil) "
                  "VALUES ('w1', 'Ana', 'waiter', '', '', 1, 0, 0)");
        store->setActor(Employee::fromRow(
            *sql::row(internal(*store).database(), "SELECT * FROM employees WHERE id = 'w1'")));
    }
};

Catalogue& catalogue() {
    // Built at the first call and not at program start. Each benchmark calls this ahead of its
    // loop, so the seeding is never timed.
    static Catalogue instance;
    return instance;
}

// The main screen's read at every reload: a guarded read of the whole catalogue.
void BM_SaleAvailability(benchmark::State& state) {
    PosStore& store = *catalogue().store;
    for (auto _ : state) {
        AvailabilityMap availability = StockRecipes(store).saleAvailability();
        benchmark::DoNotOptimize(availability);
    }
    // 200 base and 2,000 sale products make 2,200 items an iteration, so the rate reads as
    // products per second.
    state.SetItemsProcessed(state.iterations() * (kBaseProducts + kSaleProducts));
}
BENCHMARK(BM_SaleAvailability)->Unit(benchmark::kMillisecond);

// The same read through a running transaction (the handheld server and the catalogue import).
void BM_SaleAvailabilityInTransaction(benchmark::State& state) {
    PosStore& store = *catalogue().store;
    for (auto _ : state) {
        // The transaction is inside the timed loop, so its begin and end count along with the
        // read.
        internal(store).transaction([&](SQLite::Database& db) {
            AvailabilityMap availability = StockRecipesInternal(store).saleAvailability(db);
            benchmark::DoNotOptimize(availability);
        });
    }
}
BENCHMARK(BM_SaleAvailabilityInTransaction)->Unit(benchmark::kMillisecond);

// The first read after the start, or after every product changed: each details text is read anew.
void BM_SaleAvailabilityAllDetailsChanged(benchmark::State& state) {
    bench::readAfterEveryDetailsChanged(state, *catalogue().store);
}
BENCHMARK(BM_SaleAvailabilityAllDetailsChanged)->Unit(benchmark::kMillisecond);

// A reload after one product was edited.
void BM_SaleAvailabilityOneProductChanged(benchmark::State& state) {
    PosStore& store = *catalogue().store;
    qint64 revision = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The rising number gives sale-7 a details text different from the iteration before; the
        // other rows keep theirs.
        sql::exec(internal(store).database(),
                  "UPDATE products SET details = json_set(details, '$.edit', ?) WHERE id = 'sale-7'",
                  ++revision);
        state.ResumeTiming();
        AvailabilityMap availability = StockRecipes(store).saleAvailability();
        benchmark::DoNotOptimize(availability);
    }
}
BENCHMARK(BM_SaleAvailabilityOneProductChanged)->Unit(benchmark::kMillisecond);

// Every entry in the form the handhelds receive.
void BM_SaleAvailabilityToJson(benchmark::State& state) {
    PosStore& store = *catalogue().store;
    // Read once ahead of the loop, so the figures hold the conversion and the filling of the
    // vector alone.
    const AvailabilityMap availability = StockRecipes(store).saleAvailability();
    for (auto _ : state) {
        std::vector<Json> entries;
        entries.reserve(static_cast<std::size_t>(availability.size()));
        for (const ProductAvailability& entry : availability)
            entries.push_back(entry.toJson());
        benchmark::DoNotOptimize(entries);
    }
}
BENCHMARK(BM_SaleAvailabilityToJson)->Unit(benchmark::kMillisecond);

} // namespace
