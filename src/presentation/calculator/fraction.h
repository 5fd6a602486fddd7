#pragma once

#include "presentation/calculator/big_integer.h"

#include <QString>
#include <optional>

namespace norvan {

// An exact rational number, always normalised: the sign on the numerator, a positive
// denominator, both divided by their greatest common divisor; zero is 0/1.
class Fraction {
public:
    Fraction(); // zero
    explicit Fraction(qint64 integer);
    Fraction(BigInteger numerator, BigInteger denominator); // the denominator must not be zero

    // The calculator's entry: points dropped, the comma as the decimal separator, an optional
    // leading "-". Empty, a lone "-" and a trailing separator read as written without them.
    static Fraction fromEntry(const QString& entry);

    Fraction operator+(const Fraction& other) const;
    Fraction operator-(const Fraction& other) const;
    Fraction operator*(const Fraction& other) const;
    // None for a zero divisor.
    std::optional<Fraction> dividedBy(const Fraction& divisor) const;

    bool isZero() const { return m_numerator.isZero(); }
    const BigInteger& numerator() const { return m_numerator; }
    const BigInteger& denominator() const { return m_denominator; }
    // The larger of the two parts' sizes in bits.
    int bits() const;

    // Spanish notation rounded to 8 decimals, halves away from zero, trailing zeros dropped;
    // a point between thousands when `grouping`. A value that rounds to zero has no sign.
    QString format(bool grouping = true) const;

private:
    void normalise();

    BigInteger m_numerator;
    BigInteger m_denominator;
};

} // namespace norvan
