#pragma once

#include "data/store/sqlite_fwd.h"
#include "data/store/staff_permission_keys.h"
#include "domain/employee.h"
#include "domain/json.h"
#include "domain/order_line.h"
#include "domain/receipt.h"
#include "domain/tab_order.h"

#include <QMap>
#include <QString>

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

    // Inside the removal's transaction: what the account paid above its new total, back to the
    // customer.
    void refundAdvance(SQLite::Database& transaction, const TabOrder& account, const OrderLine& removed,
                       qint64 amount, const QString& method, const QString& reason,
                       const QString& operationId, const OneOffAuthorization* authorization = nullptr);

private:
    struct Document {
        QString orderId;
        std::optional<QString> receiptId;
        QString source; // the refunded document's text
        qint64 total = 0;
        QString method;
        QString reason;
        QString operationId;
        QString selection;
        Json lines = Json::array();
        Json taxGroups = Json::object();
        Json leading = Json::object();
        const OneOffAuthorization* authorization = nullptr;
    };
    Receipt saveRefund(SQLite::Database& transaction, const Employee& employee, const Document& document);

    PosStore& m_store;
};

} // namespace norvan
