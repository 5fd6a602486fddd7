#pragma once

#include "data/store/pos_store.h"
#include "domain/employee.h"
#include "domain/json.h"

#include <QCoro/QCoroTask>
#include <QList>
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

    // --- The kitchen ticket flow --------------------------------------------------------------
    // Kitchen screens act for their device, not for a person: these run on the terminal's store
    // and refuse anything but a live kitchen record (and every kitchen screen in a public demo).
    // The open tickets, oldest first: {tickets, more, at}.
    Json kitchenSnapshot(const QString& deviceId);
    // Without an item, marks the ticket as being prepared; with one, records one more ready unit
    // of that dish (units = expected + 1). Idempotent by the operation id.
    void markKitchenProgress(const QString& deviceId, const QString& ticketId, std::optional<qint64> expected,
                             const std::optional<QString>& itemId, const QString& operationId,
                             std::optional<qint64> units);
    // The first ready mark ends the ticket and, on request, alerts the waiter who sent it.
    void markKitchenReady(const QString& deviceId, const QString& ticketId, bool notify,
                          const QString& operationId);
    // The signed-in employee's ready notices not yet acknowledged: the 50 most recent, oldest
    // first.
    QList<Json> kitchenAlerts();
    void acknowledgeKitchenAlert(const QString& ticketId, const QString& operationId);

private:
    PosStore& m_store;
};

} // namespace norvan
