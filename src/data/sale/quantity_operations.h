#pragma once

#include "data/store/sqlite_fwd.h"
#include "data/store/staff_permission_keys.h"
#include "domain/order_line.h"
#include "domain/receipt.h"

#include <QMap>
#include <QString>
#include <optional>

namespace norvan {

class PosStore;

// A change of a line's units before they are sent: by a difference or to a new quantity (exactly
// one of the two). The maps are by line id.
struct QuantityChange {
    QString orderId{};
    QString lineId{};
    std::optional<qint64> delta{};
    std::optional<qint64> quantity{};
    // The line's and its extras' quantities the caller saw.
    std::optional<QMap<QString, qint64>> expectedQuantities{};
    // Units of the extras that leave with the line's units, for extras on only some units.
    std::optional<QMap<QString, qint64>> removedExtras{};
    std::optional<QString> operationId{}; // a new one when none: every change is journaled
    bool servedLocally = false;
};

// The +1, −1 and quantity keys: units come and go before they are sent; sent units need a void
// with a reason. A reduction that leaves nothing to pay closes the account into its receipt.
class QuantityOperations {
public:
    explicit QuantityOperations(PosStore& store) : m_store(store) {}

    // By a difference; returns the receipt when the change closed the account.
    std::optional<Receipt> changeQuantity(const QString& orderId, const QString& lineId, qint64 delta,
                                          const OneOffAuthorization* authorization = nullptr);
    std::optional<Receipt> changeLineQuantity(const QuantityChange& change,
                                              const OneOffAuthorization* authorization = nullptr);

    // A handheld's +1 or −1: one unit of the line with the extras on it, when the account is still
    // as the handheld saw it (`pdaOrderRevision`). Only a handheld's store may call it.
    void adjustPdaQuantity(const QString& orderId, const QString& lineId, qint64 delta,
                           const QString& expectedRevision, const QString& operationId);

    // Inside the caller's transaction: unsent units off the line, with their share of its
    // reductions; the row goes when every unit does.
    static void removeUnsentQuantity(SQLite::Database& transaction, const OrderLine& line, qint64 units);

private:
    PosStore& m_store;
};

} // namespace norvan
