/*
 * Checks that an amount split over lines in proportion to their totals adds up to the exact cent,
 * with no share above its line.
 */
#include "domain/reduction_shares.h"

#include <gtest/gtest.h>
#include <numeric>

using namespace norvan;

namespace {

TEST(ReductionSharesTest, SharesAddUpAndNeverPassTheirLine) {
    struct Case {
        const char* name;
        QList<qint64> totals;
        qint64 amount;
    };
    QList<qint64> twentyAndOne(20, 250);
    twentyAndOne.append(10);
    // In the last case a plain product of total and amount is near 3.2 × 10^31, far beyond 64
    // bits, so the proportion cannot be computed that way.
    const Case cases[] = {
        {"one cent left per line", twentyAndOne, 4960},
        {"everything", twentyAndOne, 5010},
        {"uneven", {1, 999'999, 3, 7}, 1'000'007},
        {"large totals", {4'000'000'000'000'000, 4'000'000'000'000'000}, 7'999'999'999'999'999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<qint64> shares = reductionShares(c.totals, c.amount);
        EXPECT_EQ(std::accumulate(shares.cbegin(), shares.cend(), qint64{0}), c.amount);
        for (qsizetype i = 0; i < c.totals.size(); ++i)
            EXPECT_LE(shares[i], c.totals[i]) << i;
    }
    EXPECT_EQ(reductionShares({100, 200, 300}, 150), (QList<qint64>{25, 50, 75}));
    // The exact shares are 33.3, 33.3 and 33.4; rounded down they make 99, and the missing cent
    // goes to the third line.
    EXPECT_EQ(reductionShares({333, 333, 334}, 100), (QList<qint64>{33, 33, 34}));
}

} // namespace
