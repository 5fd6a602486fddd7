/*
 * Copies the live database file on a worker thread and does the work around it, such as checks,
 * settings, audit rows and removal of old files, in the calling code. The daily copy goes through
 * three steps in order: a plan, the copy, and the record of it. Two settings, the day and the time
 * of the last good copy, link these runs: they are written after a copy succeeds and read to
 * decide whether another is due. The owner's copies check the session before the wait and again
 * after it. A separate check refuses a first-start restore over existing data.
 */
#include "data/backups/verified_backups.h"

#include "data/backups/backup_files.h"
#include "data/store/database_copy.h"
#include "data/store/file_modes.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrent>
#include <algorithm>
#include <exception>

namespace norvan {
namespace {

constexpr int defaultRetention = 14;

QString newUuid() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// A setting that is empty or not a number gives 14. A number is held between 2 and 90, so 0
// becomes 2 and 365 becomes 90.
int retentionDays(PosStore& store) {
    bool ok = false;
    const int days = store.setting(QStringLiteral("backupRetention")).trimmed().toInt(&ok);
    return std::clamp(ok ? days : defaultRetention, 2, 90);
}

// The prefix "norvan-auto-" is 12 characters long, so the 10 after it are the date. A name that
// does not fit gives an invalid date, and prune leaves that file alone.
QDate dayOf(const QString& path) {
    return QDate::fromString(QFileInfo(path).fileName().mid(12, 10), QStringLiteral("yyyy-MM-dd"));
}

// Deletes the automatic copies of days beyond the retention. Days after today (a clock once
// ahead) are kept and not counted.
void prune(PosStore& store, const QString& folder, const QStringList& before, const QDate& today,
           const QString& written) {
    // Today goes in first because the copy just written is not in `before`. What is counted is
    // days that have a copy, not calendar days: with a retention of 3, today the 10th and copies
    // of the 9th, 5th and 1st, the 10th, 9th and 5th stay and the 1st goes.
    QList<QDate> days{today};
    for (const QString& path : before) {
        const QDate day = dayOf(path);
        if (day.isValid() && day < today && !days.contains(day))
            days.append(day);
    }
    std::sort(days.begin(), days.end(), std::greater<>());
    days = days.mid(0, retentionDays(store));

    const QString home = QDir(folder).absolutePath();
    const QString database = QFileInfo(store.databasePath()).absoluteFilePath();
    for (const QString& path : before) {
        const QDate day = dayOf(path);
        if (!day.isValid() || day > today || days.contains(day))
            continue;
        const QFileInfo file(path);
        // Last check before deleting: the file must sit directly in the backup folder and be
        // neither the live database nor the new copy. A mismatch stops the whole rotation, but
        // files removed earlier in the loop stay removed.
        if (file.absoluteDir().absolutePath() != home || file.absoluteFilePath() == database ||
            file.absoluteFilePath() == QFileInfo(written).absoluteFilePath())
            throw PosException(QStringLiteral("No se ha podido validar la rotación de copias."));
        backupfiles::removeCopy(path);
    }
}

} // namespace

// The worker gets its own copies of the two paths and never touches the store. A failure comes
// back as the result, not as an exception of the future, so it keeps its type for the caller to
// rethrow or tell apart.
QFuture<std::exception_ptr> VerifiedBackups::copyOnWorker(const QString& source, const QString& target) {
    return QtConcurrent::run([source, target]() -> std::exception_ptr {
        try {
            backupfiles::verifiedFileCopy(source, target);
            return nullptr;
        } catch (...) {
            return std::current_exception();
        }
    });
}

QCoro::Task<QString> VerifiedBackups::verifiedCopy(QString path) {
    // Taken before the wait, so that nothing after it needs this object; the store itself must
    // outlive the task.
    PosStore& store = m_store;
    if (pathTaken(path))
        throw PosException(QStringLiteral("La copia ya existe. Elige otro nombre."));
    const std::exception_ptr failure = co_await copyOnWorker(store.databasePath(), path);
    if (failure)
        std::rethrow_exception(failure);
    co_return path;
}

std::optional<AutomaticCopyPlan> VerifiedBackups::automaticCopyPlan() {
    if (backupfiles::copiesOff(m_store))
        return std::nullopt;
    // A terminal nobody has set up yet holds nothing worth keeping, and restored it would take a
    // working terminal back to its first start.
    if (!sql::integer(internal(m_store).database(),
                      "SELECT 1 FROM employees WHERE role = 'owner' AND active = 1 LIMIT 1"))
        return std::nullopt;
    AutomaticCopyPlan plan;
    plan.today = backupfiles::today(m_store);
    const QString day = backupfiles::dayText(plan.today);
    plan.folder = backupfiles::folder(m_store);
    ensureOwnerOnlyFolder(plan.folder);
    // Copies cut short by a stopped process; a younger one may still be under way.
    removePartialCopies(plan.folder, QDateTime::currentDateTime().addSecs(-3600));
    // Listed before the new copy exists, so the new file can never be a candidate for pruning.
    plan.before = backupfiles::matching(plan.folder, backupfiles::automaticPattern());

    const QString prefix = QStringLiteral("norvan-auto-") + day + QLatin1Char('-');
    // A day closed since the last copy gets a copy of its own, which the pruning of working records
    // waits for.
    const QString lastClose =
        sql::text(internal(m_store).database(), "SELECT MAX(closedAt) FROM businessDays").value_or(QString());
    // Three things must hold: the last copy is of today, it is no older than the last closed day,
    // and a file of today is still in the folder. A copy at 09:00 followed by a close at 23:00
    // fails the second, so another is made. With no closed day the text is empty and the second
    // holds.
    const bool todayDone = m_store.setting(QStringLiteral("backupLastDay")) == day &&
                           m_store.setting(QStringLiteral("backupLastSuccess")) >= lastClose &&
                           std::any_of(plan.before.begin(), plan.before.end(), [&](const QString& path) {
                               return QFileInfo(path).fileName().startsWith(prefix);
                           });
    if (todayDone)
        return std::nullopt;
    // The random part lets a second copy of the same day stand beside the first.
    plan.target = QDir(plan.folder).filePath(prefix + newUuid() + QStringLiteral(".sqlite"));
    // Read before the copy starts: a day closed while the copy is being written is later than this
    // time, so the next plan asks for another copy.
    plan.startedAt = m_store.now();
    if (pathTaken(plan.target))
        throw PosException(QStringLiteral("La copia ya existe. Elige otro nombre."));
    return plan;
}

// To be called only once the copy has succeeded. The day comes from the plan, not from the clock,
// so a copy that ends after midnight is recorded under the day in its file name.
void VerifiedBackups::recordAutomaticCopy(const AutomaticCopyPlan& plan) {
    PosStore& store = m_store;
    const QString day = backupfiles::dayText(plan.today);
    // Hand-written: the copy runs at start with nobody signed in, outside the write path's gates.
    internal(store).transaction([&](SQLite::Database& db) {
        sql::exec(db, "INSERT OR REPLACE INTO settings(key, value) VALUES ('backupLastDay', ?)", day);
        sql::exec(db, "INSERT OR REPLACE INTO settings(key, value) VALUES ('backupLastSuccess', ?)",
                  plan.startedAt.isEmpty() ? store.now() : plan.startedAt);
        internal(store).audit(db, QStringLiteral("automaticBackup"), QStringLiteral("local"),
                              QStringLiteral("Copia comprobada · ") + day);
    });
    // Runs after the transaction, so a failure while deleting old files does not undo the record
    // of the new copy.
    prune(store, plan.folder, plan.before, plan.today, plan.target);
}

QCoro::Task<std::optional<QString>> VerifiedBackups::automaticBackup() {
    PosStore& store = m_store;
    const std::optional<AutomaticCopyPlan> plan = VerifiedBackups(store).automaticCopyPlan();
    if (!plan)
        co_return std::nullopt;
    const std::exception_ptr failure = co_await copyOnWorker(store.databasePath(), plan->target);
    // Leaves before anything is recorded, so the settings still describe the previous copy and the
    // next call plans again.
    if (failure)
        std::rethrow_exception(failure);
    VerifiedBackups(store).recordAutomaticCopy(*plan);
    co_return plan->target;
}

bool VerifiedBackups::backupOverdue() {
    if (backupfiles::copiesOff(m_store))
        return false;
    const QDateTime last =
        QDateTime::fromString(m_store.setting(QStringLiteral("backupLastSuccess")), Qt::ISODate);
    // An empty or unreadable time counts as no copy at all.
    if (!last.isValid())
        return true;
    // Whole hours, rounded down: 23 h 59 min gives 23 and is not overdue, 24 h exactly is. A last
    // copy dated ahead of the clock gives a negative number and passes this test.
    if (last.secsTo(m_store.timeSource()()) / 3600 >= 24)
        return true;
    const QString folder = backupfiles::folder(m_store);
    if (!QFileInfo(folder).isDir())
        return true;
    // Looks for the day that was recorded, not for today: last night's copy still counts this
    // morning as long as its file is there.
    const QString prefix =
        QStringLiteral("norvan-auto-") + m_store.setting(QStringLiteral("backupLastDay")) + QLatin1Char('-');
    const QStringList copies = backupfiles::matching(folder, backupfiles::automaticPattern());
    return std::none_of(copies.begin(), copies.end(),
                        [&](const QString& path) { return QFileInfo(path).fileName().startsWith(prefix); });
}

QCoro::Task<QString> VerifiedBackups::exportRecoveryCopy(QString folder) {
    PosStore& store = m_store;
    // The owner and the access key are kept to compare after the wait, during which someone else
    // may sign in.
    const Employee owner = store.requireActor(true);
    const QString key = store.accessKey();
    if (!QFileInfo(folder).isDir())
        throw PosException(QStringLiteral("Elige una carpeta existente."));
    const QString target =
        QDir(folder).filePath(QStringLiteral("norvan-recuperacion-") + newUuid() + QStringLiteral(".sqlite"));
    const QString written = co_await VerifiedBackups(store).verifiedCopy(target);
    // If the session changed, this throws before the audit row is written, and the finished copy
    // stays in the folder, as the message says.
    store.requireActor(true);
    store.requireSameSession(
        owner.id, key,
        QStringLiteral("La sesión cambió. La copia comprobada se conserva en la carpeta elegida."));
    // Hand-written: one audit row of an owner check the lines above ran after the wait.
    internal(store).audit(internal(store).database(), QStringLiteral("recoveryCopy"), owner.id,
                          QStringLiteral("Copia íntegra solicitada por la propiedad"));
    co_return written;
}

QCoro::Task<void> VerifiedBackups::ownerCopy(QString path) {
    PosStore& store = m_store;
    // A database in memory has no file to copy from: the store copies it through its connection.
    if (backupfiles::inMemory(store)) {
        store.backup(path);
        co_return;
    }
    const Employee owner = store.requireActor(true);
    const QString key = store.accessKey();
    if (pathTaken(path))
        throw PosException(QStringLiteral("Elige un nombre nuevo para no sobrescribir otra copia."));
    const std::exception_ptr failure = co_await copyOnWorker(store.databasePath(), path);
    // A PosException already carries a message for the user and passes unchanged; any other
    // failure is replaced by one general message.
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const PosException&) {
            throw;
        } catch (...) {
            throw PosException(QStringLiteral("La copia no ha superado la comprobación."));
        }
    }
    // Same second check as in exportRecoveryCopy: on a changed session the file stays and no audit
    // row is written.
    store.requireActor(true);
    store.requireSameSession(
        owner.id, key,
        QStringLiteral("La sesión cambió. La copia comprobada se conserva en el archivo elegido."));
    // Hand-written: the owner check above ran again after the wait.
    internal(store).audit(internal(store).database(), QStringLiteral("backupCreated"),
                          QStringLiteral("local"));
}

