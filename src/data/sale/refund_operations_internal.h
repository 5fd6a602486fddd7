#pragma once

#include "data/sale/refund_operations.h"
#include "data/store/sqlite_fwd.h"

namespace norvan {

class RefundOperationsInternal {
public:
    explicit RefundOperationsInternal(PosStore& store) : m_store(store) {}

    // Why no units of this receipt can be refunded now, whichever are chosen: the refund's own check,
    // read before anything is asked as well as inside the write.
    std::optional<QString> receiptRefusal(SQLite::Database& executor, const QString& receiptId);

    // Inside the removal's transaction: what the account paid above its new total, back to the
    // customer.
    void refundAdvance(SQLite::Database& transaction, const TabOrder& account, const OrderLine& removed,
                       qint64 amount, const QString& method, const QString& reason,
                       const QString& operationId, const OneOffAuthorization* authorization = nullptr);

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

private:
    PosStore& m_store;
};

} // namespace norvan
