#include "domain/reduction_shares.h"

namespace norvan {

// By running sums, not "each line its truncated part, the last what remains": that rule can push
// the last line below zero (totals 2, 2 and 1 at 80 % give 1, 1 and 2, and the last line holds 1).
QList<qint64> reductionShares(const QList<qint64>& totals, qint64 amount) {
    __int128 base = 0;
    for (const qint64 total : totals)
        base += total;
    QList<qint64> shares;
    shares.reserve(totals.size());
    __int128 running = 0;
    qint64 before = 0;
    for (const qint64 total : totals) {
        running += total;
        const auto upTo = static_cast<qint64>(base > 0 ? running * amount / base : 0);
        shares.append(upTo - before);
        before = upTo;
    }
    return shares;
}

} // namespace norvan
