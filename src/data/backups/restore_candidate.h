#pragma once

#include "data/backups/copy_description.h"
#include "domain/employee.h"

#include <QList>
#include <QMap>
#include <QString>

namespace norvan {

class PosStore;

// The database work of a restore: the candidate made from a copy before it replaces the live
// file, the check of the file that took the live name, and the release of the live store.
class RestoreCandidate {
public:
    // The copy rewritten whole into a new candidate file, read through its own read-only connection.
    static void rebuild(const QString& copyPath, const QString& candidatePath);
    // The one active owner of a candidate, whose PIN and name the restored terminal starts with;
    // refuses a copy with none or several (an empty terminal's copy has none).
    static Employee soleOwner(PosStore& candidate);
    // Opens the candidate as a store (upgrading an older schema), refuses a public demo and a copy
    // without its one active owner, marks its stock as not counted, carries the live numbering into its floor
    // and records the owner's restore; then checkpoints and closes it. Gives the id of the restore's audit
    // row.
    static QString prepare(const QString& candidatePath, const Employee& owner,
                           const QMap<QString, qint64>& liveMaxima, const QList<RestoreGap>& gaps);
    // The first-start restore's marks on its open candidate: stock not counted, online link paused
    // and to be confirmed, the owner's audit row; then the candidate is closed as a file that
    // travels alone. Gives the id of the audit row.
    static QString markInitialRestore(PosStore& candidate, const Employee& owner);
    // Whether the database at the path holds the audit row of that restore.
    static bool holdsRestore(const QString& path, const QString& auditId,
                             const QString& action = QStringLiteral("backupRestored"));
    // Folds the write-ahead log into the live file and closes the store. Refuses, leaving it open,
    // while another connection keeps the log from being emptied.
    static void releaseLive(PosStore& store);
    static QString auditDetail(const QList<RestoreGap>& gaps);

private:
    static void closeAlone(PosStore& candidate);
};

} // namespace norvan
