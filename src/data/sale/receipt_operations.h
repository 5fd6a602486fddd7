#pragma once

#include "domain/employee.h"
#include "domain/json.h"
#include "domain/order_line.h"
#include "domain/receipt.h"
#include "domain/tab_order.h"

#include <QList>
#include <QString>
#include <optional>

namespace norvan {

// Gross, net and VAT per rate of the live lines, rates in order of first appearance.
Json receiptTaxGroups(const QList<OrderLine>& lines);

} // namespace norvan
