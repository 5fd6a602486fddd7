#pragma once

#include "presentation/calculator/fraction.h"

#include <QString>
#include <optional>

namespace norvan {

// The pocket calculator without its widgets: exact fractions, operators chained left to right
// without precedence, the entry as typed, and the line that says what the last step did.
class CalculatorEngine {
public:
    static const QString divisionByZero;
    static const QString tooLarge;
    // Results whose numerator or denominator would need more bits are refused: squaring by
    // "×" "=" doubles the digits at every pair of taps and would soon freeze the screen.
    static constexpr int maxBits = 1024;

    // One key: "0" to "9", ",", "⌫", "%", "=", "+", "−" (U+2212), "×", "÷" or "C". Any other
    // text only clears a shown error.
    void press(const QString& key);

    // The error when one is set; else the entry as typed; else the accumulator (0 when none).
    QString display() const;
    const QString& expression() const { return m_expression; }
    bool hasError() const { return m_error.has_value(); }
    bool hasAccumulator() const { return m_accumulator.has_value(); }

private:
    void clear();
    void digit(const QString& key);
    void comma();
    void erase();
    void percent();
    void equals();
    void setOperator(const QString& key);
    // The pending operation on the accumulator; none after setting the error.
    std::optional<Fraction> apply(const Fraction& right);
    // None after setting the error when the value is too large to go on with.
    std::optional<Fraction> bounded(Fraction value);
    void fail(const QString& error);
    static QString shown(const QString& op);

    std::optional<Fraction> m_accumulator;
    std::optional<QString> m_operator;
    QString m_entry;
    bool m_fresh = false;
    QString m_expression;
    std::optional<QString> m_error;
};

} // namespace norvan
