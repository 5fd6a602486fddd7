#include "domain/reduction_shares.h"

namespace norvan {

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
