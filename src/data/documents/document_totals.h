#pragma once

#include <QtGlobal>

namespace norvan {

// Sums of the documents a history filter matches.
struct DocumentTotals {
    qint64 count = 0; // documents of every type
    qint64 total = 0; // sales and write-offs
    // What was paid of them, recoveries included; under a payment method, that method's money as the
    // day report counts it (corrections, refunds and recoveries included).
    qint64 paid = 0;
    qint64 writeOff = 0;  // what was written off of them
    qint64 refunds = 0;   // 0 or negative
    qint64 recovered = 0; // what came in later for written-off ones, as the day report counts it

    bool operator==(const DocumentTotals&) const = default;
};

} // namespace norvan
