#pragma once

#include <QString>
#include <SQLiteCpp/Database.h>

namespace norvan {

// A consistent copy of the open database in a new owner-only file, then an integrity check of
// what was written. False when the check fails; the file is then removed, as on any failure, so a
// bad copy can never pass later for a good one.
bool verifiedDatabaseCopy(SQLite::Database& source, const QString& path);

} // namespace norvan
