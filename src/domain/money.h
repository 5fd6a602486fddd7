#pragma once

#include "domain/json.h"

#include <QString>
#include <optional>

namespace norvan {

// Money is always integer euro cents; these are its only texts.

// "1.234,56 €", "-0,05 €".
QString money(qint64 cents);
// A typed amount: up to seven whole digits and one or two decimals after "," or "."; "€" and spaces
// are ignored. No sign and no thousands separator: "9.999,50" is refused rather than misread.
std::optional<qint64> parseCents(const QString& text);
// The text an amount field starts with: "12,50". No sign: callers of signed amounts add their own.
QString editableMoney(qint64 cents);
// Cents shared into `parts`, to the nearest cent, halves away from zero as every amount. Throws
// std::invalid_argument for parts of 0 or less.
qint64 divideCents(qint64 cents, qint64 parts);
// A report's mean amount (average ticket, per guest): null when there is nothing to average.
Json averageCents(qint64 total, qint64 count);
// Net part of a VAT-inclusive amount, rounded half away from zero. Throws std::invalid_argument for a
// rate of -100 % or less.
qint64 netFromGross(qint64 grossCents, qint64 vatPercent);
// Cents to refund for the next units of a sold line (a line of a receipt snapshot with quantity and
// total). Worked on the running total, so partial refunds always add up to the line's total.
// Throws PosException when the units do not fit the line.
qint64 refundUnitAmount(const Json& line, qint64 refundedBefore, qint64 units);
// Sums and differences of stored amounts that never wrap: a result beyond the 64-bit range stops at
// its end, so rows written before amounts were bounded still give a figure instead of an error.
qint64 addCents(qint64 a, qint64 b);
qint64 subtractCents(qint64 a, qint64 b);

} // namespace norvan
