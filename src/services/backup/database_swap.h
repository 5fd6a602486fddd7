#pragma once

#include "services/backup/restore_files.h"

#include <QString>

namespace norvan {

// Puts a prepared database file in place of the live one so that the live path always holds one
// whole database: the live file gets a second, retained name, then the new file replaces it in
// one step; a failure puts back the file that was there, again in one step.
class DatabaseSwap {
public:
    DatabaseSwap(RestoreFiles& files, QString live, QString incoming, QString retained);

    // Refuses while a write-ahead log, shared-memory index or rollback journal stands beside the
    // path: the file alone is not the whole database then, and a stale log would be replayed
    // into whatever takes the name.
    static void requireWhole(RestoreFiles& files, const QString& path);
    // Live linked to retained, then incoming over live.
    void swap();
    // After a failed swap: what took the live path is kept aside as incomplete and the retained
    // file takes the live path back; before that, only the retained name goes.
    void rollBack();

    // Before the live database opens at start: a live path left empty by a restore stopped
    // between its moves gets its retained database back (never a new, empty one); with only a
    // restored file beside it, the start stops with a sentence. Then the leftovers of stopped
    // restores and copies beside it go: restored files, candidate folders, partial copies.
    static void recoverAtStart(const QString& live);

private:
    RestoreFiles& m_files;
    QString m_live;
    QString m_incoming;
    QString m_retained;
    bool m_linked = false;
    bool m_replaced = false;
};

} // namespace norvan
