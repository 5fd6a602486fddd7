/*
 * Restores a backup over the live database with the automatic copies halted around it, then
 * restarts the program. The two hooks added to the restore options stop and resume the copies and
 * then call the hooks already set there. Whether the store is still open after a failure decides
 * between passing the error on and restarting.
 */
#include "services/backup/administrative_restore_run.h"

#include "services/launch.h"

#include <QDir>
#include <QFileInfo>
#include <exception>

namespace norvan {

AdministrativeRestoreRun::AdministrativeRestoreRun(PosStore& store, AutomaticCopySchedule& copies,
                                                   Interrupted interrupted, Restart restart)
    : m_store(store), m_copies(copies), m_interrupted(std::move(interrupted)), m_restart(std::move(restart)) {
    if (!m_restart)
        m_restart = [](const QString& databasePath) { restartProgram(databasePath); };
}

QCoro::Task<void> AdministrativeRestoreRun::run(QString path, QString pin) {
    // Made absolute and kept before the restore begins, since the restart needs it after the store
    // may have closed.
    const QString databasePath = QDir::cleanPath(QFileInfo(m_store.databasePath()).absoluteFilePath());
    RestoreOptions options = m_options;
    AutomaticCopySchedule& copies = m_copies;
    // The earlier hook is copied out first; the new one replaces it in the options and calls it
    // last.
    const auto outerBefore = options.beforeReplace;
    options.beforeReplace = [&copies, outerBefore]() -> QCoro::Task<void> {
        co_await copies.stopAndWait();
        if (outerBefore)
            co_await outerBefore();
    };
    const auto outerResume = options.resumeAfterFailure;
    options.resumeAfterFailure = [&copies, outerResume] {
        copies.resume();
        if (outerResume)
            outerResume();
    };

    std::exception_ptr failure;
    try {
        co_await restoreTrainingBackup(m_store, path, pin, options);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && m_store.isOpen())
        std::rethrow_exception(failure);
    // A PosException supplies its own message; another kind of failure keeps this general
    // sentence.
    if (failure) {
        QString sentence =
            QStringLiteral("Base anterior conservada. Hay que reiniciar; no uses el TPV hasta entonces.");
        try {
            std::rethrow_exception(failure);
        } catch (const PosException& refusal) {
            sentence = refusal.message();
        } catch (...) {
        }
        if (m_interrupted)
            co_await m_interrupted(sentence);
    }
    m_restart(databasePath);
}

} // namespace norvan
