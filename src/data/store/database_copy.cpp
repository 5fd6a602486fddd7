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

} // namespace norvan
