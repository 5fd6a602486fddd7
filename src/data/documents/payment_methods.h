#pragma once

#include "domain/json.h"
#include "domain/row.h"

#include <QList>

namespace norvan {

// Cents per payment method once method corrections are applied: a payment counts under the new
// method of its last correction (corrections in the order given), else under its own method. The
// payment rows themselves never change, so every report that splits by method goes through here.
// Methods appear in order of first sight.
Json effectivePaymentMethods(const QList<Row>& payments, const QList<Row>& corrections);

// Cents per method as the cash day counts them: payments under the method they were taken with, plus
// every money adjustment (`method`, `amount`: refunds, recoveries, the two rows of a method
// correction) under its own. A correction thus counts in the shift that made it, not in the one that
// took the payment. Rows may be single records or sums by method.
Json methodsAsTaken(const QList<Row>& payments, const QList<Row>& adjustments);

} // namespace norvan
