#include "services/backups.h"

#include "data/file_modes.h"
#include "data/sql.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QUuid>

namespace norvan {
namespace {

QString databasePath(PosStore& store) { return QString::fromStdString(store.database().getFilename()); }

bool copiesOff(PosStore& store) {
    const QString path = databasePath(store);
    return path.isEmpty() || path == QLatin1String(":memory:") || store.publicDemo() || store.trainingMode();
}

// VACUUM INTO a file that must not exist yet, then an integrity check of what was written.
void verifiedCopy(PosStore& store, const QString& path) {
    if (QFileInfo::exists(path))
        throw PosException(QStringLiteral("La copia ya existe. Elige otro nombre."));
    createOwnerOnlyFile(path);
    sql::exec(store.database(), "VACUUM INTO ?", path);
    bool ok = false;
    try {
        SQLite::Database copy(path.toStdString(), SQLite::OPEN_READONLY);
        ok = sql::text(copy, "PRAGMA integrity_check") == QLatin1String("ok");
    } catch (const SQLite::Exception&) {
    }
    if (!ok)
        throw PosException(QStringLiteral("La copia no ha superado la comprobación."));
}

} // namespace

QString backupFolder(PosStore& store) {
    const QString chosen = store.setting(QStringLiteral("backupFolder"));
    if (!chosen.isEmpty())
        return chosen;
    return QFileInfo(databasePath(store)).absoluteDir().filePath(QStringLiteral("copias"));
}

std::optional<QString> upgradeBackup(PosStore& store, const QString& version) {
    if (copiesOff(store))
        return std::nullopt;
    const QString previous = store.setting(QStringLiteral("appVersion"));
    if (previous == version)
        return std::nullopt;

    std::optional<QString> copy;
    if (sql::integer(store.database(), "SELECT COUNT(*) AS n FROM employees").value_or(0) > 0) {
        const QString folder = backupFolder(store);
        ensureOwnerOnlyFolder(folder);
        const QString name = QStringLiteral("norvan-actualizacion-") + QString(version).replace(QLatin1Char('+'), QLatin1Char('-')) +
                             QLatin1Char('-') + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) +
                             QLatin1Char('-') + QUuid::createUuid().toString(QUuid::WithoutBraces) +
                             QStringLiteral(".sqlite");
        copy = QDir(folder).filePath(name);
        verifiedCopy(store, *copy);
    }
    store.transaction([&](SQLite::Database& db) {
        sql::exec(db, "INSERT OR REPLACE INTO settings(key, value) VALUES ('appVersion', ?)", version);
        if (copy)
            store.audit(db, QStringLiteral("upgradeBackup"), QStringLiteral("local"),
                        QStringLiteral("Copia comprobada antes de usar ") + version + QStringLiteral(" (antes: ") +
                            (previous.isEmpty() ? QStringLiteral("versión anterior") : previous) +
                            QStringLiteral(")"));
    });
    return copy;
}

} // namespace norvan
