#pragma once

#include "data/staff/time_event.h"
#include "domain/employee.h"
#include "domain/json.h"
#include "domain/staff_role.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace norvan {

class PosStore;

// Staff records and their permissions; owner-only.
class StaffOperations {
public:
    explicit StaffOperations(PosStore& store) : m_store(store) {}

    // Ordered by name; no sign-in needed (the sign-in grid lists them).
    QList<Employee> employees(bool includeInactive = false);
    // A manager or waiter with a full PIN; gives the new id.
    QCoro::Task<QString> addEmployee(QString name, QString pin, StaffRole role);
    void setEmployeeActive(const QString& employeeId, bool active);
    // Audits the signed-in waiter's way back to his sale without his PIN (a mistaken «Config.»
    // undone): whoever stood at the terminal then took his session.
    void recordReturnWithoutPin();
    // Also ends any lock-out, so the person can sign in at once.
    QCoro::Task<void> changeEmployeePin(QString employeeId, QString pin);

    // Without an employee id the map becomes the role's rules; with one, that employee's own
    // values (only while the employee still has that role).
    void saveStaffPermissions(StaffRole role, const Json& permissions,
                              const std::optional<QString>& employeeId = {},
                              const std::optional<QString>& alias = {}, std::optional<qint64> color = {});
    // The role's stored rules as the store lays them over the built-in defaults (an older cash
    // list of the role included); an empty map when there are none.
    Json roleRules(StaffRole role) const;
    // An older cash list lies under the role's rules: a key of it that the rules leave out takes
    // the list's value, not the default.
    bool hasLegacyCashList(StaffRole role) const;

    // Time clock (time_clock.cpp). Clocking identifies the person by full PIN; `at` defaults to
    // the store clock.
    QCoro::Task<void> clock(QString employeeId, QString pin, QString kind, QString eventId,
                            std::optional<QDateTime> at = std::nullopt);
    // Owner-only: a correction beside the event, which itself never changes.
    void correctTime(const QString& eventId, const QString& kind, const QDateTime& moment,
                     const QString& reason, const QString& correctionId);
    // Events and corrections with from <= effective moment < to; one's own need no right.
    QList<TimeEvent> timeRecords(const QDateTime& from, const QDateTime& to,
                                 const std::optional<QString>& employeeId = std::nullopt);

private:
    PosStore& m_store;
};

} // namespace norvan
