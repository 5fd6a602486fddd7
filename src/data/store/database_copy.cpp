#include "data/store/database_copy.h"

#include "data/store/file_modes.h"
#include "data/store/sql.h"

#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>
#include <stdexcept>
#include <system_error>

namespace norvan {
namespace {

const char* const companions[] = {"-journal", "-wal", "-shm"};

void removeWithCompanions(const QString& path) {
    QFile::remove(path);
    for (const char* companion : companions)
        QFile::remove(path + QLatin1String(companion));
}

// A checked copy is a file alone: a read-only check may leave an empty log or index beside it,
// which would otherwise stay behind under the partial name.
void requireAlone(const QString& path) {
    for (const char* companion : companions) {
        const QFileInfo file(path + QLatin1String(companion));
        if (!file.exists())
            continue;
        if (file.size() > 0 && QLatin1String(companion) != QLatin1String("-shm"))
            throw std::runtime_error("a written copy has a log beside it");
        QFile::remove(file.filePath());
    }
}

// Writes under the partial name, checks, records the digest, then gives the copy its name.
void writeCopy(const QString& target, const std::function<void(const QString&)>& write,
               const std::function<void(const QString&)>& check) {
    if (pathTaken(target))
        throw std::system_error(EEXIST, std::system_category(), "copy target exists");
    const QString partial = partialName(target);
    createOwnerOnlyFile(partial);
    try {
        write(partial);
        killPoint("copy-written");
        if (check)
            check(partial);
        requireAlone(partial);
        syncFile(partial);
        if (check)
            recordDigest(partial, target);
        killPoint("copy-checked");
        renameNew(partial, target);
    } catch (...) {
        removeWithCompanions(partial);
        QFile::remove(partialName(digestPath(target)));
        if (!QFileInfo::exists(target))
            QFile::remove(digestPath(target));
        throw;
    }
}

// VACUUM INTO, with the test seam that stops the process in the middle of the copy.
void vacuumInto(SQLite::Database& source, const QString& target) {
    const bool stopMidway = killPointArmed("copy-mid");
    if (stopMidway)
        sqlite3_progress_handler(
            source.getHandle(), 1,
            [](void*) -> int {
                killPoint("copy-mid");
                return 0;
            },
            nullptr);
    try {
        SQLite::Statement vacuum(source, "VACUUM INTO ?");
        vacuum.bind(1, target.toStdString());
        vacuum.exec();
    } catch (...) {
        if (stopMidway)
            sqlite3_progress_handler(source.getHandle(), 0, nullptr, nullptr);
        throw;
    }
    if (stopMidway)
        sqlite3_progress_handler(source.getHandle(), 0, nullptr, nullptr);
}

} // namespace

bool verifiedDatabaseCopy(SQLite::Database& source, const QString& path) {
    bool checked = false;
    bool ok = false;
    try {
        writeCopy(
            path, [&](const QString& partial) { vacuumInto(source, partial); },
            [&](const QString& partial) {
                try {
                    SQLite::Database copy(partial.toStdString(), SQLite::OPEN_READONLY);
                    ok = sql::text(copy, "PRAGMA integrity_check") == QLatin1String("ok");
                } catch (const SQLite::Exception&) {
                }
                checked = true;
                if (!ok)
                    throw std::runtime_error("copy failed its integrity check");
            });
    } catch (...) {
        if (!checked || ok)
            throw;
        return false;
    }
    return true;
}

void copyDatabaseFile(const QString& source, const QString& target,
                      const std::function<void(const QString&)>& check) {
    writeCopy(
        target,
        [&](const QString& partial) {
            SQLite::Database from(source.toStdString(), SQLite::OPEN_READONLY);
            // A commit of the store holds the file only for an instant; the copy waits for it.
            from.setBusyTimeout(5000);
            vacuumInto(from, partial);
        },
        check);
}

} // namespace norvan
