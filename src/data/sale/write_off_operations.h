#pragma once

#include "data/store/staff_permission_keys.h"
#include "domain/receipt.h"

#include <QString>

namespace norvan {

class PosStore;

// Ending an open account without charging it in full. Neither takes an operation id: a second
// call finds the account closed.
class WriteOffOperations {
public:
    explicit WriteOffOperations(PosStore& store) : m_store(store) {}

    // Keeps every payment and closes the unpaid rest into a numbered write-off document.
    Receipt writeOffOrder(const QString& orderId, const QString& reason,
                          const OneOffAuthorization* authorization = nullptr);
    // Removes an account that received nothing, telling the destinations that got its units.
    void cancelOrder(const QString& orderId, const QString& reason,
                     const OneOffAuthorization* authorization = nullptr);

private:
    PosStore& m_store;
};

} // namespace norvan
