#pragma once

#include <QList>

namespace norvan {

// A reduction spread over lines in order, each line's share taken from the running sum of the
// totals (⌊sum up to it × amount ÷ all⌋ less the same up to the line before): the shares add up
// to the amount, and none exceeds its line's total when the amount is within the sum. Products
// are taken in 128 bits.
QList<qint64> reductionShares(const QList<qint64>& totals, qint64 amount);

} // namespace norvan
