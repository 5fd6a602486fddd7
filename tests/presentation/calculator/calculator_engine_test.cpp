/*
 * Feeds key labels to the calculator engine one at a time and compares the two texts it produces,
 * the display and the expression. All state lives inside the engine, so each row of the table
 * starts on a new one and the order of the keys is the whole input. The later tests follow one
 * engine through several steps to look at the accumulator, the error state and the limit on the
 * size of results. Numbers are written with a decimal comma and points between thousands.
 */
#include "presentation/calculator/calculator_engine.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace norvan;

namespace {

// Keys separated by blanks, "−" being the minus key.
void pressAll(CalculatorEngine& engine, const QString& keys) {
    // Empty parts are dropped, so an empty string presses nothing and the first row sees an
    // untouched engine.
    for (const QString& key : keys.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        engine.press(key);
}

} // namespace

TEST(CalculatorEngine, KeySequences) {
    // Operations run from left to right without precedence: 1 + 2 × 3 becomes 3 × 3 and gives 9.
    // After + or − a percent is taken of the left operand, so 200 + 10 % adds 20, while after × it
    // is a plain hundredth, so 50 × 10 % is 50 × 0,1.
    const struct {
        // Entry stops at twelve digits, decimals included: 123,4567890123 keeps 123,456789012 and
        // the last digit is dropped.
        const char* keys;
        // Eight decimals are shown but the exact value is kept, so 1 ÷ 3 × 3 gives 1. A number
        // being typed has no grouping (1500) and gains it once evaluated (1.500).
        const char* display;
        // Empty while only digits are entered and after an error. When = finds no second operand
        // it uses the displayed number, so 5 + = reads 5 + 5 =.
        const char* expression;
    } cases[] = {
        {"", "0", ""},
        {"1 + 2 × 3 =", "9", "3 × 3 ="},
        {"5 + =", "10", "5 + 5 ="},
        {"2 0 0 + 1 0 %", "20", "200 +"},
        {"2 0 0 + 1 0 % =", "220", "200 + 20 ="},
        {"2 0 0 − 1 0 % =", "180", "200 - 20 ="},
        {"5 0 × 1 0 %", "0,1", "50 ×"},
        {"5 0 × 1 0 % =", "5", "50 × 0,1 ="},
        {"1 0 %", "0,1", ""},
        {"1 ÷ 3 =", "0,33333333", "1 ÷ 3 ="},
        {"2 ÷ 3 =", "0,66666667", "2 ÷ 3 ="},
        {"1 ÷ 3 × 3 =", "1", "0,33333333 × 3 ="},
        {", 1 + , 2 =", "0,3", "0,1 + 0,2 ="},
        {"1 5 0 0", "1500", ""},
        {"1 5 0 0 =", "1.500", "1.500 ="},
        {"1 2 3 4 5 6 7 8 9 0 1 2 3", "123456789012", ""},
        {"1 2 3 , 4 5 6 7 8 9 0 1 2 3", "123,456789012", ""},
        {"0 0 7", "7", ""},
        {"5 ÷ 0 =", "No se puede dividir entre 0", ""},
        {"5 ÷ 0 = 7", "7", ""},
        {"5 ÷ 0 +", "No se puede dividir entre 0", ""},
        {"5 ÷ 0 + 2 +", "2", "2 +"},
        {"5 ÷ 0 = +", "0", "0 +"},
        {"2 + 3 = 4", "4", ""},
        {"2 + 3 = 4 + 1 =", "5", "4 + 1 ="},
        {"2 + 3 = + 1 =", "6", "5 + 1 ="},
        {"2 + 3 = ⌫", "5", "2 + 3 ="},
        {"1 2 3 ⌫", "12", ""},
        {",", "0,", ""},
        {", 5 , 2", "0,52", ""},
        {"5 × +", "5", "5 +"},
        {"5 × + 2 =", "7", "5 + 2 ="},
        {"0 − 1 ÷ 1 0 0 0 0 0 0 0 0 0 =", "0", "-1 ÷ 1.000.000.000 ="},
        {"9 =", "9", "9 ="},
        {"=", "0", ""},
        {"7 C", "0", ""},
        {"7 + 1 x", "1", "7 +"},
        {"5 + 1 0 % ⌫", "0,", "5 +"},
        {"1 − 3 + 5 0 %", "-1", "-2 +"},
        {"1 − 3 + 5 0 % ⌫ ⌫", "-2", "-2 +"},
        {"1 − 3 = % 4", "-0,024", "1 - 3 ="},
        {"2 × =", "4", "2 × 2 ="},
    };
    for (const auto& c : cases) {
        CalculatorEngine engine;
        // The operator keys are not ASCII, so these narrow strings have to be read as UTF-8.
        pressAll(engine, QString::fromUtf8(c.keys));
        EXPECT_EQ(engine.display(), QString::fromUtf8(c.display)) << c.keys;
        EXPECT_EQ(engine.expression(), QString::fromUtf8(c.expression)) << c.keys;
    }
}

TEST(CalculatorEngine, PercentWithNothingPendingForgetsTheAccumulator) {
    CalculatorEngine engine;
    // 4 = leaves 4 as the accumulator. The percent then turns 10 into 0,1 and, with no operator
    // waiting, drops the 4.
    pressAll(engine, QStringLiteral("4 = 1 0 %"));
    EXPECT_FALSE(engine.hasAccumulator());
    pressAll(engine, QStringLiteral("5 ="));
    // The 5 was added to the 0,1 left by the percent, as if that number were still being typed.
    EXPECT_EQ(engine.display(), QStringLiteral("0,15"));

    CalculatorEngine afterResult;
    pressAll(afterResult, QStringLiteral("8 + 2 = %"));
    EXPECT_EQ(afterResult.display(), QStringLiteral("0,1"));
    EXPECT_FALSE(afterResult.hasAccumulator());
}

TEST(CalculatorEngine, ErrorsShowUntilTheNextKeyWhichStartsAnew) {
    CalculatorEngine engine;
    pressAll(engine, QStringLiteral("5 ÷ 0 ="));
    EXPECT_TRUE(engine.hasError());
    engine.press(QStringLiteral("x")); // not a key: only the error goes
    EXPECT_FALSE(engine.hasError());
    EXPECT_EQ(engine.display(), QStringLiteral("0"));
    EXPECT_FALSE(engine.hasAccumulator());
}

TEST(CalculatorEngine, RefusesResultsTooLargeToWorkWith) {
    CalculatorEngine engine;
    pressAll(engine, QStringLiteral("9 9 9 9 9 9 9 9 9 9 9 9"));
    int pairs = 0;
    // × = multiplies the displayed number by itself, so each pair squares it. The cap of 40 ends
    // the loop if the limit is never met.
    while (!engine.hasError() && pairs < 40) {
        pressAll(engine, QStringLiteral("× ="));
        ++pairs;
    }
    EXPECT_EQ(engine.display(), CalculatorEngine::tooLarge);
    EXPECT_EQ(engine.expression(), QString());
    EXPECT_LE(pairs, 6); // 40 bits doubled five times is past 1,024
    engine.press(QStringLiteral("3"));
    EXPECT_EQ(engine.display(), QStringLiteral("3"));
    EXPECT_FALSE(engine.hasAccumulator());

    // The percent of a sum takes a product too; dividing keeps the denominator in bounds.
    CalculatorEngine percent;
    pressAll(percent, QStringLiteral("9 9 9 9 9 9 9 9 9 9 9 9"));
    // Four squarings bring 40 bits to about 640, which is still accepted.
    for (int i = 0; i < 4; ++i)
        pressAll(percent, QStringLiteral("× ="));
    ASSERT_FALSE(percent.hasError());
    // With nothing typed after +, the percent multiplies the large number by itself, which takes
    // it to about 1,280 bits.
    pressAll(percent, QStringLiteral("+ %"));
    EXPECT_EQ(percent.display(), CalculatorEngine::tooLarge);

    CalculatorEngine tiny;
    pressAll(tiny, QStringLiteral("1 ÷ 9 9 9 9 9 9 9 9 9 9 9 9 ="));
    // The value shrinks with each squaring, but its denominator grows as fast as the nines did
    // above, so a minute result is refused as well.
    for (int i = 0; i < 40 && !tiny.hasError(); ++i)
        pressAll(tiny, QStringLiteral("× ="));
    EXPECT_EQ(tiny.display(), CalculatorEngine::tooLarge);
}
