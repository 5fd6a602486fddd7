/*
 * Lists the backup folder's files by kind: the three public methods differ only in the name
 * pattern they hand to one shared helper, which calls requireActor before it looks at the disk.
 */
#include "data/backups/backup_browsing.h"

#include "data/backups/backup_files.h"

#include <QFileInfo>

namespace norvan {
namespace {

QStringList listed(PosStore& store, const QRegularExpression& pattern) {
    store.requireActor(true);
    const QString folder = backupfiles::folder(store);
    if (!QFileInfo(folder).isDir())
        return {};
    return backupfiles::matching(folder, pattern);
}

} // namespace

QStringList BackupBrowsing::automaticCopies() {
    return listed(m_store, backupfiles::automaticPattern());
}

QStringList BackupBrowsing::upgradeCopies() {
    return listed(m_store, backupfiles::upgradePattern());
}

QStringList BackupBrowsing::importCopies() {
    return listed(m_store, backupfiles::importPattern());
}

} // namespace norvan
