#pragma once

#include "data/store/pos_store.h"
#include "domain/employee.h"
#include "domain/json.h"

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
    // The automatic sign-in of an assigned handheld; runs in the PIN queue, asks no PIN.
    QCoro::Task<Employee> loginAssignedPda(QString deviceId);
    // The compact JSON list [employeeId, automaticEmployee, assignmentRevision] of a record.
    static QString assignmentFingerprint(const Json& record);

private:
    PosStore& m_store;
};

} // namespace norvan
