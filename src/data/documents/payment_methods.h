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

} // namespace norvan
