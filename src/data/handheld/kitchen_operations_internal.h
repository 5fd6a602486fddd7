#pragma once

#include "data/handheld/kitchen_operations.h"
#include "data/store/sqlite_fwd.h"
#include "domain/row.h"

namespace norvan {

// The assignment checks that run inside a caller's transaction.
class KitchenOperationsInternal {
public:
    explicit KitchenOperationsInternal(PosStore& store) : m_store(store) {}

    // Inside the caller's transaction: the kind, the employee and the automatic flag fit together.
    void validateDeviceAssignment(SQLite::Database& transaction, const QString& kind,
                                  const std::optional<QString>& employeeId, bool automatic);
    // Whether the automatic sign-in of this handheld's store still holds for the employee's row.
    bool assignedPdaStillValid(SQLite::Database& executor, const Row& employeeRow);
    // Inside the caller's transaction: the live record of a kitchen screen.
    Json requireKitchen(SQLite::Database& transaction, const QString& deviceId);

private:
    PosStore& m_store;
};

} // namespace norvan
