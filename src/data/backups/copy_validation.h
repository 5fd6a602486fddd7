#pragma once

#include "data/backups/copy_description.h"
#include "data/store/copy_progress.h"

#include <QString>
#include <QStringList>

namespace norvan {

// Whether a database copy can be trusted, whether just written or about to be restored. Needs no
// open store and never changes the file.
class CopyValidation {
public:
    // The digest recorded beside the copy when one was, integrity, foreign keys, a known schema version,
    // every table that version must have and a readable receipts snapshot. Throws the sentence of the first
    // failed step, or the database error of a file that cannot be read; its own read-only connection is
    // closed on every path. `progress` hears how far the integrity and foreign-key checks have got.
    static void verifyCopy(const QString& path, const StageProgress& progress = {});
    // What the copy holds, after verifyCopy.
    static CopyDescription describeCopy(const QString& path);
    // The tables a copy of the given schema version must hold.
    static QStringList requiredTables(int version);
};

} // namespace norvan
