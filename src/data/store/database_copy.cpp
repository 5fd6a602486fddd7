#include "data/store/database_copy.h"

#include "data/store/file_modes.h"
#include "data/store/sql.h"

#include <QFile>

namespace norvan {

bool verifiedDatabaseCopy(SQLite::Database& source, const QString& path) {
    createOwnerOnlyFile(path);
    bool ok = false;
    try {
        sql::exec(source, "VACUUM INTO ?", path);
        try {
            SQLite::Database copy(path.toStdString(), SQLite::OPEN_READONLY);
            ok = sql::text(copy, "PRAGMA integrity_check") == QLatin1String("ok");
        } catch (const SQLite::Exception&) {
        }
    } catch (...) {
        QFile::remove(path);
        throw;
    }
    if (!ok)
        QFile::remove(path);
    return ok;
}

void copyDatabaseFile(const QString& source, const QString& target) {
    createOwnerOnlyFile(target);
    try {
        SQLite::Database from(source.toStdString(), SQLite::OPEN_READONLY);
        // A commit of the store holds the file only for an instant; the copy waits for it.
        from.setBusyTimeout(5000);
        SQLite::Statement vacuum(from, "VACUUM INTO ?");
        vacuum.bind(1, target.toStdString());
        vacuum.exec();
    } catch (...) {
        QFile::remove(target);
        throw;
    }
}

} // namespace norvan
