#pragma once

#include "data/store/durable_files.h"

#include <QString>
#include <SQLiteCpp/Database.h>
#include <functional>

namespace norvan {

// A consistent copy of the open database, checked for integrity, under its final name with its
// digest beside it. False when the check fails; nothing is left then, as on any failure, so a
// bad copy can never pass later for a good one.
bool verifiedDatabaseCopy(SQLite::Database& source, const QString& path);

// A consistent copy of the database file at `source` at `target`, which must not exist, read
// through a read-only connection of its own, so it may run on a worker while the store's
// connection goes on writing. `check` runs on the written file before it takes its name; with a
// check the copy's digest is recorded beside it. On failure nothing is left.
void copyDatabaseFile(const QString& source, const QString& target,
                      const std::function<void(const QString&)>& check = {});

} // namespace norvan
