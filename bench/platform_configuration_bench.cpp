/*
 * Times the configuration snapshot with its hash, and the reads of the shopping list, on temporary
 * databases that are built once and then kept for the whole process. One fixture holds a catalogue
 * and a floor plan, and is shared by the availability reference and the first hash benchmark so
 * that both work on the same store. The other holds a shopping history, one store per length in
 * days, shared by the list reads and the second hash benchmark. Each benchmark asks for its
 * fixture before its loop starts, so filling a database is not part of the time per iteration.
 */
#include "data/catalogue/replenishment_operations.h"
#include "data/platform/platform_operations_internal.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "domain/canonical_json.h"
#include "domain/employee.h"
#include "domain/instant.h"
#include "sale_catalogue.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>

namespace {

using namespace norvan;

// The sale-availability catalogue, with a floor of sixty tables and a signed-in waiter.
struct ConfiguredTerminal {
    // Declared before the store because the store's path comes from it, and because members are
    // destroyed in reverse order: the database closes before its directory is removed.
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
        // Ten tables to a row and six rows, as fractions of the room: table 37 gets x = 7 / 10.0 =
        // 0.7 and, as i / 10 is an integer division, y = 3 / 6.0 = 0.5.
        for (int i = 0; i < 60; ++i)
            sql::exec(
                db, "INSERT INTO diningTables(id, roomId, name, x, y, seats) VALUES (?, 'sala', ?, ?, ?, 4)",
                QStringLiteral("t%1").arg(i), QStringLiteral("Mesa %1").arg(i), (i % 10) / 10.0,
                (i / 10) / 6.0);
        // The row is dereferenced without a check, so this has to come after the insert of w1.
        store->setActor(Employee::fromRow(*sql::row(db, "SELECT * FROM employees WHERE id = 'w1'")));
    }
};

ConfiguredTerminal& terminal() {
    // Built on the first call and reused after it, so whatever one benchmark writes to this store
    // is there for the next.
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
        // The snapshot is read and hashed inside one transaction, so the measure includes opening
        // and ending it.
        const QString hash = internal(store).transaction([&](SQLite::Database& db) {
            return platformDigest(PlatformOperationsInternal(store).platformConfiguration(db));
        });
        benchmark::DoNotOptimize(hash);
    }
    // Reports a rate in products per second: every iteration counts the whole catalogue once.
    state.SetItemsProcessed(state.iterations() * (bench::kBaseProducts + bench::kSaleProducts));
}
BENCHMARK(BM_PlatformConfigurationHash)->Unit(benchmark::kMillisecond);

// A month or a year of a bar's shopping list (20 entries ticked a day, as the list leaves them
// before the pruning takes those past the kept days) and 30 entries pending.
struct ShoppingHistory {
    QTemporaryDir dir;
    std::unique_ptr<PosStore> store;

