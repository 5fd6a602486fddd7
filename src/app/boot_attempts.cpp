/*
 * Runs the attempts to open the store and keeps their state for the boot page. request() starts
 * run(), which awaits the opener, records a store or a failure, and announces it through changed()
 * and, on success, delivered(). lockedStoreOpener() supplies an opener that does the blocking work
 * on a worker thread and brings the result back. State is changed before the signals go out, so
 * that a slot reads the new phase.
 */
#include "app/boot_attempts.h"

#include "data/settings/tpv_config_changes.h"
#include "data/settings/tpv_operations.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace norvan {

BootFailureText bootFailureText(StorageFailureKind kind) {
    switch (kind) {
    case StorageFailureKind::alreadyOpen:
        return {
            QStringLiteral("Este TPV ya está abierto"),
            QStringLiteral("Cierra la otra ventana de Norvan, aunque sea de una versión anterior, y pulsa "
                           "Reintentar. No borres terminal.lock ni abras dos versiones a la vez.")};
    case StorageFailureKind::permission:
        return {QStringLiteral("No se puede acceder a la carpeta de datos"),
                QStringLiteral(
                    "Comprueba que tu usuario puede escribir en la carpeta de datos y que la unidad está "
                    "disponible. No reinstales ni cambies de carpeta para crear un bar vacío.")};
    case StorageFailureKind::full:
        return {
            QStringLiteral("No queda espacio para abrir el TPV"),
            QStringLiteral("Libera espacio en la unidad de datos y pulsa Reintentar. Conserva la base y sus "
                           "archivos de diario.")};
    case StorageFailureKind::damaged:
        return {
            QStringLiteral("Hay que revisar el almacenamiento local"),
            QStringLiteral("No borres ni sustituyas la base ni sus diarios. Conserva una copia completa con "
                           "Norvan cerrado y contacta con soporte para revisar el diagnóstico.")};
    // Shares the general text below, which also serves a kind that has no case here.
    case StorageFailureKind::unavailable:
        break;
    }
    return {QStringLiteral("No se ha podido abrir el TPV"),
            QStringLiteral(
                "Pulsa Reintentar. Si continúa, envía a soporte el diagnóstico indicado. No reinstales ni "
                "borres tus datos.")};
}

BootAttempts::BootAttempts(Opener opener, QObject* parent) : QObject(parent), m_opener(std::move(opener)) {}

void BootAttempts::request() {
    // Repeated presses of the retry button end here, and a delivered store is final: no later
    // request opens the file again.
    if (m_inFlight || m_phase == Phase::delivered)
        return;
    // Set before run() is called, because the coroutine starts at once and might even finish
    // before the call returns.
    m_inFlight = true;
    ++m_started;
    m_phase = Phase::opening;
    m_failure.reset();
    m_copyPercent.reset();
    Q_EMIT changed();
    run().then([] {}, [](const std::exception&) {});
}

QCoro::Task<void> BootAttempts::run() {
    // This pointer lives in the coroutine's own frame, so it can still be asked after the wait
    // whether the object exists. Members may be touched only once it has answered yes.
    const QPointer<BootAttempts> self(this);
    const Opener opener = m_opener; // outlives this object while the open runs
    // Heard on the opening worker: handed to the event loop, where the object may be gone.
    const CopyProgress progress = [self](int percent) {
        // The application object receives the call because it outlives the attempts; `self` is
        // then tested on its thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, percent] {
                if (self)
                    self->copied(percent);
            },
            Qt::QueuedConnection);
    };
    BootOutcome outcome;
    try {
        outcome = co_await opener(progress);
    } catch (...) {
        outcome.failure = TerminalStorageFailure(StorageFailureKind::unavailable, std::nullopt);
    }
    if (!self) {
        if (outcome.opened) {
            // The store closes before the lock is released, so that another process cannot get the
            // lock while the file is still open here.
            if (outcome.opened->store)
                outcome.opened->store->close();
            outcome.opened->lock.release();
        }
        co_return;
    }
    m_inFlight = false;
    m_copyPercent.reset();
    if (outcome.opened) {
        m_opened = std::move(*outcome.opened);
        m_phase = Phase::delivered;
        Q_EMIT changed();
        Q_EMIT delivered();
    } else {
        // An outcome with neither store nor failure counts as unavailable. The failed phase thus
        // always comes with a failure, which the boot page reads without checking.
        m_failure =
            outcome.failure.value_or(TerminalStorageFailure(StorageFailureKind::unavailable, std::nullopt));
        m_phase = Phase::failed;
        Q_EMIT changed();
    }
}

void BootAttempts::copied(int percent) {
    // A percentage still queued when the attempt ended must not bring the copy progress back.
    if (!m_inFlight)
        return;
    m_copyPercent = percent;
    Q_EMIT changed();
}

BootAttempts::Opener BootAttempts::lockedStoreOpener(QString path, std::chrono::milliseconds lockWait) {
    return [path, lockWait](CopyProgress progress) -> QCoro::Task<BootOutcome> {
        TpvConfigChanges::instance(); // created on this thread, not on the worker
        QFuture<BootOutcome> work = QtConcurrent::run([path, lockWait, progress] {
            BootOutcome outcome;
            // Failures travel inside the outcome instead of leaving the worker as exceptions, so
            // their kind and details reach the page.
            try {
                outcome.opened =
                    std::make_shared<LockedStore>(openLockedLocalStore(path, lockWait, progress));
            } catch (const TerminalStorageFailure& failure) {
                outcome.failure = failure;
            } catch (...) {
                outcome.failure = TerminalStorageFailure(StorageFailureKind::unavailable, std::nullopt);
            }
            return outcome;
        });
        BootOutcome outcome = co_await work;
        // The store was opened on the worker, so it is handed to the awaiting thread before anyone
        // uses it.
        if (outcome.opened && outcome.opened->store)
            outcome.opened->store->moveToCallingThread();
        co_return outcome;
    };
}

} // namespace norvan
