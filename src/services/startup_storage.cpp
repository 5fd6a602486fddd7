/*
 * Opens the local database at start-up and turns what goes wrong there into one classified
 * failure. openLockedLocalStore prepares the folder and takes the lock before openLocalStore
 * touches the database, so recovery, upgrade and the pre-update copy run under the lock. A failure
 * in either stage ends in one handler, which gives the lock back, logs the error and has
 * storageErrorOf reduce it to a source and a code. storageFailureKind then maps that pair to the
 * kind shown to the user, and it needs to know the stage because sharing codes mean "already open"
 * only while locking.
 */
#include "services/startup_storage.h"
#include "services/terminal_lock.h"

#include "data/backups/backup_files.h"
#include "data/backups/upgrade_backups.h"
#include "data/store/durable_files.h"
#include "services/app_version.h"
#include "services/backup/database_swap.h"
#include "services/error_log.h"

#include "data/store/database_failure.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>
#include <thread>

#include <cerrno>

namespace norvan {
namespace {

// A row with lockStageOnly matches only while the lock is being taken. Afterwards the same code
// matches nothing and ends as unavailable, because it no longer speaks of the lock file.
struct CodeRule {
    int code;
    bool lockStageOnly;
    StorageFailureKind kind;
};

// Windows: sharing and lock violations, access denied, disk full.
constexpr CodeRule windowsRules[] = {
    {32, true, StorageFailureKind::alreadyOpen},
    {33, true, StorageFailureKind::alreadyOpen},
    {5, false, StorageFailureKind::permission},
    {112, false, StorageFailureKind::full},
};

// EWOULDBLOCK and EAGAIN are the same number on many systems. A table scanned for its first match
// tolerates the duplicate, where two equal case labels in a switch would not compile.
constexpr CodeRule posixRules[] = {
    {EWOULDBLOCK, true, StorageFailureKind::alreadyOpen},
    {EAGAIN, true, StorageFailureKind::alreadyOpen},
    {EACCES, false, StorageFailureKind::permission},
    {EPERM, false, StorageFailureKind::permission},
    {EROFS, false, StorageFailureKind::permission},
    {ENOSPC, false, StorageFailureKind::full},
// MinGW's C library has no disk quotas.
#ifdef EDQUOT
    {EDQUOT, false, StorageFailureKind::full},
#endif
};

// A folder that already exists is left as it is, permissions included. Only one created here has
// its permissions set to the owner alone.
void createDataFolder(const QString& folder) {
    const std::filesystem::path target = QDir::toNativeSeparators(folder).toStdWString();
    std::error_code error;
    if (std::filesystem::is_directory(target, error))
        return;
    // create_directories also returns false without an error when the folder turns out to exist,
    // for instance because another process made it after the check above, so only a real error
    // code throws.
    if (!std::filesystem::create_directories(target, error) && error)
        throw std::system_error(error);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace

// SQLite failures are looked for first. Otherwise the exception is rethrown, the only way to learn
// its type from the pointer: system errors keep their number, JSON errors become a format failure,
// and the rest stays "other" with code 0.
StorageError storageErrorOf(const std::exception_ptr& error) {
    if (const auto failure = databaseFailureOf(error))
        return {StorageError::Source::sqlite, failure->extendedCode};
    try {
        std::rethrow_exception(error);
    } catch (const std::system_error& failure) {
        return {StorageError::Source::system, failure.code().value()};
    } catch (const nlohmann::json::exception&) {
        return {StorageError::Source::format, 0};
    } catch (...) {
        return {};
    }
}

// Source and code decide together, since the same number means different things to the system and
// to SQLite. Windows code 32 gives alreadyOpen during the lock stage and unavailable after it;
// what no rule matches is unavailable too.
StorageFailureKind storageFailureKind(const StorageError& error, bool lockStage, SystemCodes codes) {
    if (error.source == StorageError::Source::system) {
        // Generic because the two tables are arrays of different lengths and therefore of
        // different types.
        const auto check = [&](const auto& rules) -> std::optional<StorageFailureKind> {
            for (const CodeRule& rule : rules) {
                if (rule.code == error.code && (lockStage || !rule.lockStageOnly))
                    return rule.kind;
            }
            return std::nullopt;
        };
        if (auto kind = codes == SystemCodes::windows ? check(windowsRules) : check(posixRules))
            return *kind;
    }
    if (error.source == StorageError::Source::sqlite) {
        // SQLITE_READONLY_RECOVERY and _ROLLBACK: a log or journal left by a stopped process that a
        // read-only connection could not replay; the folder's permissions are not at fault.
        if (error.code == 264 || error.code == 776)
            return StorageFailureKind::unavailable;
        // The low byte of an extended result code is its primary code: 1032 & 0xff is 8, a
        // permission failure. 264 and 776 also reduce to 8, so they have to be picked out before
        // this switch.
        switch (error.code & 0xff) {
        case 3: // SQLITE_PERM
        case 8: // SQLITE_READONLY
            return StorageFailureKind::permission;
        case 11: // SQLITE_CORRUPT
        case 26: // SQLITE_NOTADB
            return StorageFailureKind::damaged;
        case 13: // SQLITE_FULL
            return StorageFailureKind::full;
        default:
            break;
        }
    }
    if (error.source == StorageError::Source::format)
        return StorageFailureKind::damaged;
    return StorageFailureKind::unavailable;
}

// Recovery has to settle the files before PosStore::open sees the path. An exception from
// recovery, opening or the clean-up reaches the caller; only a failed pre-update copy is absorbed
// here, so it does not keep the terminal from starting.
std::unique_ptr<PosStore> openLocalStore(const QString& path, const CopyProgress& copyProgress) {
    DatabaseSwap::recoverAtStart(path);
    auto store = PosStore::open(path);
    // Nothing writes copies yet: whatever partial copy stands in the backup folder was cut short.
    if (!backupfiles::copiesOff(*store))
        removePartialCopies(backupfiles::folder(*store));
    const QString version = QString::fromLatin1(applicationVersion);
    try {
        if (UpgradeBackups(*store).upgradeBackup(version, copyProgress))
            store->setStartupNotice(
                QStringLiteral("Actualizado a ") + version +
                QStringLiteral(". Antes se guardó una copia de tus datos (Copias › Copias de "
                               "antes de actualizar)."));
    } catch (...) {
        // The copy is tried again at the next start; the store is used all the same.
        recordUnexpectedError(path, describeError(std::current_exception()), {}, version,
                              QStringLiteral("Arranque: copia antes de actualizar"));
        store->setStartupNotice(
            QStringLiteral("Actualizado a ") + version +
            QStringLiteral(", pero no se pudo guardar la copia de antes de actualizar. Revisa "
                           "Copias y el espacio del disco."));
    }
    return store;
}

LockedStore openLockedLocalStore(const QString& path, std::chrono::milliseconds lockWait,
                                 const CopyProgress& copyProgress) {
    // The deadline is tested only after a failed attempt, so a wait of zero still tries once. A
    // wait of 250 ms tries at about 0, 100, 200 and 300 ms and then gives up. The steady clock
    // keeps changes of the system time out of it.
    const auto deadline = std::chrono::steady_clock::now() + lockWait;
    LockedStore result;
    bool lockStage = true;
    try {
        const QString folder = QFileInfo(path).absolutePath();
        createDataFolder(folder);
        for (;;) {
            try {
                result.lock = TerminalLock::acquire(folder);
                break;
            } catch (const std::system_error& failure) {
                // Only a lock held by another process is worth waiting for; a permission or disk
                // error is thrown at once.
                const bool heldElsewhere =
                    storageFailureKind({StorageError::Source::system, failure.code().value()}, true) ==
                    StorageFailureKind::alreadyOpen;
                if (!heldElsewhere || std::chrono::steady_clock::now() >= deadline)
                    throw;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
        // From here on a sharing or lock code no longer means that another terminal holds the
        // lock.
        lockStage = false;
        result.store = openLocalStore(path, copyProgress);
        return result;
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // Given back before logging and throwing, so a later attempt can take it again. It does
        // nothing when the lock was never obtained.
        result.lock.release();
        const auto logPath = recordUnexpectedError(
            path, describeError(error), {}, QString::fromLatin1(applicationVersion),
            lockStage ? QStringLiteral("Arranque: bloqueo local") : QStringLiteral("Arranque: abrir base"));
        std::optional<QString> refusal;
        // Only a PosException carries a sentence for the user. Other types are swallowed here and
        // leave the refusal empty, so that they still leave as a TerminalStorageFailure below.
        try {
            std::rethrow_exception(error);
        } catch (const PosException& sentence) {
            refusal = sentence.message();
        } catch (...) {
        }
        throw TerminalStorageFailure(storageFailureKind(storageErrorOf(error), lockStage), logPath, refusal);
    }
}

} // namespace norvan
