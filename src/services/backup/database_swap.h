#pragma once

#include "services/backup/restore_files.h"

#include <QString>

namespace norvan {

// Puts a prepared database file in place of the live one so that the live path always holds one
// whole database: the live file moves aside under a retained name and the new file takes its
// place; a failure puts back the file that was there.
class DatabaseSwap {
public:
    DatabaseSwap(RestoreFiles& files, QString live, QString incoming, QString retained);

    // Refuses while a write-ahead log, shared-memory index or rollback journal stands beside the
    // path: the file alone is not the whole database then, and a stale log would be replayed
    // into whatever takes the name.
    static void requireWhole(RestoreFiles& files, const QString& path);
    // Live to retained, then incoming to live.
    void swap();
    // After a failed swap: whatever stands at the live path moves aside as incomplete, then the
    // retained file comes back. Nothing to do when the live file never moved.
    void rollBack();
    bool liveMoved() const { return m_liveMoved; }

private:
    RestoreFiles& m_files;
    QString m_live;
    QString m_incoming;
    QString m_retained;
    bool m_liveMoved = false;
};

} // namespace norvan
