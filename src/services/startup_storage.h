#pragma once

#include "data/store/copy_progress.h"
#include "data/store/pos_store.h"
#include "services/terminal_lock.h"
#include "services/terminal_storage_failure.h"

#include <QString>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>

namespace norvan {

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

// Finishes or rolls back a restore that was stopped (never creating a new database in place of a
// moved one), opens (creating or upgrading) the store, takes the pre-update copy and leaves the
// start-up notice on the store. `copyProgress` hears how far the pre-update copy has got, only
// while one is taken.
std::unique_ptr<PosStore> openLocalStore(const QString& path, const CopyProgress& copyProgress = {});

// Creates the data folder, locks terminal.lock beside the database and opens the store. Every
// failure is logged and thrown as TerminalStorageFailure. With a lock wait, a lock held by another
// process is tried again until the wait is over (the caller runs it on a worker then).
LockedStore openLockedLocalStore(const QString& path, std::chrono::milliseconds lockWait = {},
                                 const CopyProgress& copyProgress = {});

} // namespace norvan
