/*
 * Checks how a line's discount is split when some of its units move to another row. discountShare
 * gives the cents that go with the units, portionDetails splits them between discount and
 * invitation, and remainingDetails takes that portion away from the line, so it must be called
 * with the same portion.
 */
#include "domain/line_division.h"

#include <gtest/gtest.h>

using namespace norvan;

namespace {

OrderLine reducedLine(qint64 quantity, qint64 discount, const Json& details) {
    OrderLine line;
    line.quantity = quantity;
    line.unitCents = 300;
    line.discount = discount;
    line.details = details;
    return line;
}

} // namespace

TEST(LineDivision, TheTwoRowsAddUpToTheLine) {
    struct Case {
        qint64 quantity, discount, detailDiscount, invitation, units;
        qint64 share, portionDiscount, portionInvitation;
    };
    // For one unit of three, 100 / 3 gives a share of 33. The discount part is 60 * 33 / 100 = 19,
    // truncated, and the invitation takes the remaining 14, so the two parts add up to the share.
    const Case cases[] = {
        {4, 100, 100, 0, 1, 25, 25, 0},  // a plain discount moves pro rata
        {3, 100, 60, 40, 1, 33, 19, 14}, // truncated shares, the rest stays
        {3, 100, 60, 40, 2, 66, 39, 27},
        {2, 7, 0, 7, 1, 3, 0, 3}, // an invitation alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.units);
        const OrderLine line = reducedLine(
            c.quantity, c.discount,
            Json{{"discount", c.detailDiscount}, {"invitation", c.invitation}, {"productId", "p"}});
        const qint64 share = discountShare(line, c.units);
        EXPECT_EQ(share, c.share);
        const Json portion = portionDetails(line, share);
        EXPECT_EQ(portion["discount"], c.portionDiscount);
        EXPECT_EQ(portion["invitation"], c.portionInvitation);
        EXPECT_EQ(portion["productId"], "p");
        const Json kept = remainingDetails(line, portion);
        EXPECT_EQ(kept["discount"].get<qint64>() + c.portionDiscount, c.detailDiscount);
        EXPECT_EQ(kept["invitation"].get<qint64>() + c.portionInvitation, c.invitation);
    }
}

TEST(LineDivision, ALineWithoutDiscountKeepsItsDetailsAndWritesZeroKeysOnTheRest) {
    const OrderLine line = reducedLine(3, 0, Json{{"productId", "p"}});
    const Json portion = portionDetails(line, discountShare(line, 2));
    EXPECT_EQ(portion, line.details);
    // The dump is compared so that key order counts as well: the zero keys come after the existing
    // ones.
    EXPECT_EQ(remainingDetails(line, portion).dump(), R"({"productId":"p","discount":0,"invitation":0})");
}
