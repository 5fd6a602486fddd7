#pragma once

#include "domain/employee.h"
#include "domain/tab_order.h"

#include <QString>

namespace norvan {

class PosStore;

// When and by whom the open bar round of an account was begun.
struct LocalRequestStamp {
    QString localOrderedAt; // UTC instant text
    QString localOrderedBy; // employee name

    bool operator==(const LocalRequestStamp&) const = default;
};

// Bar rounds: units served at the counter without a preparation ticket. What runs inside a
// caller's transaction is FloorOperationsInternal's (floor_operations_internal.h).
class FloorOperations {
public:
    explicit FloorOperations(PosStore& store) : m_store(store) {}

    // The stamp a new line served at the bar receives: that of the account's open round when
    // one exists, so that everything ordered before the round is closed shares one time and
    // one name; else now and the signed-in employee.
    LocalRequestStamp localRequestStamp(const TabOrder& account) const;

    // The sale screen's "new round", and the close when a waiter leaves the sale.
    void finishLocalRound(const QString& orderId, const QString& operationId);
    // Adds the account's last drinks round again at its stored prices, without its reductions;
    // served at the bar when `servedLocally`, else unsent until the next send.
    void repeatBeverageRound(const QString& orderId, const QString& operationId, bool servedLocally);

private:
    PosStore& m_store;
};

} // namespace norvan
