/*
 * Makes a copy of the database before a new program version is recorded in it. upgradeBackup goes
 * through its steps in a fixed order: leave out stores that get no copy, compare versions, write
 * and check the copy, then record the version. Recording comes last because a version that is
 * already stored ends the next call early, with no copy.
 */
#include "services/backups.h"

#include "data/staff/staff_operations.h"
#include "data/store/file_modes.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QUuid>

namespace norvan {
namespace {

// A store that matches here leaves upgradeBackup before the version is compared, so no version is
// recorded for it either.
bool copiesOff(PosStore& store) {
    const QString path = store.databasePath();
    return path.isEmpty() || path == QLatin1String(":memory:") || store.session().publicDemo ||
           store.session().inTraining();
}

} // namespace

QString backupFolder(PosStore& store) {
    const QString chosen = store.setting(QStringLiteral("backupFolder"));
    if (!chosen.isEmpty())
        return chosen;
    return QFileInfo(store.databasePath()).absoluteDir().filePath(QStringLiteral("copias"));
}

std::optional<QString> upgradeBackup(PosStore& store, const QString& version) {
    if (copiesOff(store))
        return std::nullopt;
    const QString previous = store.setting(QStringLiteral("appVersion"));
    if (previous == version)
        return std::nullopt;

    std::optional<QString> copy;
    // Without employees the copy is skipped, but the version is still recorded below, with no
    // detail.
    if (!StaffOperations(store).employees(true).isEmpty()) {
        const QString folder = backupFolder(store);
        ensureOwnerOnlyFolder(folder);
        // The random UUID keeps two copies of the same version and day apart. A plus sign in the
        // version becomes a hyphen, so 1.2+3 appears as 1.2-3.
        const QString name = QStringLiteral("norvan-actualizacion-") +
                             QString(version).replace(QLatin1Char('+'), QLatin1Char('-')) + QLatin1Char('-') +
                             QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('-') +
                             QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".sqlite");
        copy = QDir(folder).filePath(name);
        if (QFileInfo::exists(*copy))
            throw PosException(QStringLiteral("La copia ya existe. Elige otro nombre."));
        if (!store.upgradeCopy(*copy))
            throw PosException(QStringLiteral("La copia no ha superado la comprobación."));
    }
    std::optional<QString> detail;
    if (copy)
        detail = QStringLiteral("Copia comprobada antes de usar ") + version + QStringLiteral(" (antes: ") +
                 (previous.isEmpty() ? QStringLiteral("versión anterior") : previous) + QStringLiteral(")");
    store.recordAppVersion(version, detail);
    return copy;
}

} // namespace norvan
