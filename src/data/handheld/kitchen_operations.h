#pragma once

#include "data/store/pos_store.h"
#include "data/store/sqlite_fwd.h"
#include "domain/employee.h"
#include "domain/json.h"
#include "domain/row.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace norvan {

// Kitchen screens and the assignment of a waiter's handheld to one employee, with the automatic
// sign-in the owner may allow for it.
class KitchenOperations {
public:
    explicit KitchenOperations(PosStore& store) : m_store(store) {}

    // Owner only. Every save gives the assignment a new revision, which ends an automatic sign-in
    // made under the previous one.
    void configurePda(const QString& deviceId, bool automatic, const std::optional<QString>& employeeId);
    // Inside the caller's transaction: the kind, the employee and the automatic flag fit together.
    void validateDeviceAssignment(SQLite::Database& transaction, const QString& kind,
                                  const std::optional<QString>& employeeId, bool automatic);
    // The automatic sign-in of an assigned handheld; runs in the PIN queue, asks no PIN.
    QCoro::Task<Employee> loginAssignedPda(QString deviceId);
    // Whether the automatic sign-in of this handheld's store still holds for the employee's row.
    bool assignedPdaStillValid(SQLite::Database& executor, const Row& employeeRow);
    // The compact JSON list [employeeId, automaticEmployee, assignmentRevision] of a record.
    static QString assignmentFingerprint(const Json& record);

    // Inside the caller's transaction: the live record of a kitchen screen.
    Json requireKitchen(SQLite::Database& transaction, const QString& deviceId);

private:
    PosStore& m_store;
};

} // namespace norvan
