#pragma once

#include "data/store/pos_store.h"
#include "services/backup/automatic_copy_schedule.h"
#include "services/backup/training_restore.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>

namespace norvan {

// The owner's restore from the running terminal, then the restart into the restored database.
class AdministrativeRestoreRun {
public:
    // Tells the user, after a failure that closed the live store, why the terminal restarts.
    using Interrupted = std::function<QCoro::Task<void>(QString sentence)>;
    using Restart = std::function<void(const QString& databasePath)>;

    AdministrativeRestoreRun(PosStore& store, AutomaticCopySchedule& copies, Interrupted interrupted,
                             Restart restart = {});
    void setRestoreOptions(RestoreOptions options) { m_options = std::move(options); }

    // Stops the copies, restores and restarts. A failure that left the live store open starts the
    // copies again and is passed on; any other outcome ends in the restart.
    QCoro::Task<void> run(QString path, QString pin);

private:
    PosStore& m_store;
    AutomaticCopySchedule& m_copies;
    Interrupted m_interrupted;
    Restart m_restart;
    RestoreOptions m_options;
};

} // namespace norvan
