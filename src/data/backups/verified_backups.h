#pragma once

#include "data/store/pos_store.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QFuture>
#include <QString>
#include <QStringList>
#include <exception>
#include <optional>

namespace norvan {

// Today's automatic copy, decided before it is written.
struct AutomaticCopyPlan {
    QString target;
    QString folder;
    QDate today;
    // The automatic copies found before writing: the only candidates for pruning.
    QStringList before;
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

private:
    PosStore& m_store;
};

} // namespace norvan
