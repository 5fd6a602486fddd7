#include "data/store/durable_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <system_error>

#ifdef Q_OS_WIN
#include "os/win32/durable_files_win.h"
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace norvan {
namespace {

const QString partialSuffix = QStringLiteral(".parcial");
const QString digestSuffix = QStringLiteral(".sha256");

[[noreturn]] void throwSystem(int code, const char* what) {
    throw std::system_error(code, std::system_category(), what);
}

#ifdef Q_OS_WIN
std::wstring native(const QString& path) {
    return QDir::toNativeSeparators(path).toStdWString();
}
#else
void syncPath(const QString& path, int flags) {
    const int fd = ::open(QFile::encodeName(path).constData(), flags);
    if (fd < 0)
        throwSystem(errno, "open for sync");
    const int result = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    if (result != 0)
        throwSystem(error, "fsync");
}
#endif

} // namespace

QString partialName(const QString& finalPath) {
    return finalPath + partialSuffix;
}

bool isPartialName(const QString& fileName) {
    if (fileName.endsWith(partialSuffix))
        return true;
    for (const char* companion : {"-journal", "-wal", "-shm"}) {
        if (fileName.endsWith(partialSuffix + QLatin1String(companion)))
            return true;
    }
    return false;
}

void removePartialCopies(const QString& folder, const QDateTime& modifiedBefore) {
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (modifiedBefore.isValid() && file.lastModified() >= modifiedBefore)
            continue;
        const QString name = file.fileName();
        const bool orphanDigest =
            name.endsWith(digestSuffix) && !QFileInfo::exists(file.filePath().chopped(digestSuffix.size()));
        if (isPartialName(name) || orphanDigest)
            QFile::remove(file.filePath());
    }
}

QString digestPath(const QString& copyPath) {
    return copyPath + digestSuffix;
}

std::optional<QByteArray> recordedDigest(const QString& copyPath) {
    QFile file(digestPath(copyPath));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QByteArray::fromHex(file.read(128).trimmed());
}

QByteArray fileDigest(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throwSystem(ENOENT, "copy to digest");
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        throwSystem(EIO, "copy to digest");
    return hash.result();
}

void recordDigest(const QString& written, const QString& target) {
    const QString sidecar = digestPath(target);
    const QString partial = partialName(sidecar);
    QFile file(partial);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throwSystem(EEXIST, "digest file");
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray line = fileDigest(written).toHex() + '\n';
    const bool written_ = file.write(line) == line.size() && file.flush();
    file.close();
    if (!written_) {
        QFile::remove(partial);
        throwSystem(EIO, "digest file");
    }
    syncFile(partial);
    renameNew(partial, sidecar);
}

void replaceFile(const QString& from, const QString& to) {
#ifdef Q_OS_WIN
    if (const unsigned long error = win32::replaceFile(native(from).c_str(), native(to).c_str()))
        throwSystem(static_cast<int>(error), "replace file");
#else
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throwSystem(errno, "replace file");
    syncFolder(QFileInfo(to).absolutePath());
#endif
}

bool pathTaken(const QString& path) {
    const QFileInfo file(path);
    return file.isSymLink() || file.exists();
}

void renameNew(const QString& from, const QString& to) {
    if (pathTaken(to))
        throwSystem(EEXIST, "rename target exists");
    replaceFile(from, to);
}

void linkFile(const QString& existing, const QString& to) {
#ifdef Q_OS_WIN
    if (const unsigned long error = win32::linkFile(native(existing).c_str(), native(to).c_str()))
        throwSystem(static_cast<int>(error), "link file");
#else
    if (::link(QFile::encodeName(existing).constData(), QFile::encodeName(to).constData()) != 0)
        throwSystem(errno, "link file");
    syncFolder(QFileInfo(to).absolutePath());
#endif
}

void syncFile(const QString& path) {
#ifdef Q_OS_WIN
    if (const unsigned long error = win32::syncFile(native(path).c_str()))
        throwSystem(static_cast<int>(error), "sync file");
#else
    syncPath(path, O_RDONLY);
#endif
}

void syncFolder(const QString& folder) {
#ifdef Q_OS_WIN
    Q_UNUSED(folder); // MoveFileEx with write-through already made the entry durable.
#else
    syncPath(folder, O_RDONLY | O_DIRECTORY);
#endif
}

bool killPointArmed(const char* name) {
    const char* armed = std::getenv("NORVAN_KILL_AT");
    return armed && std::strcmp(armed, name) == 0;
}

void killPoint(const char* name) {
    if (!killPointArmed(name))
        return;
#ifdef SIGKILL
    std::raise(SIGKILL);
#endif
    std::_Exit(137);
}

} // namespace norvan
