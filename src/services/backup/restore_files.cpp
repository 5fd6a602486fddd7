/*
 * Carries out the file steps of a restore with Qt and the durable_files helpers, turning the
 * failures it checks for into exceptions so that callers can roll back.
 */
#include "services/backup/restore_files.h"

#include "data/store/durable_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace norvan {

void RestoreFiles::copy(const QString& from, const QString& to) {
    // QFile::copy refuses an existing target, so a copy does not overwrite a file.
    if (!QFile::copy(from, to))
        throw std::runtime_error("copy failed");
    QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    syncFile(to);
}

void RestoreFiles::replace(const QString& from, const QString& to) {
    replaceFile(from, to);
}

void RestoreFiles::link(const QString& existing, const QString& to) {
    linkFile(existing, to);
}

void RestoreFiles::remove(const QString& path) {
    // A missing file counts as removed, so clean-up can name a file that a swap has already moved.
    if (QFileInfo::exists(path) && !QFile::remove(path))
        throw std::runtime_error("remove failed");
}

bool RestoreFiles::exists(const QString& path) {
    return QFileInfo::exists(path);
}

QString RestoreFiles::temporaryFolder(const QString& parent, const QString& prefix) {
    // QTemporaryDir makes the folder for its owner only.
    QTemporaryDir folder(QDir(parent).filePath(prefix + QStringLiteral("XXXXXX")));
    if (!folder.isValid())
        throw std::runtime_error("temporary folder not created");
    // Otherwise the folder would be deleted when this local goes out of scope; from here on the
    // caller has to remove it.
    folder.setAutoRemove(false);
    return folder.path();
}

void RestoreFiles::removeFolder(const QString& path) {
    QDir(path).removeRecursively();
}

bool isSameFile(const QString& a, const QString& b) {
    if (QDir::cleanPath(QFileInfo(a).absoluteFilePath()) == QDir::cleanPath(QFileInfo(b).absoluteFilePath()))
        return true;
    // Differently spelled paths can still be one file through a link. If the comparison fails,
    // error is set instead of an exception thrown, and the files count as different.
    std::error_code error;
    const bool same = std::filesystem::equivalent(std::filesystem::path(a.toStdString()),
                                                  std::filesystem::path(b.toStdString()), error);
    return !error && same;
}

} // namespace norvan
