#pragma once

#include "data/store/pos_store.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QFuture>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <optional>

namespace norvan {

// Today's automatic copy, decided before it is written.
struct AutomaticCopyPlan {
    QString target;
    QString folder;
    QDate today;
    // The automatic copies found before writing: the only candidates for pruning.
    QStringList before;
    // The store clock when the copy was decided: the copy holds everything written before it.
    QString startedAt;
};

// Verified copies of the live database, written and checked on a worker so the till never waits
// for them: the daily automatic copy with its retention, and the owner's recovery copy.
class VerifiedBackups {
public:
    explicit VerifiedBackups(PosStore& store) : m_store(store) {}

    // A checked copy at a path where nothing exists yet; gives the path.
    QCoro::Task<QString> verifiedCopy(QString path);
    // Today's copy when it is missing, then the pruning of days beyond the retention. None when no
    // copy was needed or possible (in memory, public demo, training). Needs nobody signed in.
    QCoro::Task<std::optional<QString>> automaticBackup();
    // The steps of automaticBackup, for a caller that must outlive neither the store nor the copy:
    // none when no copy is needed; the copy on a worker (its failure as the result); then the
    // settings, the audit row and the pruning.
    std::optional<AutomaticCopyPlan> automaticCopyPlan();
    static QFuture<std::exception_ptr> copyOnWorker(const QString& source, const QString& target);
    void recordAutomaticCopy(const AutomaticCopyPlan& plan);
    // No automatic copy in the last 24 hours, or its file is gone.
    bool backupOverdue();
    // The owner's full copy into an existing folder.
    QCoro::Task<QString> exportRecoveryCopy(QString folder);
    // The owner's full copy to a chosen file that must not exist yet, checked on a worker and
    // audited as the store's own backup is.
    QCoro::Task<void> ownerCopy(QString path);

    // A restore at first start replaces the whole database, so it is taken only by an open file
    // store that is no public demo, has nobody signed in and holds no business row (settings,
    // logs and queues may hold rows).
    QCoro::Task<void> requireEmptyInstallation();
    // One first-start restore at a time on the store, with the empty installation checked again
    // under the store's flag, which also holds off the first-run setup while the body runs.
    template <typename Result>
    QCoro::Task<Result> duringInitialRestore(std::function<QCoro::Task<Result>()> body);

private:
    PosStore& m_store;
};

template <typename Result>
QCoro::Task<Result> VerifiedBackups::duringInitialRestore(std::function<QCoro::Task<Result>()> body) {
    PosStore& store = m_store;
    // Tested and set with no wait between them: two restores cannot both start.
    if (store.session().restoreInProgress)
        throw PosException(QStringLiteral("Ya hay una restauración en curso."));
    store.setRestoreInProgress(true);
    std::exception_ptr failure;
    try {
        co_await VerifiedBackups(store).requireEmptyInstallation();
        Result result = co_await body();
        store.setRestoreInProgress(false);
        co_return result;
    } catch (...) {
        failure = std::current_exception();
    }
    store.setRestoreInProgress(false);
    std::rethrow_exception(failure);
}

} // namespace norvan
