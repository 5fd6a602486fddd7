#pragma once

#include "domain/clock.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <SQLiteCpp/Database.h>
#include <optional>

namespace norvan::schema {

// What one upgrade run created, and what it found already there in a compatible form.
struct UpgradeContext {
    QSet<QString> created;
    QSet<QString> accepted;
};

// Token form of an SQL text: spacing, case outside string literals, identifier quoting, a final
// semicolon and IF NOT EXISTS make no difference.
QString normalizedSql(const QString& text);

// Creates a table, index or trigger unless an object of that name exists in the same or a
// compatible form; anything else stops the upgrade with a sentence that names the object.
void ensureUpgradeObject(SQLite::Database& db, UpgradeContext& context, const QString& statement,
                         const QStringList& compatibleSql = {}, bool replaceKnownTrigger = false);

// The objects of a version-1 file.
void createVersion1(SQLite::Database& db);

// Runs steps from+1 .. to inside the caller's transaction; the caller records the version.
void upgrade(SQLite::Database& db, int from, int to, const Clock& clock);

// The version recorded in a database file's header, read without SQLite so that nothing beside
// the file is created; none when the file is missing or is not an SQLite database.
std::optional<int> headerVersion(const QString& path);

// Takes and verifies the copy beside an existing file of an older version, on a connection of its
// own. Returns the version the file holds (0 for a missing or empty file).
int backupBeforeMigration(const QString& path, const Clock& clock);

} // namespace norvan::schema
