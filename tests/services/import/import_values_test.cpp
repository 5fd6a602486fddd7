/*
 * Pins down how loose text from an import becomes cents, a VAT rate, a tidy name or a preparation
 * place. The functions are independent of each other and keep no state. Text that cannot be read
 * as a number gives no value instead of 0, so a blank price is never mistaken for a free article.
 */
#include "services/import/import_values.h"

#include <gtest/gtest.h>

using namespace norvan;

TEST(ImportValues, MoneyTextsReadAsCents) {
    // With both separators the last one is the decimal, and the earlier kind is dropped without
    // checking groups of three: "1.2.3,4" is 123.4. One separator alone is a decimal, so "1.250"
    // is 1.25, but repeated it marks thousands. Halves round up: 2.345 gives 235 cents. The limit
    // of 1,000,000,000 applies before rounding, so 999999999.995 passes and rounds up to it.
    const struct {
        const char* text;
        std::optional<qint64> cents;
    } cases[] = {
        {"12,50", 1250},
        {"12.5", 1250},
        {"2.345,67", 234567},
        {"2,345.67", 234567},
        {"2.345.678", 234567800},
        {"1.250", 125},
        {",5", 50},
        {"3 EUR", 300},
        {"2,345", 235},
        {"1,2349", 123},
        {"1E3", 100000},
        {"12,50-", std::nullopt},
        {"21%", std::nullopt},
        {"1000000000", std::nullopt},
        {"-1,5", -150},
        {"+3", 300},
        {"1e-2", 1},
        {"12 €", 1200},
        {"1E999", std::nullopt},
        {"", std::nullopt},
        {"\u00a012\u00a0eur", 1200},
        {"1.2.3,4", 12340},
        {"٣", std::nullopt},
        {"999999999,995", 100000000000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseImportCents(QString::fromUtf8(c.text)), c.cents) << c.text;
}

TEST(ImportValues, VatTextsReadAsSpanishRates) {
    // A fraction is taken as a rate, so 0.21 means 21 and 0.1 means 10. A plain number that is not
    // an accepted rate, such as 8, gives no value.
    const struct {
        const char* text;
        std::optional<int> vat;
    } cases[] = {
        {"21", 21}, {"21,00", 21},       {"0,21", 21},          {"0.1", 10},        {"0", 0},
        {"4", 4},   {"8", std::nullopt}, {"21%", std::nullopt}, {"", std::nullopt}, {"-21", std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(parseImportVat(QString::fromUtf8(c.text)), c.vat) << c.text;
}

TEST(ImportValues, NamesAreTidiedAndFamiliesGuessed) {
    // Only text wholly in capitals is recased: "Café Solo" stays as it is. Small words go to lower
    // case except at the start, as in "De la Casa". Control characters count as spaces, and runs
    // of spaces shrink to one.
    const struct {
        const char* text;
        const char* tidy;
    } cases[] = {{"CAFE  CON   LECHE", "Cafe con Leche"},
                 {"COCA-COLA 33CL", "Coca-Cola 33cl"},
                 {"DE LA CASA", "De la Casa"},
                 {"Café Solo", "Café Solo"},
                 {"COCA-COLA ZERO", "Coca-Cola Zero"},
                 {"ÑANDÚ", "Ñandú"},
                 {"A 33", "A 33"},
                 {" X-- ", "X--"},
                 {"Bocadillo\r de jamón", "Bocadillo de jamón"},
                 {"Caña\x01"
                  "doble\x7f",
                  "Caña doble"}};
    for (const auto& c : cases)
        EXPECT_EQ(tidyImportName(QString::fromUtf8(c.text), true), QString::fromUtf8(c.tidy)) << c.text;
    // Without recasing, the spaces are still tidied.
    EXPECT_EQ(tidyImportName(QStringLiteral(" CAFE  SOLO "), false), QStringLiteral("CAFE SOLO"));
    EXPECT_EQ(guessDestination(QStringLiteral("TAPAS")), QStringLiteral("cocina"));
    EXPECT_EQ(guessDestination(QStringLiteral("Platos combinados")), QStringLiteral("cocina"));
    EXPECT_EQ(guessDestination(QStringLiteral("Refrescos")), QStringLiteral("barra"));
}
