#pragma once

#include <QString>
#include <optional>

namespace norvan {

// One pulse of the cash drawer, with why, who, which printer and what is known of its outcome.
struct DrawerEvent {
    QString id;
    QString operationId;
    QString kind; // "noSale", "cashSale", "cashRefund" or "ticketPrint"
    std::optional<QString> orderId;
    std::optional<QString> shiftId;
    QString printerId;
    QString result;
    QString reason;
    QString employeeId;
    QString at;

    bool operator==(const DrawerEvent&) const = default;
};

} // namespace norvan
