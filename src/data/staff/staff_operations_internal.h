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
    explicit StaffOperationsInternal(PosStore& store) : m_store(store) {}

    // The employee's time line: for each clock event the last of its rows (itself or a correction,
    // by `at`, then insertion), sorted by effective moment.
    QList<Row> effectiveTime(SQLite::Database& transaction, const QString& employeeId) const;

private:
    PosStore& m_store;
};

} // namespace norvan
