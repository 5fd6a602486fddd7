/*
 * Checks how the number typed before tapping a product is read, and how a new bar account gets its
 * name. Both functions work on values passed in, so each case stands alone.
 */
#include "presentation/sale/product_entry.h"

#include <gmock/gmock.h>

using namespace norvan;

namespace {

TEST(ProductEntryTest, TheTypedNumberIsAQuantityOrTheAskedPrice) {
    struct Case {
        const char* buffer;
        bool asksPrice;
        qint64 quantity;
        std::optional<qint64> askedPrice;
        const char* refusal;
    };
    // Only a comma turns the number into a price, and only when the product asks for one: "7,40"
    // gives 740 cents and one unit, while "2" stays a quantity with no price. A price of zero is
    // refused, as is a quantity outside 1 to 999.
    const Case cases[] = {
        {"", false, 1, {}, nullptr},
        {"3", false, 3, {}, nullptr},
        {"0", false, 0, {}, "Cantidad entre 1 y 999."},
        {"1000", false, 1000, {}, "Cantidad entre 1 y 999."},
        {"7,40", true, 1, 740, nullptr},
        {"0,", true, 1, {}, "Escribe un importe válido, por ejemplo 7,40."},
        {"0,00", true, 1, {}, "Escribe un importe válido, por ejemplo 7,40."},
        // A comma on a product with a menu price is ignored.
        {"0,", false, 1, {}, nullptr},
        {"2", true, 2, {}, nullptr},
    };
    for (const Case& c : cases) {
        const EntryAmounts entry = readEntryBuffer(QString::fromLatin1(c.buffer), c.asksPrice);
        EXPECT_EQ(entry.refusal,
                  c.refusal ? std::optional<QString>(QString::fromUtf8(c.refusal)) : std::nullopt)
            << c.buffer;
        // Amounts count only when the entry is accepted, so refused rows skip them.
        if (!c.refusal) {
            EXPECT_EQ(entry.quantity, c.quantity) << c.buffer;
            EXPECT_EQ(entry.askedPrice, c.askedPrice) << c.buffer;
        }
    }
}

TEST(ProductEntryTest, ANewBarAccountCountsTheOpenAccountsWithoutATable) {
    TabOrder first, named, table, joined;
    named.label = QStringLiteral("Barra 3");
    table.tableId = QStringLiteral("t1");
    joined.tables = {QStringLiteral("t2")};
    // An account counts when it has neither a tableId nor an entry in tables. That leaves first
    // and named, so the next number is 3.
    EXPECT_EQ(nextBarLabel({first, named, table, joined}), QStringLiteral("Barra 3"));
    EXPECT_EQ(nextBarLabel({}), QStringLiteral("Barra 1"));
}

} // namespace