    explicit ShoppingHistory(int days) : store(PosStore::open(dir.filePath(QStringLiteral("pos.sqlite")))) {
        SQLite::Database& db = internal(*store).database();
        sql::exec(db, "INSERT INTO employees(id, name, role, salt, pinHash, active, failed, lockedUntil) "
                      "VALUES ('o1', 'Dueña', 'owner', '', '', 1, 0, 0)");
        store->setActor(Employee::fromRow(*sql::row(db, "SELECT * FROM employees WHERE id = 'o1'")));
        // One transaction for the whole history: a year is 365 * 20 = 7300 rows, and a commit for
        // each would make the set-up very slow.
        sql::Transaction transaction(db, sql::Transaction::Kind::Immediate);
        const QDateTime end(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);
        for (int n = 0; n < days * 20; ++n) {
            // Entries are 86400 / 20 = 4320 seconds apart, oldest first. With 30 days, n = 0 falls
            // 600 * 4320 seconds, exactly 30 days, before the end, and n = 599 falls 72 minutes
            // before it. The fixed end date gives every run the same history.
            const QString at = instantText(end.addSecs(-qint64(days * 20 - n) * 4320));
            const QString id = QStringLiteral("done-%1").arg(n);
            const Json entry = {{"id", id},
                                {"name", "Limones " + std::to_string(n % 40)},
                                {"productId", nullptr},
                                {"quantity", 2},
                                {"unit", "kg"},
                                {"note", ""},
                                {"priority", n % 7 == 0},
                                {"done", true},
                                {"revision", 2},
                                {"createdAt", at},
                                {"createdBy", "o1"},
                                {"createdByName", "Dueña"},
                                {"updatedAt", at},
                                {"updatedBy", "o1"},
                                {"completedByName", "Dueña"}};
            sql::exec(db, "INSERT INTO replenishmentDone(id, value, doneAt) VALUES (?, ?, ?)", id,
                      compactJson(entry), at);
        }
        transaction.commit();
        // The pending entries go through the list's own save, unlike the ticked ones written
        // straight to their table, so the actor is set and the bulk transaction committed by now.
        ReplenishmentOperations list(*store);
        for (int n = 0; n < 30; ++n) {
            ReplenishmentSave save;
            save.name = QStringLiteral("Pendiente %1").arg(n);
            save.quantity = 1;
            save.unit = QStringLiteral("caja");
            save.operationId = QStringLiteral("bench-shop-%1").arg(n);
            list.saveReplenishmentItem(save);
        }
    }
};

ShoppingHistory& shoppingHistory(int days) {
    static std::map<int, std::unique_ptr<ShoppingHistory>> made;
    // A reference into the map: a length not seen before inserts a null pointer here, and the
    // assignment below fills that same slot.
    auto& history = made[days];
    if (!history)
        history = std::make_unique<ShoppingHistory>(days);
    return *history;
}

// The pending list, the ticked list and the link's configuration snapshot after a month and a
// year: the pending list and the snapshot never read what was ticked; the ticked list is read a
// page at a time (kind 1: the first page, kind 2: the page after 500 entries).
void BM_ShoppingList(benchmark::State& state) {
    PosStore& store = *shoppingHistory(static_cast<int>(state.range(1))).store;
    const int kind = int(state.range(0));
    constexpr int page = 50;
    // Stays empty for kind 1, which is how the first page is asked for; kind 0 reads the pending
    // list and doesn't use it.
    std::optional<BoughtCursor> deep;
    if (kind == 2) {
        // Each page's cursor feeds the next call, so ten pages of 50 pass 500 entries before the
        // timing starts. The shorter history is filled with 600, which leaves entries for the
        // timed page; an empty cursor here would measure the first page again.
        for (int n = 0; n < 10; ++n)
            deep = ReplenishmentOperations(store).boughtItems(deep, page).next;
    }
    for (auto _ : state) {
        if (kind == 0)
            benchmark::DoNotOptimize(ReplenishmentOperations(store).replenishmentItems());
        else
            benchmark::DoNotOptimize(ReplenishmentOperations(store).boughtItems(deep, page));
    }
}
// Six runs: each kind with 30 and with 365 days, in the order that range(0) and range(1) are read.
BENCHMARK(BM_ShoppingList)->ArgsProduct({{0, 1, 2}, {30, 365}})->Unit(benchmark::kMillisecond);

// Compare the two lengths with each other, not with the hash benchmark above: this store has no
// catalogue filled in, so its snapshot covers different data.
void BM_ConfigurationSnapshotAfterShopping(benchmark::State& state) {
    PosStore& store = *shoppingHistory(static_cast<int>(state.range(0))).store;
    for (auto _ : state) {
        const QString hash = internal(store).transaction([&](SQLite::Database& db) {
            return platformDigest(PlatformOperationsInternal(store).platformConfiguration(db));
        });
        benchmark::DoNotOptimize(hash);
    }
}
BENCHMARK(BM_ConfigurationSnapshotAfterShopping)->Arg(30)->Arg(365)->Unit(benchmark::kMillisecond);

} // namespace
