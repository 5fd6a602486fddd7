#pragma once

#include "data/backups/copy_description.h"
#include "data/store/pos_store.h"
#include "domain/employee.h"
#include "services/backup/restore_files.h"
#include "services/backup/training_restore.h"
#include "services/terminal_lock.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>

namespace norvan {

// A new installation takes over a whole bar from a verified copy: the copy is prepared in a
// private temporary folder (never touching the chosen file), the copy owner's PIN is checked
// against the copy itself, and the still-empty live database is swapped for it, keeping the
// replaced file and a checked copy of it beside the live path. Whoever holds a preparation
// disposes of it; the live store stays with its owner.
class InitialBackupRestore {
public:
    // Refuses unless the live store is an empty installation, the file is not the live database,
    // it passes the copy checks, is no public demo and has exactly one active owner. `files`
    // (kept for the preparation's life) serves tests that watch or fail the file moves.
    static QCoro::Task<std::shared_ptr<InitialBackupRestore>> prepare(PosStore& liveStore, QString path,
                                                                      RestoreFiles* files = nullptr);
    ~InitialBackupRestore();
    InitialBackupRestore(const InitialBackupRestore&) = delete;
    InitialBackupRestore& operator=(const InitialBackupRestore&) = delete;

    // The owner's PIN checked in the candidate (a refused PIN keeps the preparation usable), then
    // at most one swap. Uses `beforeReplace`, `files` and `fault` of the options. Once the live
    // store has been closed the program must restart, whatever the outcome.
    QCoro::Task<RestoreResult> restore(QString pin, RestoreOptions options = RestoreOptions());
    QCoro::Task<void> dispose();

    // Taken before the candidate was opened, so before any schema upgrade.
    const CopyDescription& description() const { return m_description; }
    const QString& sourceName() const { return m_sourceName; }
    const Employee& owner() const { return m_owner; }
    bool used() const { return m_used; }

private:
    InitialBackupRestore(PosStore& liveStore, RestoreFiles* files);
    QCoro::Task<RestoreResult> body(RestoreOptions options);
    void release();

    PosStore& m_live;
    RestoreFiles m_ownFiles;
    RestoreFiles& m_files;
    QString m_folder;
    // Tells a later preparation, maybe of another program, that the folder is still in use.
    TerminalLock m_folderLock;
    QString m_candidatePath;
    // Opened and finally closed on workers, which take its connection over meanwhile.
    std::shared_ptr<PosStore> m_candidate;
    CopyDescription m_description;
    QString m_sourceName;
    Employee m_owner;
    bool m_busy = false;
    bool m_disposed = false;
    bool m_used = false;
};

} // namespace norvan
