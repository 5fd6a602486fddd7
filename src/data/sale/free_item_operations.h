#pragma once

#include "data/store/staff_permission_keys.h"

#include <QString>
#include <optional>

namespace norvan {

class PosStore;

// A line typed at the till ("VARIOS"), or a priced quick modifier attached to a line of the
// account (`parentLineId`), which then takes the parent's VAT, destination, course and seat.
struct FreeItem {
    QString orderId{};
    QString name{};
    qint64 cents = 0;
    qint64 vat = 10;
    QString operationId{};
    QString destination = QStringLiteral("barra");
    std::optional<QString> parentLineId{};
    qint64 quantity = 1;
    bool servedLocally = false;
};

// Free items all point to the one built-in, inactive catalogue entry "Varios", made on first use.
class FreeItemOperations {
public:
    explicit FreeItemOperations(PosStore& store) : m_store(store) {}

    void addFreeItem(const FreeItem& item, const OneOffAuthorization* authorization = nullptr);

private:
    PosStore& m_store;
};

} // namespace norvan
