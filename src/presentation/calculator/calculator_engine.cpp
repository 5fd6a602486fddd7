/*
 * Runs a pocket calculator from key texts, with exact fractions as values. Keys enter through
 * press and build up m_entry, the number being typed; an operator moves it to m_accumulator and
 * waits in m_operator for the right-hand side. Chains are worked out from left to right without
 * precedence, so 2 + 3 × 4 = gives 20. m_fresh marks a finished result, which the next digit or
 * comma replaces and an operator continues. An error stays on display until the next key.
 */
#include "presentation/calculator/calculator_engine.h"

#include <algorithm>

namespace norvan {
namespace {

// Counts digits alone, so a comma or sign takes no place.
constexpr qsizetype kMaxDigits = 12;

const QString kPlus = QStringLiteral("+");
// The typographic minus of the key, not the ASCII hyphen; a key text with the hyphen would match
// nothing in press.
const QString kMinus = QStringLiteral("−");
const QString kTimes = QStringLiteral("×");
const QString kDivide = QStringLiteral("÷");

bool isDigit(const QString& key) {
    return key.size() == 1 && key.at(0) >= u'0' && key.at(0) <= u'9';
}

} // namespace

const QString CalculatorEngine::divisionByZero = QStringLiteral("No se puede dividir entre 0");
const QString CalculatorEngine::tooLarge = QStringLiteral("Número demasiado grande");

void CalculatorEngine::press(const QString& key) {
    if (key == QStringLiteral("C")) {
        clear();
        return;
    }
    // The key that ends an error is still carried out: a 5 starts a new number.
    if (m_error)
        clear();
    if (isDigit(key))
        digit(key);
    else if (key == QStringLiteral(","))
        comma();
    else if (key == QStringLiteral("⌫"))
        erase();
    else if (key == QStringLiteral("%"))
        percent();
    else if (key == QStringLiteral("="))
        equals();
    else if (key == kPlus || key == kMinus || key == kTimes || key == kDivide)
        setOperator(key);
}

QString CalculatorEngine::display() const {
    if (m_error)
        return *m_error;
    // Just after an operator the entry is empty, so the left operand stays visible until typing
    // starts.
    if (!m_entry.isEmpty())
        return m_entry;
    return m_accumulator.value_or(Fraction()).format();
}

void CalculatorEngine::clear() {
    m_accumulator.reset();
    m_operator.reset();
    m_entry.clear();
    m_fresh = false;
    m_expression.clear();
    m_error.reset();
}

void CalculatorEngine::digit(const QString& key) {
    if (m_fresh)
        clear();
    const auto digits =
        std::count_if(m_entry.begin(), m_entry.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (digits >= kMaxDigits)
        return;
    // A lone zero is replaced, so 0 then 5 gives "5", while "0," is kept and becomes "0,5".
    if (m_entry == QStringLiteral("0"))
        m_entry = key;
    else
        m_entry.append(key);
}

void CalculatorEngine::comma() {
    if (m_fresh)
        clear();
    if (m_entry.contains(QLatin1Char(',')))
        return;
    m_entry = m_entry.isEmpty() ? QStringLiteral("0,") : m_entry + QLatin1Char(',');
}

void CalculatorEngine::erase() {
    if (m_fresh || m_entry.isEmpty())
        return;
    m_entry.chop(1);
    // The sign alone is no number; it can be left over from a negative entry made by percent.
    if (m_entry == QStringLiteral("-"))
        m_entry.clear();
}

// After plus or minus the percentage is taken of the left operand: 200 + 10 % puts 20 in the
// entry, and = then gives 220. Otherwise it divides by 100, so 50 % is 0,5. With nothing typed,
// the accumulator serves as the value.
void CalculatorEngine::percent() {
    Fraction value = m_entry.isEmpty() ? m_accumulator.value_or(Fraction()) : Fraction::fromEntry(m_entry);
    if (m_accumulator && (m_operator == kPlus || m_operator == kMinus)) {
        const std::optional<Fraction> share = bounded(*m_accumulator * value);
        if (!share)
            return;
        value = *share;
    }
    // The divisor is the constant 100, so the quotient exists and can be dereferenced directly.
    const std::optional<Fraction> hundredth = bounded(*value.dividedBy(Fraction(100)));
    if (!hundredth)
        return;
    m_entry = hundredth->format(false);
    // Without a pending operator the outcome becomes an ordinary entry, which further keys extend
    // or erase.
    if (!m_operator) {
        m_accumulator.reset();
        m_fresh = false;
    }
}

void CalculatorEngine::equals() {
    if (!m_operator) {
        if (m_entry.isEmpty())
            return;
        m_accumulator = Fraction::fromEntry(m_entry);
        m_expression = m_accumulator->format() + QStringLiteral(" =");
        m_entry.clear();
        m_fresh = true;
        return;
    }
    const Fraction left = m_accumulator.value_or(Fraction());
    // A missing right operand repeats the left one: 5 + = gives 10.
    const Fraction right = m_entry.isEmpty() ? left : Fraction::fromEntry(m_entry);
    const std::optional<Fraction> result = apply(right);
    if (!result)
        return;
    m_expression = left.format() + QLatin1Char(' ') + shown(*m_operator) + QLatin1Char(' ') + right.format() +
                   QStringLiteral(" =");
    m_accumulator = *result;
    m_operator.reset();
    m_entry.clear();
    m_fresh = true;
}

void CalculatorEngine::setOperator(const QString& key) {
    if (!m_entry.isEmpty()) {
        const Fraction value = Fraction::fromEntry(m_entry);
        // A typed number without a pending operator starts a new left operand; with one, the
        // waiting operation is worked out first.
        if (!m_accumulator || !m_operator) {
            m_accumulator = value;
        } else {
            const std::optional<Fraction> result = apply(value);
            if (!result)
                return;
            m_accumulator = *result;
        }
        m_entry.clear();
    }
    // An operator as the very first key works on zero. Pressed twice in a row, the later operator
    // simply replaces the earlier.
    if (!m_accumulator)
        m_accumulator = Fraction();
    m_operator = key;
    m_fresh = false;
    m_expression = m_accumulator->format() + QLatin1Char(' ') + shown(key);
}

std::optional<Fraction> CalculatorEngine::apply(const Fraction& right) {
    const Fraction left = m_accumulator.value_or(Fraction());
    if (m_operator == kPlus)
        return bounded(left + right);
    if (m_operator == kMinus)
        return bounded(left - right);
    if (m_operator == kTimes)
        return bounded(left * right);
    // What remains is division, since press lets just four operators through.
    const std::optional<Fraction> quotient = left.dividedBy(right);
    if (!quotient) {
        fail(divisionByZero);
        return std::nullopt;
    }
    return bounded(*quotient);
}

// Limits how large a fraction may grow over a long chain; exactly maxBits still passes. On none
// the error is already set, so callers just return.
std::optional<Fraction> CalculatorEngine::bounded(Fraction value) {
    if (value.bits() > maxBits) {
        fail(tooLarge);
        return std::nullopt;
    }
    return value;
}

// The operands are left as they are, because press clears everything before the next key acts.
void CalculatorEngine::fail(const QString& error) {
    m_error = error;
    m_expression.clear();
}

QString CalculatorEngine::shown(const QString& op) {
    return op == kMinus ? QStringLiteral("-") : op;
}

} // namespace norvan
