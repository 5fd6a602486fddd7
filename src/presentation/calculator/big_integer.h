#pragma once

#include <QString>
#include <memory>
#include <optional>

struct bignum_st;

namespace norvan {

// An integer of any size, over OpenSSL's BIGNUM: owns its number, copies it with itself.
class BigInteger {
public:
    BigInteger();
    explicit BigInteger(qint64 value);
    BigInteger(const BigInteger& other);
    BigInteger(BigInteger&&) noexcept = default;
    BigInteger& operator=(const BigInteger& other);
    BigInteger& operator=(BigInteger&&) noexcept = default;
    ~BigInteger();

    // Decimal digits with an optional leading "-"; none for anything else.
    static std::optional<BigInteger> fromDecimal(const QString& digits);
    static BigInteger powerOfTen(int exponent);

    BigInteger operator+(const BigInteger& other) const;
    BigInteger operator-(const BigInteger& other) const;
    BigInteger operator*(const BigInteger& other) const;
    // Truncated towards zero, as C++ does; the divisor must not be zero.
    BigInteger operator/(const BigInteger& divisor) const;
    BigInteger operator%(const BigInteger& divisor) const;
    BigInteger gcd(const BigInteger& other) const; // never negative
    BigInteger abs() const;
    BigInteger negated() const;

    bool isZero() const;
    bool isNegative() const;
    bool isOne() const;
    // Bits of the absolute value; 0 for zero.
    int bits() const;
    QString toDecimal() const;

private:
    struct Free {
        void operator()(bignum_st* number) const;
    };
    static BigInteger adopt(bignum_st* owned);

    std::unique_ptr<bignum_st, Free> m_number;
};

} // namespace norvan
