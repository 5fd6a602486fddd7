#pragma once

#include "data/staff_permission_keys.h"

#include <QString>

namespace norvan {

class PosStore;

// Cash shifts, business days, counts and the cash ledger.
class CashOperations {
public:
    explicit CashOperations(PosStore& store) : m_store(store) {}

    // "open", "close", "move" or "reports": the actor's own cash permission, or a supervisor's
    // authorisation of this actor that holds it.
    void requireCashPermission(const QString& operation, const OneOffAuthorization* authorization = nullptr);

private:
    PosStore& m_store;
};

} // namespace norvan
