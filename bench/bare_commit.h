#pragma once

#include "data/store/sql.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace norvan::bench {

// The floor under every write: one row per transaction on a bare connection with the store's
// pragmas.
inline void runBareCommits(benchmark::State& state) {
    QTemporaryDir dir;
    SQLite::Database db(dir.filePath(QStringLiteral("bare.sqlite")).toStdString(),
                        SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("PRAGMA foreign_keys = ON");
    db.exec("PRAGMA journal_mode = WAL");
    db.exec("PRAGMA synchronous = FULL");
    db.exec("PRAGMA busy_timeout = 5000");
    db.exec("CREATE TABLE notes(key TEXT PRIMARY KEY, value TEXT NOT NULL)");

    int n = 0;
    for (auto _ : state) {
        db.exec("BEGIN");
        sql::exec(db, "INSERT INTO notes(key, value) VALUES (?, 'x')",
                  QStringLiteral("bench.note.%1").arg(n++));
        db.exec("COMMIT");
    }
}

// Registers the bare commit beside a write benchmark, under the same iterations and repetitions,
// so the two read side by side. Call it at namespace scope after that benchmark.
inline bool registerBareCommits(int iterations, int repetitions) {
    benchmark::RegisterBenchmark("BM_BareCommit", runBareCommits)
        ->Iterations(iterations)
        ->Repetitions(repetitions)
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
    return true;
}

} // namespace norvan::bench
