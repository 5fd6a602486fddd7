#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "domain/ids.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// The main screen reloads the open accounts after every action: 60 tables of 20 lines each.
void BM_OpenOrders(benchmark::State& state) {
    QTemporaryDir dir;
    auto store = norvan::PosStore::open(dir.filePath(QStringLiteral("pos.sqlite")));
    auto& db = internal(*store).database();
    db.exec("INSERT INTO employees(id, name, role, salt, pinHash, active, failed, lockedUntil) "
            "VALUES ('w', 'Ana', 'waiter', '', '', 1, 0, 0)");
    db.exec("INSERT INTO families(id, name, destination) VALUES ('f', 'Bebidas', 'barra')");
    db.exec("INSERT INTO products(id, name, family, destination, vat, prices, active) "
            "VALUES ('p', 'Caña', 'f', 'barra', 10, '{}', 1)");
    db.exec("BEGIN");
    for (int order = 0; order < 60; ++order) {
        const QString id = norvan::newId();
        norvan::sql::exec(db,
                          "INSERT INTO orders(id, label, tariff, employeeId, status, createdAt) "
                          "VALUES (?, 'Mesa', 'salon', 'w', 'open', '2026-01-01T10:00:00.000Z')",
                          id);
        for (int line = 0; line < 20; ++line)
            norvan::sql::exec(
                db,
                "INSERT INTO lines(id, orderId, productId, name, quantity, sent, unitCents, vat, "
                "destination, note, voided) VALUES (?, ?, 'p', 'Caña', 2, 0, 250, 10, 'barra', '', 0)",
                norvan::newId(), id);
    }
    db.exec("COMMIT");
    for (auto _ : state) {
        auto accounts = store->openOrders();
        benchmark::DoNotOptimize(accounts);
    }
}
BENCHMARK(BM_OpenOrders)->Unit(benchmark::kMillisecond);

} // namespace
