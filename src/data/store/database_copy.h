#pragma once

#include "data/store/copy_progress.h"
#include "data/store/durable_files.h"

#include <QString>
#include <SQLiteCpp/Database.h>
#include <functional>

namespace norvan {

// A consistent copy of the open database, checked for integrity, under its final name with its
// digest beside it. False when the check fails; nothing is left then, as on any failure, so a
// bad copy can never pass later for a good one.
bool verifiedDatabaseCopy(SQLite::Database& source, const QString& path);

using CopyCheck = std::function<void(const QString& path, const StageProgress& progress)>;

// Watches a long statement on `db`: every few thousand steps of SQLite's machine it calls `step`
// (which may report progress or stop the process at a kill point).
class StatementSteps {
public:
    StatementSteps(SQLite::Database& db, std::function<void()> step, int every = 100'000);
    ~StatementSteps();
    StatementSteps(const StatementSteps&) = delete;
    StatementSteps& operator=(const StatementSteps&) = delete;

private:
    SQLite::Database& m_db;
    std::function<void()> m_step;
};

// A consistent copy of the database file at `source` at `target`, which must not exist, read
// through a read-only connection of its own, so it may run on a worker while the store's
// connection goes on writing. `check` runs on the written file before it takes its name; with a
// check the copy's digest is recorded beside it. On failure nothing is left.
void copyDatabaseFile(const QString& source, const QString& target, const CopyCheck& check = {},
                      const CopyProgress& progress = {});

} // namespace norvan
