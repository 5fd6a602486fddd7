/*
 * Makes database files at a chosen schema version and gives tests ways to compare schemas, stop
 * the clock and count open file handles.
 */
#include "support/schema_files.h"

#include "data/store/schema_upgrade.h"
#include "data/store/sql.h"

#include <QDir>
#include <QFileInfo>

namespace norvan::test {

std::unique_ptr<SQLite::Database> createFileAtVersion(const QString& path, int version) {
    auto db =
        std::make_unique<SQLite::Database>(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db->exec("PRAGMA foreign_keys = ON");
    schema::createVersion1(*db);
    schema::upgrade(*db, 1, version, systemClock());
    db->exec("PRAGMA user_version = " + std::to_string(version));
    return db;
}

Clock fixedClock(const QDateTime& moment) {
    return [moment] { return moment; };
}

// Indexes that SQLite creates itself for UNIQUE and PRIMARY KEY constraints have no SQL text and
// are left out.
QStringList schemaObjects(SQLite::Database& db) {
    QStringList objects;
    for (const Row& row :
         sql::rows(db, "SELECT name, sql FROM sqlite_master WHERE sql IS NOT NULL ORDER BY name"))
        objects.append(row.value(QStringLiteral("name")).toString() + QStringLiteral(": ") +
                       schema::normalizedSql(row.value(QStringLiteral("sql")).toString()));
    return objects;
}

// Relies on Linux's /proc, where each open descriptor is a link to its file. The file must exist,
// or it has no canonical path to compare. Two handles on one file count as two.
int openHandlesTo(const QString& path) {
    const QString target = QFileInfo(path).canonicalFilePath();
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries)) {
        if (QFileInfo(fds.filePath(fd)).symLinkTarget() == target)
            ++count;
    }
    return count;
}

} // namespace norvan::test
