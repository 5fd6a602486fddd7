#pragma once

#include <QString>
#include <SQLiteCpp/Database.h>

namespace norvan {

// A consistent copy of the open database in a new owner-only file, then an integrity check of
// what was written. False when the check fails; the file is then removed, as on any failure, so a
// bad copy can never pass later for a good one.
bool verifiedDatabaseCopy(SQLite::Database& source, const QString& path);

// A consistent copy of the database file at `source` into a new owner-only file at `target`, read
// through a read-only connection of its own, so it may run on a worker while the store's
// connection goes on writing. Checks nothing; on failure the target is removed.
void copyDatabaseFile(const QString& source, const QString& target);

} // namespace norvan
