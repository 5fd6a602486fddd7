#pragma once

#include "domain/tab_order.h"

#include <QString>

namespace norvan {

class PosStore;

// The bill guests ask for before paying: a mark on the account and its plain-text summary.
class PreBillOperations {
public:
    explicit PreBillOperations(PosStore& store) : m_store(store) {}

    // Marks the bill requested (a new time on every request), audits what is still to pay and
    // returns the pre-bill text.
    QString requestBill(const QString& orderId);

private:
    PosStore& m_store;
};

// The account summary a pre-bill prints; no side effects.
QString preBillText(const TabOrder& account);

} // namespace norvan
