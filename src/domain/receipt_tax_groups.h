#pragma once

#include "domain/json.h"
#include "domain/order_line.h"

#include <QList>

namespace norvan {

// Gross, net and VAT per rate of the live lines, rates in order of first appearance.
Json receiptTaxGroups(const QList<OrderLine>& lines);

} // namespace norvan
