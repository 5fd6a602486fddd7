#pragma once

#include <QtGlobal>

namespace norvan {

// Sums of the documents a history filter matches. Under a payment method every amount is that
// method's share; within a day or dates, a sale's money is what its account took then, counted as
// the X counts it (a correction in the shift that made it).
struct DocumentTotals {
    qint64 count = 0; // documents of every type
    qint64 total = 0; // sales and write-offs; under a method, what of them was paid in it
    // What came in and stayed: the sales' payments and the recoveries, less the refunds. For a day
    // under a method it is that method's money in the X.
    qint64 paid = 0;
    qint64 writeOff = 0;  // what was written off of them; 0 under a method
    qint64 refunds = 0;   // 0 or negative
    qint64 recovered = 0; // what came in later for written-off ones, as the day report counts it
    // For a day: what it took on accounts it issued no ticket for (open, or carried over its Z and
    // closed later), in `paid` too.
    qint64 onAccount = 0;

    bool operator==(const DocumentTotals&) const = default;
};

} // namespace norvan
