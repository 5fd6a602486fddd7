#pragma once

#include <QString>
#include <cstdint>
#include <system_error>
#include <utility>

namespace norvan {

// A lock file that is a symbolic link: opening through it would create or lock a file elsewhere.
class LockFileLinkError : public std::system_error {
public:
    using std::system_error::system_error;
};

// The exclusive lock on terminal.lock. Held until destroyed or released; never deletes the file.
class TerminalLock {
public:
    TerminalLock() = default;
    ~TerminalLock() { release(); }
    TerminalLock(TerminalLock&& other) noexcept : m_handle(std::exchange(other.m_handle, invalid)) {}
    TerminalLock& operator=(TerminalLock&& other) noexcept;
    TerminalLock(const TerminalLock&) = delete;
    TerminalLock& operator=(const TerminalLock&) = delete;

    bool held() const { return m_handle != invalid; }
    void release();

    // Takes the lock of the given folder without waiting; throws std::system_error with the
    // operating system's code.
    static TerminalLock acquire(const QString& folder);
    // The same lock on any file, created empty when missing. A symbolic link at the path, even
    // one leading nowhere, is never followed: it throws LockFileLinkError.
    static TerminalLock acquireFile(const QString& path);

private:
    static constexpr std::intptr_t invalid = -1;
    explicit TerminalLock(std::intptr_t handle) : m_handle(handle) {}
    std::intptr_t m_handle = invalid;
};

} // namespace norvan
