#include "services/backup/initial_backup_restore.h"

#include "data/backups/copy_validation.h"
#include "data/backups/restore_candidate.h"
#include "data/backups/verified_backups.h"
#include "data/store/durable_files.h"
#include "services/backup/database_swap.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QUuid>
#include <QtConcurrent/QtConcurrent>
#include <optional>
#include <stdexcept>
#include <utility>

namespace norvan {
namespace {

const QString notCompleted =
    QStringLiteral("No se completó la restauración. Base anterior conservada; reinicia Norvan.");

const QString initialRestoreFolderPrefix = QStringLiteral("norvan-initial-restore-");

PosException chooseAgain() {
    return PosException(QStringLiteral("Vuelve a seleccionar y revisar la copia."));
}

struct ReceivedCopy {
    CopyDescription description;
    std::exception_ptr failure;
};

// The chosen file is only ever read: its bytes (with a log and a recorded digest when present) go
// into the private folder, and the checks and the rebuild read that copy, so no check leaves a
// log or an index beside the user's file.
QFuture<ReceivedCopy> receiveChosenCopy(RestoreFiles& files, const QString& chosen, const QString& folder,
                                        const QString& candidate) {
    return QtConcurrent::run([&files, chosen, folder, candidate]() {
        ReceivedCopy received;
        const QString bytes = QDir(folder).filePath(QStringLiteral("chosen.sqlite"));
        try {
            files.copy(chosen, bytes);
            if (files.exists(chosen + QStringLiteral("-wal")))
                files.copy(chosen + QStringLiteral("-wal"), bytes + QStringLiteral("-wal"));
            if (files.exists(digestPath(chosen)))
                files.copy(digestPath(chosen), digestPath(bytes));
            received.description = CopyValidation::describeCopy(bytes);
            RestoreCandidate::rebuild(bytes, candidate);
            for (const QString& leftover : QStringList{bytes, bytes + QStringLiteral("-wal"),
                                                       bytes + QStringLiteral("-shm"), digestPath(bytes)})
                files.remove(leftover);
        } catch (...) {
            received.failure = std::current_exception();
        }
        return received;
    });
}

// Folders of preparations whose program stopped before it disposed of them. A preparation still
// held keeps its folder locked; one just made is not locked yet, so a folder is left alone until
// it (or its lock) is a minute old. Links and other users' folders are never followed nor removed.
QFuture<void> removeAbandonedFoldersOnWorker(RestoreFiles& files, const QString& own) {
    return QtConcurrent::run([&files, own]() {
        const QFileInfo ownFolder(own);
        const QFileInfoList folders = ownFolder.dir().entryInfoList(
            {initialRestoreFolderPrefix + QLatin1Char('*')},
            QDir::Dirs | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot);
        const QDateTime settled = QDateTime::currentDateTimeUtc().addSecs(-60);
        for (const QFileInfo& folder : folders) {
            if (folder.ownerId() != ownFolder.ownerId())
                continue;
            const QFileInfo lock(QDir(folder.absoluteFilePath()).filePath(QStringLiteral("terminal.lock")));
            const QFileInfo& made = lock.exists() ? lock : folder;
            if (made.lastModified().toUTC() > settled)
                continue;
            try {
                TerminalLock::acquire(folder.absoluteFilePath()).release();
                files.removeFolder(folder.absoluteFilePath());
            } catch (...) {
                // In use, or not ours to remove: the next preparation tries again.
            }
        }
    });
}

struct OpenedCandidate {
    std::shared_ptr<PosStore> store;
    Employee owner;
    std::exception_ptr failure;
};

// Opening runs the upgrade and the start-up repairs over the copy's whole history, so a worker
// opens the candidate and hands its connection over once the copy proved usable.
QFuture<OpenedCandidate> openCandidateOnWorker(const QString& candidate) {
    return QtConcurrent::run([candidate]() {
        OpenedCandidate opened;
        try {
            std::shared_ptr<PosStore> store = PosStore::open(candidate);
            if (store->session().publicDemo)
                throw PosException(QStringLiteral("La demo pública no sirve como copia del bar."));
            opened.owner = RestoreCandidate::soleOwner(*store);
            opened.store = std::move(store);
        } catch (...) {
            opened.failure = std::current_exception();
        }
        return opened;
    });
}

struct MarkedCandidate {
    QString auditId;
    std::exception_ptr failure;
};

// The worker takes the candidate's connection over: the checkpoint and the change of journal that
// close it write the marks into a file the size of the copy.
QFuture<MarkedCandidate> markCandidateOnWorker(std::shared_ptr<PosStore> candidate, const Employee& owner) {
    return QtConcurrent::run([candidate, owner]() {
        MarkedCandidate marked;
        try {
            marked.auditId = RestoreCandidate::markInitialRestore(*candidate, owner);
        } catch (...) {
            marked.failure = std::current_exception();
            candidate->close();
        }
        return marked;
    });
}

void discardPreparation(RestoreFiles& files, const std::shared_ptr<PosStore>& candidate,
                        const QString& folder) {
    if (candidate && candidate->isOpen())
        candidate->close();
    if (!folder.isEmpty())
        files.removeFolder(folder);
}

// Deleting a copy the size of a year takes longer than a frame.
QFuture<std::exception_ptr>
discardPreparationOnWorker(RestoreFiles& files, std::shared_ptr<PosStore> candidate, const QString& folder) {
    return QtConcurrent::run([&files, candidate, folder]() -> std::exception_ptr {
        try {
            discardPreparation(files, candidate, folder);
            return nullptr;
        } catch (...) {
            return std::current_exception();
        }
    });
}

// The candidate checked again and copied beside the live database, where it will take its name.
QFuture<std::exception_ptr> stageCandidate(RestoreFiles& files, const QString& candidate,
                                           const QString& staging) {
    return QtConcurrent::run([&files, candidate, staging]() -> std::exception_ptr {
        try {
            CopyValidation::verifyCopy(candidate);
            files.copy(candidate, staging);
            return nullptr;
        } catch (...) {
            return std::current_exception();
        }
    });
}

// The file that took the live name is a whole copy and this restore's.
QFuture<std::exception_ptr> checkRestoredLive(const QString& live, const QString& auditId) {
    return QtConcurrent::run([live, auditId]() -> std::exception_ptr {
        try {
            CopyValidation::verifyCopy(live);
            if (!RestoreCandidate::holdsRestore(live, auditId, QStringLiteral("backupRestoredAtSetup")))
                throw std::runtime_error("the live path does not hold the restored database");
            return nullptr;
        } catch (...) {
            return std::current_exception();
        }
    });
}

} // namespace

InitialBackupRestore::InitialBackupRestore(PosStore& liveStore, RestoreFiles* files)
    : m_live(liveStore), m_files(files ? *files : m_ownFiles) {}

InitialBackupRestore::~InitialBackupRestore() {
    try {
        release();
    } catch (...) {
    }
}

QCoro::Task<std::shared_ptr<InitialBackupRestore>>
InitialBackupRestore::prepare(PosStore& liveStore, QString path, RestoreFiles* files) {
    co_await VerifiedBackups(liveStore).requireEmptyInstallation();
    const QString chosen = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (isSameFile(chosen, liveStore.databasePath()))
        throw PosException(QStringLiteral("Elige una copia distinta de la base en uso."));

    std::shared_ptr<InitialBackupRestore> prepared(new InitialBackupRestore(liveStore, files));
    InitialBackupRestore& self = *prepared;
    std::exception_ptr failure;
    try {
        self.m_folder = self.m_files.temporaryFolder(QDir::tempPath(), initialRestoreFolderPrefix);
        self.m_folderLock = TerminalLock::acquire(self.m_folder);
        co_await removeAbandonedFoldersOnWorker(self.m_files, self.m_folder);
        self.m_candidatePath = QDir(self.m_folder).filePath(QStringLiteral("candidate.sqlite"));
        ReceivedCopy received =
            co_await receiveChosenCopy(self.m_files, chosen, self.m_folder, self.m_candidatePath);
        if (received.failure)
            std::rethrow_exception(received.failure);
        self.m_description = received.description;
        const QFileInfo chosenFile(chosen);
        self.m_description.path = chosen;
        self.m_description.modified = chosenFile.lastModified();
        self.m_description.sizeBytes = chosenFile.size();

        // An older schema is upgraded here, in the candidate, and the usual open-time repairs travel
        // into the restored database.
        OpenedCandidate opened = co_await openCandidateOnWorker(self.m_candidatePath);
        if (opened.failure)
            std::rethrow_exception(opened.failure);
        self.m_candidate = std::move(opened.store);
        self.m_owner = opened.owner;
        co_await VerifiedBackups(liveStore).requireEmptyInstallation();
        self.m_sourceName = chosenFile.fileName();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await self.dispose();
        std::rethrow_exception(failure);
    }
    co_return prepared;
}

QCoro::Task<RestoreResult> InitialBackupRestore::restore(QString pin, RestoreOptions options) {
    if (m_busy || m_disposed || m_used)
        throw chooseAgain();
    m_busy = true;
    std::exception_ptr failure;
    try {
        // Counted, locked out and audited in the candidate only: the chosen file keeps its own
        // counters, and these attempts travel into the restored database.
        const Employee checked = co_await m_candidate->verifyEmployeePin(m_owner.id, pin);
        if (checked.role != StaffRole::owner)
            throw PosException(QStringLiteral("Usa el PIN de Administración de la copia."));
        std::function<QCoro::Task<RestoreResult>()> run = [this, options]() { return body(options); };
        RestoreResult result = co_await VerifiedBackups(m_live).duringInitialRestore(std::move(run));
        m_busy = false;
        co_return result;
    } catch (...) {
        failure = std::current_exception();
    }
    m_busy = false;
    std::rethrow_exception(failure);
}

QCoro::Task<RestoreResult> InitialBackupRestore::body(RestoreOptions options) {
    // From here on this preparation is spent, whatever happens.
    m_used = true;
    RestoreFiles& files = m_files;
    const auto fault = [&options](RestoreStep step) {
        if (options.fault)
            options.fault(step);
    };
    const QString candidate = m_candidatePath;
    QFuture<MarkedCandidate> marking = markCandidateOnWorker(std::exchange(m_candidate, nullptr), m_owner);
    const MarkedCandidate marked = co_await marking;
    if (marked.failure)
        std::rethrow_exception(marked.failure);
    const QString auditId = marked.auditId;
    DatabaseSwap::requireWhole(files, candidate);

    const QString live = QDir::cleanPath(QFileInfo(m_live.databasePath()).absoluteFilePath());
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString previous = live + QStringLiteral(".antes-restauracion-") + id + QStringLiteral(".sqlite");
    const QString retained = live + QStringLiteral(".retencion-") + id + QStringLiteral(".sqlite");
    const QString staging = live + QStringLiteral(".restaurada-") + id + QStringLiteral(".sqlite");

    bool liveClosed = false;
    std::optional<DatabaseSwap> swap;
    std::exception_ptr failure;
    try {
        fault(RestoreStep::candidateVerify);
        fault(RestoreStep::restoredCopy);
        if (const std::exception_ptr staged = co_await stageCandidate(files, candidate, staging))
            std::rethrow_exception(staged);
        fault(RestoreStep::preRestoreCopy);
        if (const std::exception_ptr copied = co_await VerifiedBackups::copyOnWorker(live, previous))
            std::rethrow_exception(copied);
        if (options.beforeReplace)
            co_await options.beforeReplace();
        co_await VerifiedBackups(m_live).requireEmptyInstallation();

        fault(RestoreStep::checkpoint);
        RestoreCandidate::releaseLive(m_live);
        liveClosed = true;
        swap.emplace(files, live, staging, retained);
        swap->swap();
        fault(RestoreStep::reopen);
        if (const std::exception_ptr unchecked = co_await checkRestoredLive(live, auditId))
            std::rethrow_exception(unchecked);
        files.remove(staging);
        co_return RestoreResult{live, previous};
    } catch (...) {
        failure = std::current_exception();
    }

    std::exception_ptr rollBackFailure;
    try {
        if (swap)
            swap->rollBack();
    } catch (...) {
        rollBackFailure = std::current_exception();
    }
    try {
        files.remove(staging);
    } catch (...) {
    }
    if (rollBackFailure)
        std::rethrow_exception(rollBackFailure);
    if (liveClosed)
        throw PosException(notCompleted);
    std::rethrow_exception(failure);
}

QCoro::Task<void> InitialBackupRestore::dispose() {
    if (m_disposed)
        co_return;
    if (m_busy)
        throw std::logic_error("Restauración en curso");
    m_disposed = true;
    m_folderLock.release();
    QFuture<std::exception_ptr> discarded = discardPreparationOnWorker(
        m_files, std::exchange(m_candidate, nullptr), std::exchange(m_folder, QString()));
    if (const std::exception_ptr failure = co_await discarded)
        std::rethrow_exception(failure);
}

void InitialBackupRestore::release() {
    if (m_disposed)
        return;
    m_disposed = true;
    m_folderLock.release();
    discardPreparation(m_files, std::exchange(m_candidate, nullptr), m_folder);
}

} // namespace norvan
