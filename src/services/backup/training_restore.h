#pragma once

#include "data/store/pos_store.h"
#include "services/backup/restore_files.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>

namespace norvan {

// Where a restore's data went: the live path now holds the restored database; the database as it
// was just before is kept as a checked copy.
struct RestoreResult {
    QString databasePath;
    QString previousCopyPath;
};

// The steps a test can make fail, named where each runs.
enum class RestoreStep { candidateCopy, candidateVerify, restoredCopy, preRestoreCopy, checkpoint, reopen };

struct RestoreOptions {
    // Stops the work that writes or copies the live database (copy schedule, handheld server),
    // once the copy is known to be valid and before the live numbering is read.
    std::function<QCoro::Task<void>()> beforeReplace;
    // Brings that work back after a failure that left the live store open.
    std::function<void()> resumeAfterFailure;
    RestoreFiles* files = nullptr;
    std::function<void(RestoreStep)> fault;
};

// The owner puts a verified copy in place of the live database without mixing the two: the copy
// is rebuilt as a candidate carrying the live numbering, the live database is copied first, and
// the files are swapped with a roll-back. Once the live store has been closed (by success or by a
// failure that says so) the program must restart.
QCoro::Task<RestoreResult> restoreTrainingBackup(PosStore& store, QString path, QString pin,
                                                 RestoreOptions options = RestoreOptions());

} // namespace norvan
