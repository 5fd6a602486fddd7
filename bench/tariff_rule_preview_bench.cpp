// The preview the tariff rule dialog runs on the event loop when it opens and after each pause in
// typing: what a new rule for "terraza" would do to a catalogue of 2,000 products, a third of them
// with formats and some keeping their own price. Its yardstick is BM_ProductsRead, the catalogue read
// it starts from: the preview should stay within three times that.
#include "data/catalogue/catalogue_operations.h"
#include "data/catalogue/tariff_rule_operations.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "support/store_fixture.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace norvan;

constexpr int kPreviewProducts = 2000;

void fillPricedCatalogue(SQLite::Database& db) {
    sql::Transaction transaction(db, sql::Transaction::Kind::Immediate);
    db.exec("INSERT INTO families(id, name, destination) VALUES ('f', 'Carta', 'barra')");
    for (int i = 0; i < kPreviewProducts; ++i) {
        const qint64 barra = 150 + i % 400;
        Json prices = {{"barra", barra}, {"salon", barra + 30}, {"terraza", barra + 50}};
        Json details = {{"allergens", {"Gluten"}}, {"course", 1}};
        if (i % 3 == 0) {
            details["formats"] =
                Json::array({{{"id", "media"},
                              {"name", "Media"},
                              {"prices", {{"barra", barra / 2}, {"terraza", barra / 2 + 30}}}},
                             {{"id", "entera"}, {"name", "Entera"}, {"prices", {{"barra", barra * 2}}}}});
        }
        if (i % 10 == 0)
            details["ownPrices"] = Json::array({"terraza"});
        sql::exec(
            db,
            "INSERT INTO products(id, name, family, destination, vat, prices, active, details, position) "
            "VALUES (?, ?, 'f', 'barra', 10, ?, 1, ?, ?)",
            QStringLiteral("p%1").arg(i), QStringLiteral("Artículo %1").arg(i), compactJson(prices),
            compactJson(details), qint64(i));
    }
    transaction.commit();
}

struct PricedCatalogue {
    QTemporaryDir dir;
    std::unique_ptr<PosStore> store;

    PricedCatalogue() : store(PosStore::open(dir.filePath(QStringLiteral("pos.sqlite")))) {
        SQLite::Database& db = internal(*store).database();
        fillPricedCatalogue(db);
        test::addEmployee(db, QStringLiteral("o1"), StaffRole::owner);
        test::signIn(*store, QStringLiteral("o1"));
        // "salon" already follows a rule, so the preview weighs the rules it keeps as well.
        TariffRuleOperations(*store).saveTariffRule(QStringLiteral("salon"),
                                                    TariffRule{QStringLiteral("barra"), 0, 1000, true},
                                                    QStringLiteral("bench-salon"));
    }
};

PricedCatalogue& pricedCatalogue() {
    static PricedCatalogue instance;
    return instance;
}

void BM_ProductsRead(benchmark::State& state) {
    CatalogueOperations catalogue(*pricedCatalogue().store);
    for (auto _ : state)
        benchmark::DoNotOptimize(catalogue.products());
}
BENCHMARK(BM_ProductsRead)->Unit(benchmark::kMillisecond);

void BM_TariffRulePreview(benchmark::State& state) {
    TariffRuleOperations rules(*pricedCatalogue().store);
    const TariffRule rule{QStringLiteral("barra"), 20, std::nullopt, true};
    for (auto _ : state)
        benchmark::DoNotOptimize(rules.tariffRulePreview(QStringLiteral("terraza"), rule));
}
BENCHMARK(BM_TariffRulePreview)->Unit(benchmark::kMillisecond);

} // namespace
