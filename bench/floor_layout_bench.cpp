// Saving a whole redrawn floor, as the editor's save button feels it: 3 zones, 60 tables and 20
// drawings, every one changed, checked, written, audited and journaled in one commit; beside it
// the floor of one bare commit.
#include "bare_commit.h"
#include "data/floor/floor_layout_operations.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Times saving a complete floor plan into a temporary store that already holds the same entries in
// a slightly different state. plan builds the change set for a step number; BM_SaveFloorLayout
// saves step 0 untimed, then one further step per iteration. The bare-commit benchmark is
// registered with the same save and repetition counts, so the two results can be read side by
// side.
constexpr int kSaves = 100;
constexpr int kRepetitions = 5;
constexpr int kZones = 3;
constexpr int kTables = 60;
constexpr int kDrawings = 20;

// The whole plan, moved by `step` so that every entry differs from the last save.
norvan::FloorLayoutChanges plan(int step) {
    using namespace norvan;
    // Only the parity of step matters: table 5 has gridX 50 and 2 seats on even steps, 51 and 3
    // seats on odd ones. Consecutive steps therefore always differ, while the ids stay the same.
    FloorLayoutChanges changes;
    for (int z = 0; z < kZones; ++z)
        changes.rooms.append(Room{QStringLiteral("z%1").arg(z),
                                  QStringLiteral("Zona %1 %2").arg(z).arg(step % 2), Tariff::barra,
                                  QString()});
    for (int t = 0; t < kTables; ++t) {
        DiningTable table;
        table.id = QStringLiteral("t%1").arg(t);
        table.roomId = QStringLiteral("z%1").arg(t % kZones);
        table.name = QStringLiteral("Mesa %1").arg(t);
        table.seats = 2 + step % 2;
        table.gridX = 10 * t + step % 2;
        table.gridY = 10 * t;
        changes.tables.append(table);
    }
    for (int d = 0; d < kDrawings; ++d)
        changes.items.append(FloorItem{.id = QStringLiteral("d%1").arg(d),
                                       .roomId = QStringLiteral("z%1").arg(d % kZones),
                                       .kind = QStringLiteral("planta"),
                                       .gridX = 20 * d + step % 2});
    return changes;
}

void BM_SaveFloorLayout(benchmark::State& state) {
    using namespace norvan;
    QTemporaryDir dir;
    auto store = PosStore::open(dir.filePath(QStringLiteral("pos.sqlite")));
    auto& db = internal(*store).database();
    db.exec("INSERT INTO employees(id, name, role, salt, pinHash, active, failed, lockedUntil) "
            "VALUES ('o1', 'Ana', 'owner', '', '', 1, 0, 0)");
    store->loadPermissionRules();
    store->setActor(Employee::fromRow(*sql::row(db, "SELECT * FROM employees WHERE id = 'o1'")));

    FloorLayoutOperations floor(*store);
    // Puts every id in place before timing; the loop starts at 1 because repeating step 0 would
    // change nothing.
    floor.saveFloorLayout(QStringLiteral("first"), plan(0));
    int n = 1;
    for (auto _ : state) {
        // Building the plan stays outside the measured time.
        state.PauseTiming();
        const FloorLayoutChanges changes = plan(n);
        state.ResumeTiming();
        floor.saveFloorLayout(QStringLiteral("save-%1").arg(n), changes);
        ++n;
    }
}
BENCHMARK(BM_SaveFloorLayout)
    ->Iterations(kSaves)
    ->Repetitions(kRepetitions)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// The initializer does the registering, before main runs; the variable itself is never read.
[[maybe_unused]] const bool bareCommits = norvan::bench::registerBareCommits(kSaves, kRepetitions);

} // namespace
