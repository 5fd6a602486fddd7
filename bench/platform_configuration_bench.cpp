#include "data/platform/platform_operations_internal.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "domain/canonical_json.h"
#include "domain/employee.h"
#include "sale_catalogue.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace norvan;

// The sale-availability catalogue, with a floor of sixty tables and a signed-in waiter.
struct ConfiguredTerminal {
    QTemporaryDir dir;
    std::unique_ptr<PosStore> store;

    ConfiguredTerminal() : store(PosStore::open(dir.filePath(QStringLiteral("pos.sqlite")))) {
        SQLite::Database& db = internal(*store).database();
        bench::fillCatalogue(db);
        sql::exec(db, "INSERT INTO employees(id, name, role, salt, pinHash, active, failed, lockedUntil) "
                      "VALUES ('w1', 'Ana', 'waiter', '', '', 1, 0, 0)");
        sql::exec(db, "INSERT INTO employees(id, name, role, salt, pinHash, active, failed, lockedUntil) "
                      "VALUES ('o1', 'Dueña', 'owner', '', '', 1, 0, 0)");
        sql::exec(db, "INSERT INTO rooms(id, name, tariff) VALUES ('sala', 'Sala', 'salon')");
        for (int i = 0; i < 60; ++i)
            sql::exec(
                db, "INSERT INTO diningTables(id, roomId, name, x, y, seats) VALUES (?, 'sala', ?, ?, ?, 4)",
                QStringLiteral("t%1").arg(i), QStringLiteral("Mesa %1").arg(i), (i % 10) / 10.0,
                (i / 10) / 6.0);
        store->setActor(Employee::fromRow(*sql::row(db, "SELECT * FROM employees WHERE id = 'w1'")));
    }
};

ConfiguredTerminal& terminal() {
    static ConfiguredTerminal instance;
    return instance;
}

// The reference of the same run.
void BM_SaleAvailabilityAllDetailsChanged(benchmark::State& state) {
    bench::readAfterEveryDetailsChanged(state, *terminal().store);
}
BENCHMARK(BM_SaleAvailabilityAllDetailsChanged)->Unit(benchmark::kMillisecond);

// The snapshot and its hash, as the link takes them every 30 seconds and twice per remote
// command: within 2.5 times the reference above.
void BM_PlatformConfigurationHash(benchmark::State& state) {
    PosStore& store = *terminal().store;
    for (auto _ : state) {
        const QString hash = internal(store).transaction([&](SQLite::Database& db) {
            return platformDigest(PlatformOperationsInternal(store).platformConfiguration(db));
        });
        benchmark::DoNotOptimize(hash);
    }
    state.SetItemsProcessed(state.iterations() * (bench::kBaseProducts + bench::kSaleProducts));
}
BENCHMARK(BM_PlatformConfigurationHash)->Unit(benchmark::kMillisecond);

} // namespace
