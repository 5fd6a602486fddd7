#pragma once

#include "data/store/pos_store.h"

#include <QString>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>

namespace norvan {

// What kind of start-up storage problem the boot page explains to the user.
enum class StorageFailureKind { alreadyOpen, permission, full, damaged, unavailable };

// A failed start-up open, already written to the error log.
class TerminalStorageFailure : public std::exception {
public:
    TerminalStorageFailure(StorageFailureKind kind, std::optional<QString> logPath,
                           std::optional<QString> refusal = std::nullopt)
        : m_kind(kind), m_logPath(std::move(logPath)), m_refusal(std::move(refusal)) {}

    StorageFailureKind kind() const { return m_kind; }
    // The error log that holds the details; none when nothing could be logged.
    const std::optional<QString>& logPath() const { return m_logPath; }
    // The store's own sentence when it refused the file (for instance a newer version's file).
    const std::optional<QString>& refusal() const { return m_refusal; }
    const char* what() const noexcept override { return "TerminalStorageFailure"; }

private:
    StorageFailureKind m_kind;
    std::optional<QString> m_logPath;
    std::optional<QString> m_refusal;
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

private:
    static constexpr std::intptr_t invalid = -1;
    explicit TerminalLock(std::intptr_t handle) : m_handle(handle) {}
    std::intptr_t m_handle = invalid;
};

struct LockedStore {
    TerminalLock lock;
    std::unique_ptr<PosStore> store;
};

// A failure as classification sees it: the codes it carries, never its text.
struct StorageError {
    enum class Source { system, sqlite, format, other };
    Source source = Source::other;
    int code = 0; // the operating system's code, or SQLite's (extended) result code
};

// Which code table the operating-system codes come from.
enum class SystemCodes { posix, windows };
#ifdef Q_OS_WIN
inline constexpr SystemCodes nativeSystemCodes = SystemCodes::windows;
#else
inline constexpr SystemCodes nativeSystemCodes = SystemCodes::posix;
#endif

StorageError storageErrorOf(const std::exception_ptr& error);
StorageFailureKind storageFailureKind(const StorageError& error, bool lockStage,
                                      SystemCodes codes = nativeSystemCodes);

// Opens (creating or upgrading) the store, takes the pre-update copy and leaves the start-up
// notice on the store.
std::unique_ptr<PosStore> openLocalStore(const QString& path);

// Creates the data folder, locks terminal.lock beside the database and opens the store. Every
// failure is logged and thrown as TerminalStorageFailure. With a lock wait, a lock held by another
// process is tried again until the wait is over (the caller runs it on a worker then).
LockedStore openLockedLocalStore(const QString& path, std::chrono::milliseconds lockWait = {});

} // namespace norvan
