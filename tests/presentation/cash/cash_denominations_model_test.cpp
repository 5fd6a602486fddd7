/*
 * Checks the count of notes and coins: keys write the units of the selected denomination, and the
 * total, the summary against the expected cash and the submitted units follow from them.
 * Denominations are named by their value in cents, so 5000 is 50,00 €. A model obeys only while
 * its own session is the one in TerminalAccess, which SetUp restores before each test.
 */
#include "presentation/cash/cash_denominations_model.h"

#include "presentation/shell/terminal_access.h"

#include <gmock/gmock.h>

using namespace norvan;

namespace {

class CashDenominationsModelTest : public testing::Test {
protected:
    void SetUp() override { TerminalAccess::instance().set(QStringLiteral("session-a")); }

    static CashDenominationsModel model(std::optional<qint64> expected = std::nullopt) {
        return CashDenominationsModel(CashCountRequest{QStringLiteral("Desglose"), expected},
                                      QStringLiteral("session-a"));
    }
};

} // namespace

TEST_F(CashDenominationsModelTest, KeysWriteTheSelectedCountWithinItsLimit) {
    struct Case {
        const char* name;
        QStringList keys;
        qint64 units;
    };
    // The limit is on the value, not on the number of digits: 100000 is reached with six, while a
    // 9 after 99999 would make 999999 and is dropped.
    const QList<Case> cases{
        {"3 then 2", {QStringLiteral("3"), QStringLiteral("2")}, 32},
        {"99999 and a digit", {"9", "9", "9", "9", "9", "9"}, 99999},
        {"10000 and 0, then a digit", {"1", "0", "0", "0", "0", "0", "7"}, 100000},
        {"backspace on one digit", {"4", QStringLiteral("←")}, 0},
        {"backspace on two", {"4", "5", QStringLiteral("←")}, 4},
        {"C", {"4", "5", "C"}, 0},
        {"a leading 0 is dropped", {"0", "6"}, 6},
    };
    for (const Case& c : cases) {
        CashDenominationsModel count = model();
        for (const QString& key : c.keys)
            count.key(key);
        // No select() is needed before the keys, because a new model already has 5000 selected.
        EXPECT_EQ(count.units(5000), c.units) << c.name;
    }
}

TEST_F(CashDenominationsModelTest, CountsTotalsAndReturnsEveryDenomination) {
    CashDenominationsModel count = model(20000);
    EXPECT_EQ(count.selected(), 5000);
    EXPECT_FALSE(count.showCoins()) << "opens on the notes, where the 50,00 € of its hint is";
    EXPECT_EQ(count.totalLine(), QStringLiteral("Contado: 0,00 €"));
    count.key(QStringLiteral("3"));
    EXPECT_EQ(count.totalLine(), QStringLiteral("Contado: 150,00 €"));
    EXPECT_EQ(count.summary(), QStringLiteral("Esperado en el cajón ahora: 200,00 €\nDiferencia: -50,00 €"));
    count.select(20);
    count.key(QStringLiteral("2"));
    count.select(5000);
    count.key(QStringLiteral("1")); // a new selection replaces its count
    // 1 × 5000 plus 2 × 20. Had the last 1 been appended to the earlier 3, the notes alone would
    // come to 31 × 5000.
    EXPECT_EQ(count.total(), 5040);
    EXPECT_EQ(count.hint(), QStringLiteral("Selecciona 50,00 € y escribe sus unidades"));
    const std::optional<DenominationCount> units = count.submit();
    ASSERT_TRUE(units);
    // Denominations nobody counted are returned too, with 0 units, so the size does not depend on
    // what was typed.
    EXPECT_EQ(units->size(), 15);
    EXPECT_EQ(units->value(1), 0);
    EXPECT_EQ(units->value(20), 2);
    // With no expected amount the summary gives neither a balance nor a difference.
    EXPECT_EQ(model().summary(), QStringLiteral("Arqueo sin mostrar el saldo esperado"));

    TerminalAccess::instance().set(QStringLiteral("session-b"));
    count.key(QStringLiteral("9"));
    EXPECT_EQ(count.units(5000), 1);
    EXPECT_EQ(count.submit(), std::nullopt);
}
