#pragma once

#include "domain/json.h"
#include "domain/receipt.h"

#include <QList>
#include <optional>

namespace norvan {

// One issued document whole: its entries as a map, and the documents it shows as receipts read
// the way they were issued (a legacy snapshot gets its mode on the copy).
struct DocumentDetail {
    Json map = Json::object();
    std::optional<Receipt> document; // a receipt or a refund itself
    QList<Receipt> refunds;          // of a receipt, oldest first
    std::optional<Receipt> original; // the receipt a refund gives back from
    std::optional<Receipt> receipt;  // the receipt an invoice was issued from
};

} // namespace norvan
