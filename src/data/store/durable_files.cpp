/*
 * Lets a file take its name in a way that survives a power cut, and computes, records and reads
 * back the digest kept beside a copy. The order is content first, name second: the renaming
 * functions do not sync what the file holds, so syncFile has to come before them, as in
 * recordDigest. On POSIX systems they then sync the target's folder, where the new name itself is
 * stored; on Windows the win32 helpers do the work. Failures of the system calls surface as
 * std::system_error.
 */
#include "data/store/durable_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <openssl/evp.h>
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
    // Saved at once, because close may overwrite errno before the result is looked at.
    const int error = errno;
    ::close(fd);
    if (result != 0)
        throwSystem(error, "fsync");
}
#endif

// Why a file did not open: Qt keeps no error number, and a folder opens before Qt refuses it,
// so `error` (errno read right after the open) is trusted only for what the file's state leaves.
int openError(const QString& path, [[maybe_unused]] int error) {
    const QFileInfo info(path);
    if (info.isDir())
        return EISDIR;
    if (!info.exists())
        return ENOENT;
#ifndef Q_OS_WIN
    if (error != 0)
        return error;
#endif
    // With no error number to go by, a file that exists and is readable is reported as an I/O
    // error, and one that is not as a denied permission.
    return info.isReadable() ? EIO : EACCES;
}

} // namespace

QString partialName(const QString& finalPath) {
    return finalPath + partialSuffix;
}

bool isPartialName(const QString& fileName) {
    if (fileName.endsWith(partialSuffix))
        return true;
    // SQLite adds its endings after the whole file name, so "a.db.parcial-wal" does not end in
    // ".parcial" and needs a test of its own.
    for (const char* companion : {"-journal", "-wal", "-shm"}) {
        if (fileName.endsWith(partialSuffix + QLatin1String(companion)))
            return true;
    }
    return false;
}

void removePartialCopies(const QString& folder, const QDateTime& modifiedBefore) {
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        // A file changed exactly at the limit is kept; an invalid time, the default, sets no
        // limit.
        if (modifiedBefore.isValid() && file.lastModified() >= modifiedBefore)
            continue;
        const QString name = file.fileName();
        // For "a.db.sha256" the ending is cut off and "a.db" looked up beside it; if that is gone,
        // the digest vouches for nothing.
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
    // The 64 hex digits and the newline fit well within 128 bytes. fromHex skips characters that
    // are not hex, so a damaged file gives a different or empty digest, not nullopt.
    return QByteArray::fromHex(file.read(128).trimmed());
}

// OpenSSL's SHA-256 hashes a year's copy about six times faster than QCryptographicHash; the
// digest is the same, so every digest recorded before still matches.
QByteArray fileDigest(const QString& path, const StageProgress& progress) {
    QFile file(path);
    // Cleared so that a number left by an earlier call is not taken for the reason this open
    // failed.
    errno = 0;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throwSystem(openError(path, errno), "copy to digest");
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        throwSystem(ENOMEM, "copy to digest");
    // At least 1, so the share never divides by zero.
    const double size = double(std::max<qint64>(1, file.size()));
    // Read in blocks of 1 MiB: a file of 2.5 MiB reports 0.4, 0.8 and 1. An empty file reports
    // nothing and still gets a digest.
    QByteArray block(1 << 20, Qt::Uninitialized);
    qint64 read = 0;
    for (;;) {
        const qint64 got = file.read(block.data(), block.size());
        if (got < 0)
            throwSystem(EIO, "copy to digest");
        if (got == 0)
            break;
        if (EVP_DigestUpdate(context.get(), block.constData(), size_t(got)) != 1)
            throwSystem(EIO, "copy to digest");
        read += got;
        if (progress)
            progress(double(read) / size);
    }
    QByteArray digest(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), reinterpret_cast<unsigned char*>(digest.data()), &length) != 1)
        throwSystem(EIO, "copy to digest");
    // The buffer has room for OpenSSL's longest digest; SHA-256 fills 32 bytes of it, and the rest
    // is uninitialized and must go.
    digest.truncate(qsizetype(length));
    return digest;
}

void recordDigest(const QByteArray& digest, const QString& target) {
    const QString sidecar = digestPath(target);
    const QString partial = partialName(sidecar);
    QFile file(partial);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throwSystem(EEXIST, "digest file");
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray line = digest.toHex() + '\n';
    // write may only fill QFile's buffer, so a full disk can first show in flush; both must
    // succeed before the digest gets its name.
    const bool written = file.write(line) == line.size() && file.flush();
    file.close();
    if (!written) {
        QFile::remove(partial);
        throwSystem(EIO, "digest file");
    }
    // Synced under the partial name first: otherwise a power cut could leave the final name on an
    // empty or partly written digest.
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
    // The rename changes the folder, not the file, so the folder must be synced for the new name
    // to last.
    syncFolder(QFileInfo(to).absolutePath());
#endif
}

bool pathTaken(const QString& path) {
    const QFileInfo file(path);
    // exists() follows links and says no for a dangling one, hence the separate test for a link.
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
    // link fails by itself when `to` exists, so no pathTaken test comes first.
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
    // Opening for reading is enough: fsync writes out the file's pending data whichever descriptor
    // wrote it.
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
    // The signal can't be caught, so no destructor or catch block runs and partial files stay on
    // disk, as after a real cut.
    std::raise(SIGKILL);
#endif
    std::_Exit(137);
}

} // namespace norvan
