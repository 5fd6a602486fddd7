#pragma once

#include "domain/json.h"
#include "domain/order_line.h"

namespace norvan {

// When some units of a line leave it for a row of their own (sent, removed, voided, moved), the
// line's reductions go with them pro rata, truncated, so that the two rows add up to the line.

// Cents of the line's discount that go with the units.
qint64 discountShare(const OrderLine& line, qint64 units);
// The details of the row that takes the units: the share split between the discount and the
// invitation keys as on the line; the details unchanged when the line has no discount.
Json portionDetails(const OrderLine& line, qint64 share);
// The details left on the line once the portion went: both keys always written.
Json remainingDetails(const OrderLine& line, const Json& portion);

// Units of a dish's extra that go with `units` of the dish: all of it with the whole dish, else
// its even share when every unit of the dish carries as many. None when it sits on only some
// units: then someone must say how many go.
std::optional<qint64> extraShare(const OrderLine& dish, const OrderLine& extra, qint64 units);

} // namespace norvan
