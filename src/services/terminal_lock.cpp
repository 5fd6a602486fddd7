/*
 * Holds an exclusive operating-system lock for as long as a file handle stays open. acquireFile
 * opens the file without following a link, locks it without waiting and passes the handle to a
 * TerminalLock, which closes it on release or destruction. The system also closes the handle when
 * the process ends, so a crash leaves no stale lock even though the file remains. On failure the
 * system's code is read before the file is closed, because closing may overwrite it.
 */
#include "services/terminal_lock.h"

#include <QDir>
#include <QFile>
#include <system_error>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace norvan {
namespace {

std::system_error lastSystemError() {
#ifdef Q_OS_WIN
    return std::system_error(int(::GetLastError()), std::system_category());
#else
    return std::system_error(errno, std::generic_category());
#endif
}

} // namespace

// The lock already held is released first, or its handle would leak and keep that file locked. The
// source is left invalid, so its destructor closes nothing.
TerminalLock& TerminalLock::operator=(TerminalLock&& other) noexcept {
    if (this != &other) {
        release();
        m_handle = std::exchange(other.m_handle, invalid);
    }
    return *this;
}

void TerminalLock::release() {
    if (m_handle == invalid)
        return;
#ifdef Q_OS_WIN
    ::CloseHandle(reinterpret_cast<HANDLE>(m_handle));
#else
    ::close(int(m_handle)); // closing the only descriptor drops the lock
#endif
    m_handle = invalid;
}

TerminalLock TerminalLock::acquire(const QString& folder) {
    return acquireFile(QDir(folder).filePath(QStringLiteral("terminal.lock")));
}

TerminalLock TerminalLock::acquireFile(const QString& path) {
#ifdef Q_OS_WIN
    // The link itself is opened, never its target, and then refused.
    HANDLE file =
        ::CreateFileW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()),
                      FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw lastSystemError();
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(file, &information)) {
        const auto failure = lastSystemError();
        ::CloseHandle(file);
        throw failure;
    }
    if (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        ::CloseHandle(file);
        throw LockFileLinkError(ERROR_CANT_RESOLVE_FILENAME, std::system_category(), "lock file is a link");
    }
    // The file was opened with full sharing, so a second process gets this far and is refused here
    // with code 33 instead of waiting. The two MAXDWORD halves make the range cover the whole
    // file.
    OVERLAPPED whole{};
    if (!::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                      &whole)) {
        const auto failure = lastSystemError();
        ::CloseHandle(file);
        throw failure;
    }
    return TerminalLock(reinterpret_cast<std::intptr_t>(file));
#else
    // O_NOFOLLOW makes a link fail with ELOOP, told apart below from other errors. O_CLOEXEC keeps
    // a started program from inheriting the descriptor, which would hold the lock after this
    // process closed its own.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 && errno == ELOOP)
        throw LockFileLinkError(ELOOP, std::generic_category(), "lock file is a link");
    if (fd < 0)
        throw lastSystemError();
    // A lock held elsewhere gives EWOULDBLOCK at once, which the start-up code reads as
    // alreadyOpen.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const auto failure = lastSystemError();
        ::close(fd);
        throw failure;
    }
    return TerminalLock(fd);
#endif
}

} // namespace norvan
