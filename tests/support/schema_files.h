#pragma once

#include "data/store/sql.h"
#include "domain/clock.h"

#include <QString>
#include <SQLiteCpp/Database.h>
#include <memory>

namespace norvan::test {

// A file as an older program version left it, built from the same statements the upgrade uses.
std::unique_ptr<SQLite::Database> createFileAtVersion(const QString& path, int version);

// A clock stopped at one instant.
Clock fixedClock(const QDateTime& moment);

// The names and normalised CREATE texts of every schema object, sorted by name.
QStringList schemaObjects(SQLite::Database& db);

// How many of this process's open files are the given path (a closed store leaves none).
int openHandlesTo(const QString& path);

} // namespace norvan::test
