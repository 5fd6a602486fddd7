#pragma once

#include "data/catalogue/stock_recipes.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "data/store/transaction.h"
#include "domain/json.h"

#include <SQLiteCpp/Database.h>
#include <benchmark/benchmark.h>

namespace norvan::bench {

inline constexpr int kBaseProducts = 200;
inline constexpr int kSaleProducts = 2000;

// A catalogue as a busy bar keeps it: base products with their stock buckets, and 2,000 sale
// products whose recipes take two or three of them; every fourth has three formats, one of
// them with a recipe of its own.
inline void fillCatalogue(SQLite::Database& db) {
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

// The sale screen's read after every product changed, each details text parsed anew: the
// reference that other reads of the whole catalogue are held against in the same run.
inline void readAfterEveryDetailsChanged(benchmark::State& state, PosStore& store) {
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

} // namespace norvan::bench
