/*
 * Takes a checked copy of the database when the stored program version differs from the running
 * one, then records the new version. The order matters: the version is written last, after the
 * copy, so an exception on the way leaves the old one stored. Where copies are off, neither step
 * happens.
 */
#include "data/backups/upgrade_backups.h"

#include "data/backups/backup_files.h"
#include "data/staff/staff_operations.h"
#include "data/store/file_modes.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

namespace norvan {

std::optional<QString> UpgradeBackups::upgradeBackup(const QString& version, const CopyProgress& progress) {
    if (backupfiles::copiesOff(m_store))
        return std::nullopt;
    const QString previous = m_store.setting(QStringLiteral("appVersion"));
    if (previous == version)
        return std::nullopt;

    // Stays empty when the staff list is empty; the version is then recorded with no detail text.
    std::optional<QString> copy;
    if (!StaffOperations(m_store).employees(true).isEmpty()) {
        const QString folder = backupfiles::folder(m_store);
        ensureOwnerOnlyFolder(folder);
        // The plus sign is replaced for the file name alone: 2.1+5 becomes 2.1-5 here, while the
        // detail text and the stored version keep 2.1+5.
        const QString name = QStringLiteral("norvan-actualizacion-") +
                             QString(version).replace(QLatin1Char('+'), QLatin1Char('-')) + QLatin1Char('-') +
                             backupfiles::dayText(backupfiles::today(m_store)) + QLatin1Char('-') +
                             QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".sqlite");
        copy = QDir(folder).filePath(name);
        if (QFileInfo::exists(*copy))
            throw PosException(QStringLiteral("La copia ya existe. Elige otro nombre."));
        backupfiles::verifiedFileCopy(m_store.databasePath(), *copy, progress);
    }
    std::optional<QString> detail;
    if (copy)
        detail = QStringLiteral("Copia comprobada antes de usar ") + version + QStringLiteral(" (antes: ") +
                 (previous.isEmpty() ? QStringLiteral("versión anterior") : previous) + QStringLiteral(")");
    m_store.recordAppVersion(version, detail);
    return copy;
}

} // namespace norvan