QCoro::Task<void> VerifiedBackups::requireEmptyInstallation() {
    PosStore& store = m_store;
    // The path is asked for only when the store is open; a closed store gives an empty one and is
    // refused below.
    const QString path = store.isOpen() ? store.databasePath() : QString();
    if (!store.isOpen() || store.session().publicDemo || store.session().actor || path.isEmpty() ||
        path == QLatin1String(":memory:"))
        throw PosException(QStringLiteral("Restaura desde Copias en Administración."));
    // One query per business table, in a fixed order.
    static const char* const businessRowQueries[] = {
        "SELECT 1 FROM employees LIMIT 1",    "SELECT 1 FROM products LIMIT 1",
        "SELECT 1 FROM families LIMIT 1",     "SELECT 1 FROM rooms LIMIT 1",
        "SELECT 1 FROM diningTables LIMIT 1", "SELECT 1 FROM orders LIMIT 1",
        "SELECT 1 FROM lines LIMIT 1",        "SELECT 1 FROM payments LIMIT 1",
        "SELECT 1 FROM receipts LIMIT 1",     "SELECT 1 FROM refunds LIMIT 1",
        "SELECT 1 FROM shifts LIMIT 1",       "SELECT 1 FROM cashMoves LIMIT 1",
        "SELECT 1 FROM dayClosures LIMIT 1",  "SELECT 1 FROM customerDocuments LIMIT 1",
        "SELECT 1 FROM testInvoices LIMIT 1",
    };
    // Read-only, outside the write path: any row counts, archived or inactive ones too.
    internal(store).transaction([](SQLite::Database& db) {
        // An empty table yields no value, and a single row is enough to refuse. A new table of
        // business data must be added to the list above, or its rows would not stop a restore.
        for (const char* query : businessRowQueries) {
            if (sql::integer(db, query))
                throw PosException(QStringLiteral("Este TPV ya contiene datos. No se sustituyen desde el "
                                                  "inicio; usa Copias en Administración."));
        }
    });
    // Nothing is waited for here; this makes the function a coroutine, so its exceptions reach the
    // caller through the task when it is awaited.
    co_return;
}

} // namespace norvan
