/*
 * Does whole-number arithmetic of any length through OpenSSL's BIGNUM functions. The arithmetic
 * operators build a new result and leave their operands unchanged, with a Context created for the
 * calls that need scratch space. Failed calls go through checked or require and surface as
 * std::bad_alloc. A moved-from number holds null and may only be assigned to or destroyed.
 */
#include "presentation/calculator/big_integer.h"

#include <openssl/bn.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <new>

namespace norvan {
namespace {

// For calls that return a new number, where null means failure.
BIGNUM* checked(BIGNUM* number) {
    if (!number)
        throw std::bad_alloc();
    return number;
}

// For calls that return 1 on success and 0 on failure.
void require(int ok) {
    if (!ok)
        throw std::bad_alloc();
}

// The scratch space of one operation.
class Context {
public:
    Context() : m_context(BN_CTX_new()) {
        if (!m_context)
            throw std::bad_alloc();
    }
    ~Context() { BN_CTX_free(m_context); }
    // Not copyable, as two owners would free the same context.
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    operator BN_CTX*() const { return m_context; }

private:
    BN_CTX* m_context;
};

} // namespace

void BigInteger::Free::operator()(bignum_st* number) const {
    BN_free(number);
}

BigInteger::BigInteger() : m_number(checked(BN_new())) {}

// Takes ownership of the number, and throws if it is null.
BigInteger BigInteger::adopt(bignum_st* owned) {
    BigInteger number;
    number.m_number.reset(checked(owned));
    return number;
}

BigInteger::BigInteger(qint64 value) : BigInteger() {
    // Negated as unsigned because the smallest qint64 has no positive counterpart: its magnitude,
    // 9223372036854775808, fits in quint64 alone.
    const quint64 magnitude = value < 0 ? 0 - quint64(value) : quint64(value);
    require(BN_set_word(m_number.get(), magnitude));
    BN_set_negative(m_number.get(), value < 0 ? 1 : 0);
}

BigInteger::BigInteger(const BigInteger& other) : m_number(checked(BN_dup(other.m_number.get()))) {}

BigInteger& BigInteger::operator=(const BigInteger& other) {
    if (this == &other)
        return *this;
    // BN_copy needs an existing target, so a moved-from one gets a fresh duplicate instead.
    if (!m_number) // moved from
        m_number.reset(checked(BN_dup(other.m_number.get())));
    else
        require(BN_copy(m_number.get(), other.m_number.get()) != nullptr);
    return *this;
}

BigInteger::~BigInteger() = default;

std::optional<BigInteger> BigInteger::fromDecimal(const QString& digits) {
    const QStringView body =
        digits.startsWith(QLatin1Char('-')) ? QStringView(digits).mid(1) : QStringView(digits);
    // The whole text is checked first because BN_dec2bn stops quietly at the first non-digit. An
    // empty text and a lone "-" are refused here.
    if (body.isEmpty() ||
        !std::all_of(body.begin(), body.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    // Starting from null makes BN_dec2bn allocate the number, which adopt then owns.
    BIGNUM* number = nullptr;
    const QByteArray text = digits.toLatin1();
    // The count returned includes the minus sign, so "-12" gives 3, the length of the text.
    if (BN_dec2bn(&number, text.constData()) != text.size())
        throw std::bad_alloc();
    return adopt(number);
}

// The exponent must not be negative; 0 gives 1 and 3 gives 1000.
BigInteger BigInteger::powerOfTen(int exponent) {
    BigInteger result;
    const Context context;
    require(BN_exp(result.m_number.get(), BigInteger(10).m_number.get(), BigInteger(exponent).m_number.get(),
                   context));
    return result;
}

BigInteger BigInteger::operator+(const BigInteger& other) const {
    BigInteger result;
    require(BN_add(result.m_number.get(), m_number.get(), other.m_number.get()));
    return result;
}

BigInteger BigInteger::operator-(const BigInteger& other) const {
    BigInteger result;
    require(BN_sub(result.m_number.get(), m_number.get(), other.m_number.get()));
    return result;
}

BigInteger BigInteger::operator*(const BigInteger& other) const {
    BigInteger result;
    const Context context;
    require(BN_mul(result.m_number.get(), m_number.get(), other.m_number.get(), context));
    return result;
}

BigInteger BigInteger::operator/(const BigInteger& divisor) const {
    BigInteger quotient;
    const Context context;
    // Null skips the remainder. A zero divisor makes BN_div fail and would surface as bad_alloc,
    // so callers have to rule it out first.
    require(BN_div(quotient.m_number.get(), nullptr, m_number.get(), divisor.m_number.get(), context));
    return quotient;
}

// The remainder takes the dividend's sign: -7 by 2 leaves -1, with a quotient of -3.
BigInteger BigInteger::operator%(const BigInteger& divisor) const {
    BigInteger remainder;
    const Context context;
    require(BN_div(nullptr, remainder.m_number.get(), m_number.get(), divisor.m_number.get(), context));
    return remainder;
}

BigInteger BigInteger::gcd(const BigInteger& other) const {
    BigInteger result;
    const Context context;
    require(BN_gcd(result.m_number.get(), m_number.get(), other.m_number.get(), context));
    return result;
}

BigInteger BigInteger::abs() const {
    BigInteger result(*this);
    BN_set_negative(result.m_number.get(), 0);
    return result;
}

BigInteger BigInteger::negated() const {
    BigInteger result(*this);
    // Zero is left without a sign.
    if (!isZero())
        BN_set_negative(result.m_number.get(), isNegative() ? 0 : 1);
    return result;
}

bool BigInteger::isZero() const {
    return BN_is_zero(m_number.get());
}

bool BigInteger::isNegative() const {
    return BN_is_negative(m_number.get()) && !isZero();
}

bool BigInteger::isOne() const {
    return BN_is_one(m_number.get());
}

int BigInteger::bits() const {
    return BN_num_bits(m_number.get());
}

QString BigInteger::toDecimal() const {
    // BN_bn2dec hands over a buffer that must be released with OPENSSL_free, after its text has
    // been copied.
    char* text = BN_bn2dec(m_number.get());
    if (!text)
        throw std::bad_alloc();
    const QString decimal = QString::fromLatin1(text);
    OPENSSL_free(text);
    return decimal;
}

} // namespace norvan
