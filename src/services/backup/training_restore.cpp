/*
 * Replaces the open store's database with one rebuilt from a chosen copy, after the current owner
 * confirms by PIN. The copy becomes a candidate in a private folder, then a file beside the live
 * database, and DatabaseSwap finally gives that file the live name. Steps that can be refused
 * cheaply come first, and the store is closed only just before the swap. One catch block undoes
 * what was done, and liveClosed decides there whether work resumes or a restart is demanded. After
 * a success the retained file stays beside the live one.
 */
#include "services/backup/training_restore.h"

#include "data/backups/copy_validation.h"
#include "data/backups/restore_candidate.h"
#include "data/backups/restore_numbering.h"
#include "services/backup/database_swap.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>
#include <memory>
#include <optional>

namespace norvan {
namespace {

const QString interrupted = QStringLiteral(
    "Restauración interrumpida. Base anterior conservada: reinicia el TPV antes de continuar.");

// Each call draws a new identifier, so the side files of one restore do not share it. Keeping them
// in the live folder lets the swap link and rename within one directory.
QString sideName(const QString& live, const char* kind) {
    return live + QLatin1String(kind) + QUuid::createUuid().toString(QUuid::WithoutBraces) +
           QStringLiteral(".sqlite");
}

} // namespace

QCoro::Task<RestoreResult> restoreTrainingBackup(PosStore& store, QString path, QString pin,
                                                 RestoreOptions options) {
    // Lives in the coroutine frame, so the reference below stays valid across each co_await.
    RestoreFiles ownFiles;
    RestoreFiles& files = options.files ? *options.files : ownFiles;
    const auto fault = [&options](RestoreStep step) {
        if (options.fault)
            options.fault(step);
    };

    if (store.session().publicDemo)
        throw PosException(QStringLiteral("La demo pública no restaura bases de otros terminales."));
    const Employee owner = store.requireActor(true);
    const Employee authorised = co_await store.verifyEmployeePin(owner.id, pin);
    // The session may have changed or the store closed while the PIN was being checked, so the
    // actor is compared again with the one read before the wait.
    if (authorised.role != StaffRole::owner || !store.session().actor ||
        store.session().actor->id != owner.id || !store.isOpen())
        throw PosException(QStringLiteral("Debe autorizar la Administración actual."));

    const QString storePath = store.databasePath();
    if (storePath.isEmpty() || storePath == QLatin1String(":memory:"))
        throw PosException(QStringLiteral("Elige una copia distinta de la base en uso."));
    const QString live = QDir::cleanPath(QFileInfo(storePath).absoluteFilePath());
    const QString copy = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (isSameFile(live, copy))
        throw PosException(QStringLiteral("Elige una copia distinta de la base en uso."));
    // Runs before beforeReplace, so an invalid copy is refused while the other work is still
    // running.
    CopyValidation::verifyCopy(copy);

    if (options.beforeReplace)
        co_await options.beforeReplace();

    // Declared outside the try so the catch block can see how far the restore got: an empty string
    // or an empty optional means that step left nothing to undo.
    QString folder;
    QString restored;
    bool liveClosed = false;
    std::optional<DatabaseSwap> swap;
    try {
        const QList<RestoreGap> gaps = RestoreNumbering(store).restoreGaps(copy);
        const QMap<QString, qint64> liveMaxima = RestoreNumbering(store).liveMaxima();

        // Beside the live database, owner-only: the candidate is the business's data in the clear,
        // and a stopped restore leaves it where the next start removes it.
        folder = files.temporaryFolder(QFileInfo(live).absolutePath(), QStringLiteral("norvan-restore-"));
        const QString candidate = QDir(folder).filePath(QStringLiteral("candidate.sqlite"));
        const QString previous = sideName(live, ".antes-restauracion-");
        restored = sideName(live, ".restaurada-");
        const QString retained = sideName(live, ".retencion-");

        fault(RestoreStep::candidateCopy);
        RestoreCandidate::rebuild(copy, candidate);
        const QString auditId = RestoreCandidate::prepare(candidate, owner, liveMaxima, gaps);
        fault(RestoreStep::candidateVerify);
        CopyValidation::verifyCopy(candidate);
        DatabaseSwap::requireWhole(files, candidate);
        fault(RestoreStep::restoredCopy);
        files.copy(candidate, restored);

        // The wait in beforeReplace came after the PIN check and may have let another person sign
        // in. No co_await follows before the swap.
        if (!store.session().actor || store.session().actor->id != owner.id)
            throw PosException(QStringLiteral("La sesión cambió: vuelve a autorizar la restauración."));
        fault(RestoreStep::preRestoreCopy);
        // Taken while the store is still open, since releaseLive closes it next.
        store.backup(previous);

        fault(RestoreStep::checkpoint);
        RestoreCandidate::releaseLive(store);
        liveClosed = true;

        swap.emplace(files, live, restored, retained);
        swap->swap();
        fault(RestoreStep::reopen);
        CopyValidation::verifyCopy(live);
        // The old database would pass verifyCopy too; only the audit id returned by prepare shows
        // that the live path holds this restore.
        if (!RestoreCandidate::holdsRestore(live, auditId))
            throw std::runtime_error("the live path does not hold the restored database");

        files.removeFolder(folder);
        // The swap has already moved this file to the live path, so normally there is nothing left
        // to remove.
        files.remove(restored);
        co_return RestoreResult{live, previous};
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        std::exception_ptr rollBackFailure;
        try {
            // Rolling back comes before the clean-up, so the old database is back at the live path
            // before side files are deleted.
            if (swap)
                swap->rollBack();
        } catch (...) {
            rollBackFailure = std::current_exception();
        }
        if (!folder.isEmpty())
            files.removeFolder(folder);
        try {
            if (!restored.isEmpty())
                files.remove(restored);
        } catch (...) {
        }
        // Once the store is closed the stopped work has no database to return to, so it is resumed
        // only before that point.
        if (!liveClosed && options.resumeAfterFailure)
            options.resumeAfterFailure();
        // A failed roll-back outranks the first failure, because the message below promises that
        // the previous database was kept.
        if (rollBackFailure)
            std::rethrow_exception(rollBackFailure);
        if (liveClosed)
            throw PosException(interrupted);
        std::rethrow_exception(failure);
    }
}

} // namespace norvan
