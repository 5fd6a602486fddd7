/*
 * Makes automatic copies of the database on a timer and prunes working records after a check that
 * did not fail. Callers that arrive during a check wait for its end signal instead of starting
 * another. The result of the last check is kept in members, where copyNow reads it. The copy is
 * written on a worker, while planning, recording and pruning run in the coroutines, which test a
 * guarded pointer after waiting.
 */
#include "services/backup/automatic_copy_schedule.h"

#include "data/backups/verified_backups.h"
#include "data/backups/working_record_pruning.h"
#include "domain/pos_exception.h"
#include "services/app_version.h"
#include "services/error_log.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QPointer>

namespace norvan {

AutomaticCopySchedule::AutomaticCopySchedule(PosStore& store, QObject* parent)
    : QObject(parent), m_store(store), m_copier([this] { return automaticCopy(); }) {
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { launch(); });
}

AutomaticCopySchedule::~AutomaticCopySchedule() {
    m_writing.waitForFinished();
}

QCoro::Task<std::optional<QString>> AutomaticCopySchedule::automaticCopy() {
    // The steps one by one, so that a schedule gone with its screen touches no store afterwards.
    QPointer<AutomaticCopySchedule> self(this);
    PosStore& store = m_store;
    const std::optional<AutomaticCopyPlan> plan = VerifiedBackups(store).automaticCopyPlan();
    if (!plan)
        co_return std::nullopt;
    // Kept in a member so that the destructor can wait for the worker. The plan is recorded only
    // after the write succeeds, so a failed copy is not counted as made.
    m_writing = VerifiedBackups::copyOnWorker(store.databasePath(), plan->target);
    const std::exception_ptr failure = co_await QFuture<std::exception_ptr>(m_writing);
    if (!self)
        co_return std::nullopt;
    if (failure)
        std::rethrow_exception(failure);
    VerifiedBackups(store).recordAutomaticCopy(*plan);
    co_return plan->target;
}

QCoro::Task<void> AutomaticCopySchedule::pruneWorkingRecords() {
    QPointer<AutomaticCopySchedule> self(this);
    PosStore& store = m_store;
    m_pruning = true;
    std::exception_ptr failure;
    try {
        WorkingRecordPruning pruning(store);
        // Nothing is pruned when the store is closed or the pruning gives a refusal; the flag and
        // the end signal are still handled below.
        if (store.isOpen() && !pruning.refusal()) {
            while (pruning.step()) {
                // The till never waits for more than one batch, and the log's checkpoint finds the
                // quiet it waits for between two.
                co_await QCoro::sleepFor(WorkingRecordPruning::pause);
                if (!self)
                    co_return;
                // Tested after each pause because a stop or a closing store can happen during it;
                // the next batch is then not started.
                if (m_stopping || !store.isOpen())
                    break;
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        recordUnexpectedError(store.databasePath(), describeError(failure), {},
                              QString::fromLatin1(applicationVersion),
                              QStringLiteral("Limpieza de registros"));
    // Cleared before the signal, so whoever was waiting finds the pruning ended.
    m_pruning = false;
    Q_EMIT pruningFinished();
}

void AutomaticCopySchedule::start() {
    m_stopping = false;
    m_timer.start();
    launch();
}

void AutomaticCopySchedule::launch() {
    // A check keeps its own failures; nothing is left for the caller to await.
    checkCopies().then([] {}, [](const std::exception&) {});
}

QCoro::Task<void> AutomaticCopySchedule::checkCopies() {
    QPointer<AutomaticCopySchedule> self(this);
    if (m_checking) {
        co_await qCoro(this, &AutomaticCopySchedule::checkFinished);
        co_return;
    }
    // Set before the first await, so a call that arrives during the copy joins this check. The
    // last copy is cleared too, so that an old path cannot pass for this check's result.
    m_checking = true;
    m_lastCopy.reset();
    std::exception_ptr failure;
    try {
        const std::optional<QString> made = co_await m_copier();
        if (self)
            m_lastCopy = made;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // The details go to the error log and the screen gets a fixed sentence. A later check without
    // failure clears it, even if no copy was due.
    if (failure) {
        recordUnexpectedError(m_store.databasePath(), describeError(failure), {},
                              QString::fromLatin1(applicationVersion), QStringLiteral("Copia automática"));
        m_error = QStringLiteral("No se pudo guardar la copia automática. Revisa el destino.");
    } else {
        m_error.reset();
    }
    try {
        // A closed store counts as not overdue, but a lookup that throws counts as overdue, so the
        // doubt is shown.
        m_overdue = m_store.isOpen() && VerifiedBackups(m_store).backupOverdue();
    } catch (...) {
        m_overdue = true;
    }
    m_checking = false;
    // Both signals come after the results are stored and the checking flag is down. The guarded
    // pointer is tested again afterwards because a slot may delete the schedule.
    Q_EMIT stateChanged(m_error, m_overdue);
    Q_EMIT checkFinished();
    // Not awaited: a copy asked for now does not wait for the pruning that follows a check.
    if (self && !failure && !m_pruning && !m_stopping)
        pruneWorkingRecords().then([] {}, [](const std::exception&) {});
}

QCoro::Task<std::optional<QString>> AutomaticCopySchedule::copyNow() {
    QPointer<AutomaticCopySchedule> self(this);
    if (m_checking) {
        co_await qCoro(this, &AutomaticCopySchedule::checkFinished);
        if (!self)
            co_return std::nullopt;
        // A joined check that failed or made no copy is not the answer: the call goes on to a
        // check of its own, and only that one's error is thrown.
        if (m_lastCopy) {
            const std::optional<QString> made = m_lastCopy;
            co_return made;
        }
    }
    co_await checkCopies();
    if (!self)
        co_return std::nullopt;
    if (m_error)
        throw PosException(*m_error);
    const std::optional<QString> made = m_lastCopy;
    co_return made;
}

QCoro::Task<void> AutomaticCopySchedule::stopAndWait() {
    m_timer.stop();
    // Set before waiting, so that a running pruning stops after its batch and the check being
    // waited for does not start a new one. That is why the check is awaited first and the pruning
    // second.
    m_stopping = true;
    QPointer<AutomaticCopySchedule> self(this);
    if (m_checking)
        co_await qCoro(this, &AutomaticCopySchedule::checkFinished);
    if (self && m_pruning)
        co_await qCoro(this, &AutomaticCopySchedule::pruningFinished);
}

} // namespace norvan
