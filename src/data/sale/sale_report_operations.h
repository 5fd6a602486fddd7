#pragma once

#include "data/store/staff_permission_keys.h"
#include "domain/receipt.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <optional>

namespace norvan {

class PosStore;

// Staff consumption of one employee over a period.
struct StaffConsumptionRow {
    QString employee;
    qint64 accounts = 0;
    qint64 amount = 0; // cents

    bool operator==(const StaffConsumptionRow&) const = default;
};

// One removal of units (a void, a cancelled account, a lowered quantity).
struct DeletedLineRow {
    QString at; // UTC instant text
    QString action;
    QString detail;
    QString entity;
    QString employee;               // the name, else the audit actor as written
    std::optional<QString> account; // the label of the account the entity names

    bool operator==(const DeletedLineRow&) const = default;
};

// The sale keypad's quantity entry, staff consumption of an account, and two small reports over a
// period with the counters of issued documents.
class SaleReportOperations {
public:
    explicit SaleReportOperations(PosStore& store) : m_store(store) {}

    // "CANT": the line to a quantity of 1..999; returns the receipt when the change closed the account.
    std::optional<Receipt>
    setLineQuantity(const QString& orderId, const QString& lineId, qint64 quantity,
                    const QString& operationId, bool servedLocally,
                    const std::optional<QMap<QString, qint64>>& expectedQuantities = {},
                    const std::optional<QMap<QString, qint64>>& removedExtras = {},
                    const OneOffAuthorization* authorization = nullptr);
    // The whole account invited on behalf of the employee; returns the receipt when it closed.
    std::optional<Receipt> staffConsumption(const QString& orderId, const QString& employeeId,
                                            const QString& operationId,
                                            const OneOffAuthorization* authorization = nullptr);

    // From `from` (included) to `to` (excluded); largest amount first.
    QList<StaffConsumptionRow> staffConsumptionReport(const QDateTime& from, const QDateTime& to,
                                                      const OneOffAuthorization* authorization = nullptr);
    // Newest first.
    QList<DeletedLineRow> deletedLinesReport(const QDateTime& from, const QDateTime& to,
                                             const OneOffAuthorization* authorization = nullptr);
    // Receipts, refunds, day closures, invoices and delivery notes, labelled, in that order.
    QList<QPair<QString, qint64>> documentCounters();

private:
    PosStore& m_store;
};

} // namespace norvan
