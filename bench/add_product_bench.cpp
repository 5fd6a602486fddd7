// One tap on a product button, as the waiter feels it: the add through the whole write path,
// committed, on an account that already has 50 lines; beside it the floor of one bare commit.
#include "bare_commit.h"
#include "data/catalogue/catalogue_operations.h"
#include "data/settings/tpv_operations.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int kTaps = 500;
constexpr int kRepetitions = 5;

void BM_AddConfiguredProduct(benchmark::State& state) {
    QTemporaryDir dir;
    auto store = norvan::PosStore::open(dir.filePath(QStringLiteral("pos.sqlite")));
    auto& db = internal(*store).database();
    db.exec("INSERT INTO employees(id, name, role, salt, pinHash, active, failed, lockedUntil) "
            "VALUES ('o1', 'Ana', 'owner', '', '', 1, 0, 0)");
    db.exec("INSERT INTO families(id, name, destination) VALUES ('f', 'Bebidas', 'barra')");
    db.exec("INSERT INTO catalogueConfigs(id, kind, name, data, active) VALUES ('g1', 'modifier', 'Hielo', "
            "'{\"min\": 0, \"max\": 1, \"options\": [{\"id\": \"con\", \"name\": \"Con hielo\"}]}', 1)");
    for (int i = 0; i < 50; ++i)
        norvan::sql::exec(db,
                          "INSERT INTO products(id, name, family, destination, vat, prices, active, details) "
                          "VALUES (?, ?, 'f', 'barra', 10, '{\"barra\": 250, \"salon\": 280}', 1, "
                          "'{\"groups\": [\"g1\"], \"allergens\": [\"Sulfitos\"]}')",
                          QStringLiteral("p%1").arg(i), QStringLiteral("Producto %1").arg(i));
    db.exec("INSERT INTO orders(id, label, tariff, employeeId, status, createdAt) "
            "VALUES ('A', 'Barra', 'barra', 'o1', 'open', '2026-01-01T10:00:00.000Z')");
    store->loadPermissionRules();
    store->setActor(
        norvan::Employee::fromRow(*norvan::sql::row(db, "SELECT * FROM employees WHERE id = 'o1'")));
    norvan::TpvOperations(*store).loadTpvConfig();

    norvan::CatalogueOperations catalogue(*store);
    for (int i = 0; i < 50; ++i)
        catalogue.addConfiguredProduct(QStringLiteral("A"), QStringLiteral("p%1").arg(i));

    // Equal taps grow one line, so the account keeps its size from tap to tap.
    norvan::ProductChoices choices;
    choices.selections = norvan::Json::parse(R"({"g1": ["con"]})");
    for (auto _ : state)
        catalogue.addConfiguredProduct(QStringLiteral("A"), QStringLiteral("p7"), choices);
    state.counters["lines"] = static_cast<double>(
        norvan::sql::integer(db, "SELECT COUNT(*) FROM lines WHERE orderId = 'A'").value_or(0));
}
BENCHMARK(BM_AddConfiguredProduct)
    ->Iterations(kTaps)
    ->Repetitions(kRepetitions)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

[[maybe_unused]] const bool bareCommits = norvan::bench::registerBareCommits(kTaps, kRepetitions);

} // namespace
