/*
 * Builds a receipt from its row; all five columns must be set, and the snapshot must decode to a
 * JSON object.
 */
#include "domain/receipt.h"

namespace norvan {

Receipt Receipt::fromRow(const Row& row) {
    Receipt receipt;
    receipt.id = rowText(row, "id");
    receipt.number = rowText(row, "number");
    receipt.label = rowText(row, "label");
    receipt.total = rowInteger(row, "total");
    receipt.snapshot = rowJsonObject(row, "snapshot");
    return receipt;
}

} // namespace norvan
