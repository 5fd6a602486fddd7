#pragma once

#include "data/store/sqlite_fwd.h"
#include "domain/row.h"

#include <QList>
#include <QString>

namespace norvan {

class PosStore;

// Staff work that runs inside a caller's transaction: for the data layer alone.
class StaffOperationsInternal {
public:
    // The store as every operation takes it, though the time line needs only the transaction.
    explicit StaffOperationsInternal(PosStore&) {}

    // The employee's time line: for each clock event the last of its rows (itself or a correction,
    // by `at`, then insertion), sorted by effective moment.
    QList<Row> effectiveTime(SQLite::Database& transaction, const QString& employeeId) const;
    // Whether that line keeps its order (in, pause, resume, out; strictly later moments) once the
    // original event's chain shows the given kind and moment.
    bool correctionKeepsSequence(SQLite::Database& transaction, const Row& originalEvent, const QString& kind,
                                 const QString& effectiveAt) const;
};

} // namespace norvan
