/*
 * Checks that typed quantities become whole thousandths, with nullopt for text that is not a
 * positive number in range.
 */
#include "domain/stock_units.h"

#include <gmock/gmock.h>

using namespace norvan;

TEST(StockUnits, ReadsUpToThreeDecimalsWithinTheLimit) {
    // For example, 12,25 gives 12 × 1000 + 250 = 12250. The limit of 1000000 units is itself
    // allowed, and a fourth decimal is refused, not rounded.
    const std::pair<const char*, std::optional<qint64>> cases[] = {
        {"0,5", 500},
        {"2", 2000},
        {" 12,25 ", 12250},
        {"1.2345", std::nullopt},
        {"0", std::nullopt},
        {"0,000", std::nullopt},
        {"1000000", 1'000'000'000},
        {"1000001", std::nullopt},
        {"0,001", 1},
        {"1.", std::nullopt},
        {",5", std::nullopt},
        {"-1", std::nullopt},
        {"1,2,3", std::nullopt},
        {"١٢", std::nullopt},
        {"", std::nullopt},
        {"1 000", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(parseStockUnits(QString::fromUtf8(text)), expected) << text;
}
