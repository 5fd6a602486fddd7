#pragma once

#include "data/sale/payment_operations.h"
#include "data/store/sqlite_fwd.h"

#include <QStringList>

namespace norvan {

// The largest amount of one method (and of the cash handed over) that any taking of money
// accepts; it also keeps sums of the methods from overflowing.
inline constexpr qint64 kMaxPaymentAmount = 100'000'000;

// Inside the caller's transaction: the methods the terminal takes ("paymentMethods"; no row
// enables all three, an empty value none). Payments and recoveries read them this one way.
QStringList enabledMethods(SQLite::Database& transaction);

} // namespace norvan
