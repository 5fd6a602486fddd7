/*
 * Does exact arithmetic on a pair of big integers and converts it from and to the calculator's
 * notation. The operators build their results through the two-part constructor, which reduces
 * them, so bits measures the smallest form and format can count on a positive denominator.
 * Rounding happens only in format and never flows back into a value.
 */
#include "presentation/calculator/fraction.h"

namespace norvan {
namespace {

constexpr int kDecimals = 8;

// Puts a point wherever the number of digits still to come is a multiple of three: "1234567" gets
// one before the 2 and one before the 5, giving "1.234.567".
QString grouped(const QString& digits) {
    QString text;
    text.reserve(digits.size() + digits.size() / 3);
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            text.append(QLatin1Char('.'));
        text.append(digits.at(i));
    }
    return text;
}

} // namespace

Fraction::Fraction() : m_numerator(0), m_denominator(1) {}

Fraction::Fraction(qint64 integer) : m_numerator(integer), m_denominator(1) {}

Fraction::Fraction(BigInteger numerator, BigInteger denominator)
    : m_numerator(std::move(numerator)), m_denominator(std::move(denominator)) {
    normalise();
}

// The sign moves first, so the divisor is taken with a positive denominator: 6/-8 becomes -6/8 and
// then -3/4.
void Fraction::normalise() {
    if (m_denominator.isNegative()) {
        m_numerator = m_numerator.negated();
        m_denominator = m_denominator.negated();
    }
    BigInteger divisor = m_numerator.gcd(m_denominator);
    if (divisor.isZero())
        divisor = BigInteger(1);
    if (!divisor.isOne()) {
        m_numerator = m_numerator / divisor;
        m_denominator = m_denominator / divisor;
    }
    if (m_numerator.isZero())
        m_denominator = BigInteger(1);
}

// Reads "-1.234,50" as the digits 123450 over 10 to the power of its two decimals, negated, which
// reduces to -2469/2. Digits that cannot be parsed give zero.
Fraction Fraction::fromEntry(const QString& entry) {
    QString text = entry;
    text.remove(QLatin1Char('.'));
    const bool negative = text.startsWith(QLatin1Char('-'));
    if (negative)
        text.remove(0, 1);
    if (text.endsWith(QLatin1Char(',')))
        text.chop(1);
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    QString whole = comma < 0 ? text : text.left(comma);
    const QString decimals = comma < 0 ? QString() : text.mid(comma + 1);
    if (whole.isEmpty())
        whole = QStringLiteral("0");
    const std::optional<BigInteger> digits = BigInteger::fromDecimal(whole + decimals);
    if (!digits)
        return Fraction();
    return Fraction(negative ? digits->negated() : *digits, BigInteger::powerOfTen(int(decimals.size())));
}

Fraction Fraction::operator+(const Fraction& other) const {
    return {m_numerator * other.m_denominator + other.m_numerator * m_denominator,
            m_denominator * other.m_denominator};
}

Fraction Fraction::operator-(const Fraction& other) const {
    return {m_numerator * other.m_denominator - other.m_numerator * m_denominator,
            m_denominator * other.m_denominator};
}

Fraction Fraction::operator*(const Fraction& other) const {
    return {m_numerator * other.m_numerator, m_denominator * other.m_denominator};
}

std::optional<Fraction> Fraction::dividedBy(const Fraction& divisor) const {
    if (divisor.isZero())
        return std::nullopt;
    // A negative divisor puts its sign in the denominator here; the constructor moves it to the
    // numerator.
    return Fraction(m_numerator * divisor.m_denominator, m_denominator * divisor.m_numerator);
}

int Fraction::bits() const {
    return std::max(m_numerator.bits(), m_denominator.bits());
}

QString Fraction::format(bool grouping) const {
    static const BigInteger scale = BigInteger::powerOfTen(kDecimals);
    const BigInteger two(2);
    // Adds one half before the integer division, with both sides doubled to stay whole. For 2/3
    // this is (400000000 + 3) / 6 = 66666667, shown as "0,66666667". Working on the absolute value
    // makes negative halves round away from zero too.
    const BigInteger scaled = (two * m_numerator.abs() * scale + m_denominator) / (two * m_denominator);
    const QString whole = (scaled / scale).toDecimal();
    // Restores the leading zeros the integer lost: 0,05 leaves 5000000, padded to "05000000"
    // before the trailing zeros go.
    QString decimals = (scaled % scale).toDecimal().rightJustified(kDecimals, QLatin1Char('0'));
    while (decimals.endsWith(QLatin1Char('0')))
        decimals.chop(1);
    QString text;
    if (m_numerator.isNegative() && !scaled.isZero())
        text.append(QLatin1Char('-'));
    text.append(grouping ? grouped(whole) : whole);
    if (!decimals.isEmpty())
        text.append(QLatin1Char(',') + decimals);
    return text;
}

} // namespace norvan
