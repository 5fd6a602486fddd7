#pragma once

#include "data/store/staff_permission_keys.h"
#include "domain/employee.h"
#include "domain/json.h"
#include "domain/order_line.h"
#include "domain/receipt.h"
#include "domain/tab_order.h"

#include <QList>
#include <QMap>
#include <QString>
#include <optional>

namespace norvan {

class PosStore;

// Money given back as a numbered document of its own: units of a stored receipt, or an advance
// paid on an account that a removal brought below it. The receipt itself never changes.
class RefundOperations {
public:
    explicit RefundOperations(PosStore& store) : m_store(store) {}

    // Units by position of the sold line in the receipt. The same id with the same data gives the
    // same document back.
    Receipt refundUnits(const QString& receiptId, const QMap<qint64, qint64>& selection,
                        const QString& method, const QString& reason, const QString& operationId,
                        const OneOffAuthorization* authorization = nullptr);
    // The sentence the refund of any units of this receipt would be refused with now (no such receipt,
    // an invoice or delivery note issued from it, the cash closed), or none: asked before the money
    // is handed back, and checked again by `refundUnits`.
    std::optional<QString> refundRefusal(const QString& receiptId);
    // The refund documents of a receipt, oldest first: what its units and money already gave back.
    QList<Receipt> refundsOf(const QString& receiptId);

private:
    PosStore& m_store;
};

} // namespace norvan
