/*
 * Turns euro cents into text and back, and divides, adds and refunds them in integers alone, so no
 * binary fraction enters an amount. Averages and net amounts share the rounding of divideCents,
 * while refunds truncate a running total instead. The functions keep no state between calls; input
 * they cannot serve gives an empty optional, a JSON null, an exception or a clamped limit,
 * depending on the function.
 */
#include "domain/money.h"

#include "domain/pos_exception.h"

#include <QRegularExpression>
#include <limits>
#include <stdexcept>

namespace norvan {

namespace {

// Through unsigned arithmetic, so the most negative amount has a magnitude too.
quint64 magnitudeOf(qint64 cents) {
    return cents < 0 ? 0 - quint64(cents) : quint64(cents);
}

// Printed layouts format every amount before each print: no argument parsing.
QString twoDigits(quint64 value) {
    const char digits[] = {char('0' + value / 10 % 10), char('0' + value % 10)};
    return QString::fromLatin1(digits, 2);
}

std::optional<qint64> integerField(const Json& line, const char* key) {
    if (!line.is_object())
        return std::nullopt;
    const auto found = line.find(key);
    if (found == line.end() || !found->is_number_integer())
        return std::nullopt;
    return found->get<qint64>();
}

} // namespace

QString money(qint64 cents) {
    const quint64 magnitude = magnitudeOf(cents);
    QString euros = QString::number(magnitude / 100);
    // Separators go in from the right, so an insertion leaves the positions still to visit
    // unmoved: 1234567 becomes 1234.567, then 1.234.567.
    for (qsizetype at = euros.size() - 3; at > 0; at -= 3)
        euros.insert(at, QLatin1Char('.'));
    // Taken from the cents: -5 has 0 whole euros, which could not carry the sign.
    const QString sign = cents < 0 ? QStringLiteral("-") : QString();
    return sign + euros + QLatin1Char(',') + twoDigits(magnitude % 100) + QStringLiteral(" €");
}

std::optional<qint64> parseCents(const QString& text) {
    QString compact = text.trimmed();
    compact.remove(QChar(0x20AC));
    compact.remove(QLatin1Char(' '));
    // \d is ASCII only here: Unicode properties are not enabled.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral(R"((\d{1,7})(?:[,.](\d{1,2}))?)")));
    const QRegularExpressionMatch match = pattern.match(compact);
    if (!match.hasMatch())
        return std::nullopt;
    const qint64 euros = match.captured(1).toLongLong();
    const QString decimals = match.captured(2);
    // A single decimal means tenths: "12,5" pads 5 to 50 and gives 1250, not 1205.
    const qint64 cents = decimals.isEmpty() ? 0 : decimals.leftJustified(2, QLatin1Char('0')).toLongLong();
    return euros * 100 + cents;
}

QString editableMoney(qint64 cents) {
    const quint64 magnitude = magnitudeOf(cents);
    return QString::number(magnitude / 100) + QLatin1Char(',') + twoDigits(magnitude % 100);
}

qint64 divideCents(qint64 cents, qint64 parts) {
    if (parts <= 0)
        throw std::invalid_argument("division into no parts");
    const qint64 quotient = cents / parts;
    // The remainder against the rest of a part, so that doubling it cannot overflow.
    const qint64 remainder = cents % parts < 0 ? -(cents % parts) : cents % parts;
    // Compares twice the remainder with a part: 5 over 2 leaves 1, not below 2 - 1, so 3; 7 over 3
    // leaves 1, below 3 - 1, so 2.
    if (remainder < parts - remainder)
        return quotient;
    return cents < 0 ? quotient - 1 : quotient + 1;
}

Json averageCents(qint64 total, qint64 count) {
    return count <= 0 ? Json(nullptr) : Json(divideCents(total, count));
}

qint64 netFromGross(qint64 grossCents, qint64 vatPercent) {
    const qint64 divisor = 100 + vatPercent;
    if (divisor <= 0)
        throw std::invalid_argument("VAT rate out of range");
    // Scaled before dividing to keep the cents: 1000 gross at 10 % is 100000 / 110, so 909.
    return divideCents(grossCents * 100, divisor);
}

qint64 refundUnitAmount(const Json& line, qint64 refundedBefore, qint64 units) {
    const std::optional<qint64> quantity = integerField(line, "quantity");
    const std::optional<qint64> total = integerField(line, "total");
    // units > quantity - before rather than before + units > quantity: no overflow on hostile input.
    if (!quantity || !total || *quantity <= 0 || units <= 0 || refundedBefore < 0 ||
        refundedBefore > *quantity || units > *quantity - refundedBefore || *total < 0)
        throw PosException(QStringLiteral("No puedes devolver más unidades de las vendidas."));
    // Difference of two truncated running totals: 1000 cents over 3 units, refunded one at a time,
    // give 333, then 666 - 333 = 333, then 1000 - 666 = 334.
    return (refundedBefore + units) * *total / *quantity - refundedBefore * *total / *quantity;
}

qint64 addCents(qint64 a, qint64 b) {
    qint64 sum = 0;
    if (!__builtin_add_overflow(a, b, &sum))
        return sum;
    // A sum overflows only when both operands have the same sign, so b alone tells which end was
    // passed.
    return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

qint64 subtractCents(qint64 a, qint64 b) {
    qint64 difference = 0;
    if (!__builtin_sub_overflow(a, b, &difference))
        return difference;
    // A difference overflows only when the signs differ, so a negative b means the upper end was
    // passed.
    return b < 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

} // namespace norvan
