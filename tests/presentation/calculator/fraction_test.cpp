/*
 * Checks the exact fractions the calculator works with: their normal form, their arithmetic, how
 * they are printed and how a typed entry is read. Most comparisons go through parts(), which shows
 * the stored numerator and denominator, so a value that is right but not reduced fails as well.
 * Printing is tested apart, because only there is anything rounded.
 */
#include "presentation/calculator/fraction.h"

#include <gtest/gtest.h>

using namespace norvan;

namespace {

BigInteger big(const char* digits) {
    // The result is dereferenced without a check, so the digits passed in must form a valid
    // number.
    return *BigInteger::fromDecimal(QString::fromLatin1(digits));
}

QString parts(const Fraction& f) {
    return f.numerator().toDecimal() + QLatin1Char('/') + f.denominator().toDecimal();
}

} // namespace

TEST(Fraction, KeepsTheSignOnTheNumeratorAndReducesToLowestTerms) {
    EXPECT_EQ(parts(Fraction(big("6"), big("-4"))), QStringLiteral("-3/2"));
    EXPECT_EQ(parts(Fraction(big("-6"), big("-4"))), QStringLiteral("3/2"));
    // Zero has a single form, 0/1, whatever denominator it came with.
    EXPECT_EQ(parts(Fraction(big("0"), big("-7"))), QStringLiteral("0/1"));
    EXPECT_EQ(parts(Fraction()), QStringLiteral("0/1"));
    EXPECT_EQ(parts(Fraction(1) - Fraction(1)), QStringLiteral("0/1"));

    // Division returns an optional, which is empty for a zero divisor as the check on 5 below
    // shows. It can be dereferenced here because 3 is not zero.
    const Fraction third = *Fraction(1).dividedBy(Fraction(3));
    EXPECT_EQ(parts(third * Fraction(3)), QStringLiteral("1/1"));
    EXPECT_EQ(parts(third + third), QStringLiteral("2/3"));
    EXPECT_EQ(parts(third - Fraction(1)), QStringLiteral("-2/3"));
    EXPECT_EQ(parts(*Fraction(-2).dividedBy(Fraction(-4))), QStringLiteral("1/2"));
    EXPECT_FALSE(Fraction(5).dividedBy(Fraction()).has_value());
    EXPECT_TRUE((third - third).isZero());
}

TEST(Fraction, FormatsToEightDecimalsRoundingHalvesAwayFromZero) {
    const auto ratio = [](const char* n, const char* d) { return Fraction(big(n), big(d)); };
    // 1/200000000 is 0.000000005, exactly half of the eighth decimal, and rounds up to 0,00000001.
    // With 200000001 below the line it is just under half and gives 0. A negative value that
    // rounds to nothing loses its sign too.
    const struct {
        // 19999999999/2000000000 is 9.9999999995, so rounding carries into the whole part and
        // gives 10, with no zeros after a comma.
        Fraction value;
        bool grouping;
        QString text;
    } cases[] = {
        {ratio("1", "3"), true, QStringLiteral("0,33333333")},
        {ratio("2", "3"), true, QStringLiteral("0,66666667")},
        {ratio("-2", "3"), true, QStringLiteral("-0,66666667")},
        {Fraction(1500), true, QStringLiteral("1.500")},
        {Fraction(1500), false, QStringLiteral("1500")},
        {Fraction(-1234567), true, QStringLiteral("-1.234.567")},
        {Fraction(123), true, QStringLiteral("123")},
        {ratio("1", "10"), true, QStringLiteral("0,1")},
        {ratio("-1", "1000000000"), true, QStringLiteral("0")},
        {ratio("1", "200000000"), true, QStringLiteral("0,00000001")},
        {ratio("-1", "200000000"), true, QStringLiteral("-0,00000001")},
        {ratio("1", "200000001"), true, QStringLiteral("0")},
        {ratio("19999999999", "2000000000"), false, QStringLiteral("10")},
        {ratio("12345678", "10"), true, QStringLiteral("1.234.567,8")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.value.format(c.grouping), c.text) << c.text.toStdString();
}

TEST(Fraction, ReadsTheCalculatorsEntry) {
    // Unfinished entries count as well: nothing or a lone minus is zero, and a comma at the end
    // adds nothing. Points only group thousands, so 1.234,5 is 12345/10, reduced to 2469/2.
    const struct {
        const char* entry;
        const char* parts;
    } cases[] = {
        {"", "0/1"},      {"-", "0/1"},
        {"0,", "0/1"},    {"1.234,5", "2469/2"},
        {",5", "1/2"},    {"-0,25", "-1/4"},
        {"12,", "12/1"},  {"007", "7/1"},
        {"0,10", "1/10"}, {"999999999999", "999999999999/1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parts(Fraction::fromEntry(QString::fromUtf8(c.entry))), QString::fromLatin1(c.parts))
            << c.entry;
}
