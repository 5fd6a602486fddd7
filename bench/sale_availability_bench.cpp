#include "data/catalogue/stock_recipes.h"
#include "data/catalogue/stock_recipes_internal.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "domain/employee.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace norvan;

constexpr int kBaseProducts = 200;
constexpr int kSaleProducts = 2000;

// A catalogue as a busy bar keeps it: base products with their stock buckets, and 2,000 sale
// products whose recipes take two or three of them; every fourth has three formats, one of
// them with a recipe of its own.
void fillCatalogue(SQLite::Database& db) {
    sql::Transaction transaction(db, sql::Transaction::Kind::Immediate);
    db.exec("INSERT INTO families(id, name, destination) VALUES ('f', 'Carta', 'barra')");
    for (int i = 0; i < kBaseProducts; ++i) {
        const QString id = QStringLiteral("base-%1").arg(i);
        sql::exec(db,
                  "INSERT INTO products(id, name, family, destination, vat, prices, active, details) "
                  "VALUES (?, ?, 'f', 'barra', 10, '{\"barra\":100,\"salon\":100,\"terraza\":100}', 1, '{}')",
                  id, QStringLiteral("Base %1").arg(i));
        sql::exec(db,
                  "INSERT INTO stockBuckets(productId, availableMilli, capacityMilli, revision, ready) "
                  "VALUES (?, ?, 100000000, 1, ?)",
                  id, qint64(50000 + i * 997), i % 37 == 0 ? 0 : 1);
    }
    for (int i = 0; i < kSaleProducts; ++i) {
        Json recipe = Json::array();
        for (int k = 0; k < 2 + i % 2; ++k)
            recipe.push_back({{"product", "base-" + std::to_string((i * 7 + k * 13) % kBaseProducts)},
                              {"milli", 150 + (i + k) % 900}});
        Json details = {{"allergens", {"Gluten", "Leche"}}, {"course", 1}, {"stockRecipe", recipe}};
        if (i % 4 == 0) {
            details["formats"] = Json::array(
                {{{"id", "small"}, {"name", "Media"}, {"prices", {{"barra", 250}}}},
                 {{"id", "large"},
                  {"name", "Entera"},
                  {"prices", {{"barra", 450}}},
                  {"stockRecipe",
                   {{{"product", "base-" + std::to_string(i % kBaseProducts)}, {"milli", 2000}}}}},
                 {{"id", "plain"},
                  {"name", "Sin receta"},
                  {"prices", {{"barra", 300}}},
                  {"stockRecipe", Json::array()}}});
        }
        sql::exec(
            db,
            "INSERT INTO products(id, name, family, destination, vat, prices, active, details, soldOut) "
            "VALUES (?, ?, 'f', 'barra', 10, '{\"barra\":350,\"salon\":380,\"terraza\":400}', 1, ?, ?)",
            QStringLiteral("sale-%1").arg(i), QStringLiteral("Artículo %1").arg(i), compactJson(details),
            i % 50 == 0 ? 1 : 0);
    }
    transaction.commit();
}

struct Catalogue {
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
    state.SetItemsProcessed(state.iterations() * (kBaseProducts + kSaleProducts));
}
BENCHMARK(BM_SaleAvailability)->Unit(benchmark::kMillisecond);

// The same read through a running transaction (the handheld server and the catalogue import).
void BM_SaleAvailabilityInTransaction(benchmark::State& state) {
    PosStore& store = *catalogue().store;
    for (auto _ : state) {
        internal(store).transaction([&](SQLite::Database& db) {
            AvailabilityMap availability = StockRecipesInternal(store).saleAvailability(db);
            benchmark::DoNotOptimize(availability);
        });
    }
}
BENCHMARK(BM_SaleAvailabilityInTransaction)->Unit(benchmark::kMillisecond);

// The first read after the start, or after every product changed: each details text is read anew.
void BM_SaleAvailabilityAllDetailsChanged(benchmark::State& state) {
    PosStore& store = *catalogue().store;
    qint64 revision = 0;
    for (auto _ : state) {
        state.PauseTiming();
        sql::exec(internal(store).database(),
                  "UPDATE products SET details = json_set(details, '$.revision', ?)", ++revision);
        state.ResumeTiming();
        AvailabilityMap availability = StockRecipes(store).saleAvailability();
        benchmark::DoNotOptimize(availability);
    }
}
BENCHMARK(BM_SaleAvailabilityAllDetailsChanged)->Unit(benchmark::kMillisecond);

// A reload after one product was edited.
void BM_SaleAvailabilityOneProductChanged(benchmark::State& state) {
    PosStore& store = *catalogue().store;
    qint64 revision = 0;
    for (auto _ : state) {
        state.PauseTiming();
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
