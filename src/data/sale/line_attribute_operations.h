#pragma once

#include "data/store/staff_permission_keys.h"
#include "domain/receipt.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace norvan {

class PosStore;

// A discount or an invitation on one line or on the whole account (no line). A discount gives
// exactly one of `amount` (cents) and `percent`; an invitation of neither takes everything chosen.
struct PriceReduction {
    QString orderId{};
    QString reason{};
    QString operationId{};
    std::optional<QString> lineId{};
    std::optional<qint64> amount{};
    std::optional<qint64> percent{};
    bool invitation = false;
};

// Changes of an open account that add or remove no units: guests, seat and course, a hand-set
// price, discounts and invitations, and the tariff of the items that follow. No line is repriced
// by a tariff, and a reduction adds to the line's discount without touching its unit price.
class LineAttributeOperations {
public:
    explicit LineAttributeOperations(PosStore& store) : m_store(store) {}

    // None keeps what is stored: a sheet that asks one of the two never writes back the other as
    // it saw it. A changed allergy is told, in the same write, to each destination that already
    // has units of the account: answers those destinations (none when nothing was sent or the
    // allergy stayed).
    QStringList setGuests(const QString& orderId, std::optional<qint64> guests,
                          const std::optional<QString>& allergy);
    void setSeat(const QString& orderId, const QString& lineId, qint64 seat);
    void setLineCourse(const QString& orderId, const QString& lineId, qint64 course,
                       const QString& operationId);
    // Returns the receipt when what was paid now covers the account.
    std::optional<Receipt> customLinePrice(const QString& orderId, const QString& lineId, qint64 price,
                                           const QString& reason, const QString& operationId,
                                           const OneOffAuthorization* authorization = nullptr);
    // Returns the receipt when the reduction settles the account; a repeat returns the account's
    // receipt when it has one.
    std::optional<Receipt> reducePrice(const PriceReduction& reduction,
                                       const OneOffAuthorization* authorization = nullptr);
    void selectSaleTariff(const QString& orderId, const QString& tariffId, const QString& operationId,
                          const OneOffAuthorization* authorization = nullptr);

private:
    PosStore& m_store;
};

} // namespace norvan
