/*
 * Checks the arithmetic on whole cents: writing and reading amounts, taking VAT off, averaging,
 * splitting a refund and adding without overflow. Results are exact integers, so the cases sit
 * where rounding or the qint64 range could lose a cent. Bad input is met in different ways:
 * parseCents returns nothing, averageCents gives null, and the others tested with it throw.
 */
#include "domain/money.h"
#include "domain/pos_exception.h"

#include <gtest/gtest.h>
#include <limits>

using namespace norvan;

// The smallest qint64 has no positive counterpart, so the sign cannot be removed by simply
// negating it.
TEST(MoneyText, FormatsGroupsDecimalsAndSign) {
    const struct {
        qint64 cents;
        const char* text;
    } cases[] = {
        {0, "0,00 €"},
        {5, "0,05 €"},
        {100, "1,00 €"},
        {99999, "999,99 €"},
        {100000, "1.000,00 €"},
        {100000000, "1.000.000,00 €"},
        {-5, "-0,05 €"},
        {-1050000, "-10.500,00 €"},
        {std::numeric_limits<qint64>::min(), "-92.233.720.368.547.758,08 €"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(money(c.cents), QString::fromUtf8(c.text)) << c.cents;
}

// Grouping points are left out because parseCents refuses them, and what an editor shows must read
// back as the same cents.
TEST(MoneyText, EditableAmountHasNoGroupingNoSignAndReadsBack) {
    const struct {
        qint64 cents;
        const char* text;
    } cases[] = {{1250, "12,50"}, {5, "0,05"}, {0, "0,00"}, {100000, "1000,00"}, {999999999, "9999999,99"}};
    for (const auto& c : cases) {
        EXPECT_EQ(editableMoney(c.cents), QString::fromUtf8(c.text)) << c.cents;
        EXPECT_EQ(parseCents(editableMoney(c.cents)), c.cents) << c.cents;
    }
    // Signed editors put the sign themselves; the field never shows "-12,-50".
    EXPECT_EQ(editableMoney(-1250), QStringLiteral("12,50"));
}

// Spaces and the euro sign are dropped, even inside the number, but a line break in the middle is
// refused. Comma and point both mark decimals, one or two of them, and a single one means tenths:
// 7,5 is 750. At most seven whole digits are taken, so 99999999 is too long.
TEST(ParseCents, ReadsTypedAmountsAndRefusesTheRest) {
    const struct {
        const char* text;
        std::optional<qint64> cents;
    } cases[] = {
        {"12,5 €", 1250},
        {"0.05", 5},
        {"9999999,99", 999999999},
        {"1 234", 123400},
        {" 7 ", 700},
        {"\t7\n", 700},
        {"7,5", 750},
        {"7,05", 705},
        {"€3", 300},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"99999999", std::nullopt},
        {"9.999,50", std::nullopt},
        {"12,", std::nullopt},
        {",5", std::nullopt},
        {"-3", std::nullopt},
        {"+3", std::nullopt},
        {"3,999", std::nullopt},
        {"7,5\n1", std::nullopt},
        {"٣", std::nullopt}, // a digit, but not an ASCII one
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseCents(QString::fromUtf8(c.text)), c.cents) << c.text;
}

// The net is gross * 100 / (100 + vat): 1000 at 10% is 909.09, so 909. At 4%, 13 gives exactly
// 12.5, which goes to 13, and -13 goes to -13.
TEST(NetFromGross, RoundsHalfAwayFromZero) {
    const struct {
        qint64 gross;
        qint64 vat;
        qint64 net;
    } cases[] = {
        {121, 21, 100}, {1000, 10, 909}, {5, 21, 4},  {-121, 21, -100}, {250, 0, 250},
        {0, 21, 0},     {0, 4, 0},       {13, 4, 13}, {-13, 4, -13},    {12, 4, 12},
    };
    for (const auto& c : cases)
        EXPECT_EQ(netFromGross(c.gross, c.vat), c.net) << c.gross << " at " << c.vat << "%";
    // A rate of -100 would make the divisor zero.
    EXPECT_THROW(netFromGross(100, -100), std::invalid_argument);
}

// Averages of the day report: 123,20 € over 12 documents is 10,27 €, not the truncated 10,26 €.
TEST(AverageCents, RoundsToTheNearestCentHalvesAwayFromZero) {
    // The ends of the range catch rounding that adds half the divisor before dividing, as that
    // would overflow. max is odd, so its half rounds up to max / 2 + 1, while min is even and
    // divides exactly.
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    constexpr qint64 min = std::numeric_limits<qint64>::min();
    const struct {
        qint64 total;
        qint64 count;
        Json average;
    } cases[] = {
        {12320, 12, 1027},   {3200, 3, 1067},   {5150, 6, 858},        {250, 100, 3},     {249, 100, 2},
        {-250, 100, -3},     {-249, 100, -2},   {-12320, 12, -1027},   {5, 2, 3},         {-5, 2, -3},
        {0, 4, 0},           {12320, 1, 12320}, {max, 2, max / 2 + 1}, {min, 2, min / 2}, {max, max, 1},
        {12320, 0, nullptr}, {0, 0, nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(averageCents(c.total, c.count), c.average) << c.total << " / " << c.count;
    // averageCents turns a count of zero into null, but divideCents throws.
    EXPECT_THROW(divideCents(100, 0), std::invalid_argument);
}

// The second argument is how many units were refunded before. 1000 over 3 units gives 333, 333 and
// 334, so the odd cent falls on the last unit, and refunding in steps gives back the same total as
// all at once.
TEST(RefundUnitAmount, PiecesAddUpToTheLineTotal) {
    const Json line = {{"quantity", 3}, {"total", 1000}};
    EXPECT_EQ(refundUnitAmount(line, 0, 1), 333);
    EXPECT_EQ(refundUnitAmount(line, 1, 1), 333);
    EXPECT_EQ(refundUnitAmount(line, 2, 1), 334);
    EXPECT_EQ(refundUnitAmount(line, 0, 3), 1000);
    EXPECT_EQ(refundUnitAmount(line, 0, 2) + refundUnitAmount(line, 2, 1), 1000);
    EXPECT_EQ(refundUnitAmount({{"quantity", 2}, {"total", 0}}, 0, 2), 0);
}

TEST(RefundUnitAmount, RefusesUnitsThatDoNotFitTheLine) {
    const Json line = {{"quantity", 3}, {"total", 1000}};
    // Some cases defeat a simple sum check: 4 before and -1 units add up to 3, and 1 plus the
    // largest qint64 would overflow. Lines with a missing, zero or text quantity, or a negative
    // total, get the same refusal.
    const struct {
        Json line;
        qint64 before;
        qint64 units;
    } cases[] = {
        {line, 2, 2},
        {line, 0, 0},
        {line, -1, 1},
        {line, 4, -1},
        {line, 1, std::numeric_limits<qint64>::max()},
        {{{"quantity", 0}, {"total", 0}}, 0, 1},
        {{{"quantity", 3}, {"total", -1000}}, 0, 1},
        {{{"total", 1000}}, 0, 1},
        {{{"quantity", "3"}, {"total", 1000}}, 0, 1},
        {Json(), 0, 1},
    };
    for (const auto& c : cases) {
        try {
            refundUnitAmount(c.line, c.before, c.units);
            // Reached only if the call returned instead of throwing.
            ADD_FAILURE() << "accepted " << c.line.dump() << " before " << c.before << " units " << c.units;
        } catch (const PosException& refusal) {
            EXPECT_EQ(refusal.message(), QStringLiteral("No puedes devolver más unidades de las vendidas."));
        }
    }
}

// Results past either end stick to that end: 2^62 twice is 2^63, one more than max. Only the final
// result counts, so max plus min is still -1.
TEST(CentsArithmetic, StopsAtTheEndsOfTheRangeInsteadOfWrapping) {
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    constexpr qint64 min = std::numeric_limits<qint64>::min();
    constexpr qint64 huge = qint64(1) << 62;
    EXPECT_EQ(addCents(1500, -2500), -1000);
    EXPECT_EQ(addCents(huge, huge), max);
    EXPECT_EQ(addCents(-huge, -huge - 1), min);
    EXPECT_EQ(addCents(max, min), -1);
    EXPECT_EQ(subtractCents(1500, 2500), -1000);
    EXPECT_EQ(subtractCents(0, min), max);
    EXPECT_EQ(subtractCents(-2, max), min);
    // Turning this into adding the negated amount would fail, since min cannot be negated.
    EXPECT_EQ(subtractCents(min, min), 0);
}
