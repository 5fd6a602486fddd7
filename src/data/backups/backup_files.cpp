/*
 * Settles where database copies go, which file names count as copies, and how a copy is made and
 * deleted. The folder comes from a setting or from the database's own path, and the name patterns
 * are meant for matching(), which turns a folder into a sorted list of paths. Writing goes through
 * copyDatabaseFile with verifyCopy as its check, and removeCopy clears a copy together with its
 * side files.
 */
#include "data/backups/backup_files.h"

#include "data/backups/copy_validation.h"
#include "data/store/database_copy.h"
#include "data/store/pos_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace norvan::backupfiles {

QString folder(PosStore& store) {
    const QString chosen = store.setting(QStringLiteral("backupFolder"));
    if (!chosen.isEmpty())
        return chosen;
    return QFileInfo(store.databasePath()).absoluteDir().filePath(QStringLiteral("copias"));
}

bool inMemory(PosStore& store) {
    const QString path = store.databasePath();
    return path.isEmpty() || path == QLatin1String(":memory:");
}

bool copiesOff(PosStore& store) {
    return inMemory(store) || store.session().publicDemo || store.session().inTraining();
}

QDate today(PosStore& store) {
    return store.timeSource()().toLocalTime().date();
}

QString dayText(const QDate& day) {
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

const QRegularExpression& automaticPattern() {
    // Anchored so that the whole name must match: a companion such as a name ending in .sqlite-wal
    // is not listed as a copy.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("norvan-auto-\\d{4}-\\d{2}-\\d{2}-[a-zA-Z0-9-]+\\.sqlite")));
    return pattern;
}

const QRegularExpression& upgradePattern() {
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("norvan-actualizacion-[0-9.\\-]+-\\d{4}-\\d{2}-\\d{2}-[a-zA-Z0-9-]+\\.sqlite")));
    return pattern;
}

const QRegularExpression& importPattern() {
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("norvan-antes-importar-\\d{14}-[a-zA-Z0-9-]+\\.sqlite")));
    return pattern;
}

QStringList matching(const QString& folder, const QRegularExpression& pattern) {
    QFileInfoList files;
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
        if (pattern.match(file.fileName()).hasMatch())
            files.append(file);
    }
    // The order follows the file's modification time, not the date in its name; files with equal
    // times keep the order of the directory listing.
    std::stable_sort(files.begin(), files.end(), [](const QFileInfo& a, const QFileInfo& b) {
        return a.lastModified() > b.lastModified();
    });
    QStringList paths;
    for (const QFileInfo& file : files)
        paths.append(file.absoluteFilePath());
    return paths;
}

void verifiedFileCopy(const QString& source, const QString& target, const CopyProgress& progress) {
    // Checked before it takes its name: kept, a failed copy would hold a retention day and pass
    // later for a good one.
    copyDatabaseFile(source, target, CopyValidation::verifyCopy, progress);
}

void removeCopy(const QString& path) {
    QFile::remove(path);
    // SQLite forms the names of its side files by adding these suffixes to the full database name.
    // One left behind could be picked up by a later database at the same path.
    for (const char* companion : {"-journal", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(companion));
    QFile::remove(digestPath(path));
}

} // namespace norvan::backupfiles
