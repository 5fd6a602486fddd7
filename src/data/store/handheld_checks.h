#pragma once

#include "data/store/sqlite_fwd.h"
#include "domain/employee.h"
#include "domain/row.h"

#include <QString>

namespace norvan {

// The re-checks of the employee signed in on a handheld, run inside a transaction of the
// handheld's own store object. The handheld link installs them with the handheld mark; the store
// and the operations below the link call them without knowing how a handheld is paired.
class HandheldChecks {
public:
    virtual ~HandheldChecks() = default;
    // The employee the operation began with, still allowed to act through the handheld named by
    // the operation id; with a permission, that right as well.
    virtual void requireActor(SQLite::Database& transaction, const Employee& employee,
                              const QString& operationId, const QString& permission) = 0;
    // The signed-in employee against its current row, for work that carries no handheld id.
    virtual void refreshActor(SQLite::Database& transaction, const Row& employeeRow) = 0;
};

} // namespace norvan
