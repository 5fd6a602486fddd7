#include "bare_commit.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "domain/ids.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Both benchmarks commit the same number of times on the clock on the wall (a commit waits for
// the disk), so their rates compare directly.
constexpr int kCommits = 1000;

void reportRate(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations());
    state.counters["commits_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// One operation through the whole write path: stock reconciliation, session checks, journal
// look-up, one row of work, its audit row and the journal row, committed with synchronous FULL.
void BM_JournaledOperation(benchmark::State& state) {
    QTemporaryDir dir;
    auto store = norvan::PosStore::open(dir.filePath(QStringLiteral("pos.sqlite")));
    auto& db = internal(*store).database();
    db.exec("INSERT INTO employees(id, name, role, salt, pinHash, active, failed, lockedUntil) "
            "VALUES ('o1', 'Ana', 'owner', '', '', 1, 0, 0)");
    store->setActor(
        norvan::Employee::fromRow(*norvan::sql::row(db, "SELECT * FROM employees WHERE id = 'o1'")));
    const norvan::Employee actor = store->requireActor();

    int n = 0;
    for (auto _ : state) {
        const QString operationId = norvan::newId();
        const QString key = QStringLiteral("bench.note.%1").arg(n++);
        const QString fingerprint =
            norvan::compactJson(norvan::Json{{"kind", "benchNote"}, {"key", key}, {"employee", actor.id}});
        internal(*store).stockTransaction([&](SQLite::Database& tx) {
            store->revalidateActor(actor);
            if (internal(*store).replayService(tx, operationId, fingerprint))
                return;
            norvan::sql::exec(tx, "INSERT INTO settings(key, value) VALUES (?, 'x')", key);
            internal(*store).audit(tx, QStringLiteral("settingChanged"), key);
            internal(*store).saveService(tx, operationId, fingerprint, QStringLiteral("ok"));
            store->revalidateActor(actor);
        });
    }
    reportRate(state);
}
BENCHMARK(BM_JournaledOperation)->Iterations(kCommits)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_BareCommit(benchmark::State& state) {
    norvan::bench::runBareCommits(state);
    reportRate(state);
}
BENCHMARK(BM_BareCommit)->Iterations(kCommits)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace
