/*
 * Drives the cash amount entry key by key, with no window, and checks the cents it hands back, the
 * text it shows and the message it leaves on a refusal. Each test puts a session in the
 * process-wide TerminalAccess, builds a model bound to that session, then types, submits and reads
 * the result. Amounts go in as text with a decimal comma and come out as whole cents. The entry
 * can also be filled from the last opening or from a count by denominations, and digits typed
 * afterwards replace either.
 */
#include "presentation/cash/cash_amount_model.h"

#include "presentation/shell/terminal_access.h"

#include <gmock/gmock.h>

using namespace norvan;

namespace {

const QString kInvalid = QStringLiteral("Escribe un importe válido, por ejemplo 50,00.");
const QString kMissing = QStringLiteral("Indica el fondo inicial. Escribe 0 si empiezas sin efectivo.");

class CashAmountModelTest : public testing::Test {
protected:
    // TerminalAccess outlives each test and one test below leaves it on session-b. Without this
    // reset the models, built for session-a, would ignore their keys.
    void SetUp() override { TerminalAccess::instance().set(QStringLiteral("session-a")); }

    static CashAmountModel model(bool openingFund, std::optional<qint64> reference = std::nullopt,
                                 std::optional<qint64> lastOpening = std::nullopt) {
        CashAmountRequest request;
        request.openingFund = openingFund;
        request.reference = reference;
        request.lastOpening = lastOpening;
        return CashAmountModel(request, QStringLiteral("session-a"));
    }
    static void type(CashAmountModel& model, const QStringList& keys) {
        for (const QString& key : keys)
            model.key(key);
    }
};

} // namespace

TEST_F(CashAmountModelTest, AcceptsOnlyAnAmountUpToAMillion) {
    struct Case {
        const char* name;
        bool openingFund;
        QString keys; // one character per key
        // Empty when submit() must refuse, which is not the same as an accepted 0.
        std::optional<qint64> cents;
        QString error;
    };
    // Keys that do not fit are dropped without an error: 12,345 stays at 12,34 and gives 1234
    // cents. A lone comma becomes 0, so ,5 gives 50, and backspace turns 12 into 1, which gives
    // 100.
    const QList<Case> cases{
        {"opening fund, nothing typed", true, {}, std::nullopt, kMissing},
        {"opening fund, 0", true, QStringLiteral("0"), 0, {}},
        {"count accepts its 0,00 at once", false, {}, 0, {}},
        {"the first digit replaces 0,00", false, QStringLiteral("7"), 700, {}},
        {"C empties", false, QStringLiteral("5C"), std::nullopt, kMissing},
        {"trailing comma", true, QStringLiteral("5,"), std::nullopt, kInvalid},
        {"one million", true, QStringLiteral("1000000"), 100000000, {}},
        {"one million and a cent", true, QStringLiteral("1000000,01"), std::nullopt, kInvalid},
        {"eight-digit whole part", true, QStringLiteral("10000000"), std::nullopt, kInvalid},
        {"third decimal ignored", true, QStringLiteral("12,345"), 1234, {}},
        {"comma first puts a 0 in front", true, QStringLiteral(",5"), 50, {}},
        {"a second comma is ignored", true, QStringLiteral("3,,2"), 320, {}},
        {"backspace", true, QStringLiteral("12←"), 100, {}},
    };
    for (const Case& c : cases) {
        CashAmountModel entry = model(c.openingFund);
        for (const QChar key : c.keys)
            entry.key(QString(key));
        // Submit first, read the error after: the message checked is the one that stands once the
        // amount has been judged, and it is empty when the amount was accepted.
        const std::optional<CashCountInput> count = entry.submit();
        EXPECT_EQ(count ? std::optional<qint64>(count->value()) : std::nullopt, c.cents) << c.name;
        EXPECT_EQ(entry.error(), c.error) << c.name;
        // A typed amount says nothing about notes and coins, so its breakdown must be empty.
        if (count) {
            EXPECT_TRUE(count->breakdown.isEmpty()) << c.name;
        }
    }
}

TEST_F(CashAmountModelTest, DisplayKeepsWhatIsTypedAndStopsAtTwelveCharacters) {
    CashAmountModel entry = model(true);
    EXPECT_EQ(entry.display(), QStringLiteral("Indica el fondo inicial"));
    type(entry, {QStringLiteral("5"), QStringLiteral(",")});
    // The comma shows at once, although 5, cannot be accepted until a decimal follows or the comma
    // goes.
    EXPECT_EQ(entry.display(), QStringLiteral("5, €"));
    // A count starts at 0,00, so the first 1 replaces that, eleven more are appended and the last
    // two of the fourteen are dropped.
    CashAmountModel longer = model(false);
    for (int i = 0; i < 14; ++i)
        longer.key(QStringLiteral("1"));
    EXPECT_EQ(longer.buffer(), QStringLiteral("111111111111"));
}

TEST_F(CashAmountModelTest, ReferenceLineAndLastOpening) {
    // 95,5 is read as 9550 cents against a reference of 10000, hence the difference of -4,50 €.
    CashAmountModel count = model(false, 10000);
    type(count, {QStringLiteral("9"), QStringLiteral("5"), QStringLiteral(","), QStringLiteral("5")});
    EXPECT_EQ(count.referenceLine(),
              QStringLiteral("Esperado en el cajón ahora: 100,00 € · Diferencia: -4,50 €"));
    // An opening fund has nothing to be compared with, so a reference given to it is not shown.
    EXPECT_EQ(model(true, 10000).referenceLine(), QString());

    CashAmountModel opening = model(true, std::nullopt, 15000);
    EXPECT_EQ(opening.lastOpeningLabel(), QStringLiteral("Usar último fondo: 150,00 €"));
    opening.useLastOpening();
    EXPECT_EQ(opening.display(), QStringLiteral("150,00 €"));
    // The proposed 150,00 behaves like the initial 0,00: the first digit replaces it instead of
    // being appended, so 8 gives 800 cents.
    opening.key(QStringLiteral("8"));
    EXPECT_EQ(opening.submit()->value(), 800);
    // A last opening of 0 is still a proposal. The label is empty only for a count or when there
    // is no last opening.
    EXPECT_EQ(model(true, std::nullopt, 0).lastOpeningLabel(), QStringLiteral("Usar último fondo: 0,00 €"));
    EXPECT_EQ(model(false, std::nullopt, 0).lastOpeningLabel(), QString());
    EXPECT_EQ(model(true).lastOpeningLabel(), QString());
}

TEST_F(CashAmountModelTest, AnotherSessionCanNeitherTypeNorAccept) {
    CashAmountModel entry = model(true);
    entry.key(QStringLiteral("4"));
    TerminalAccess::instance().set(QStringLiteral("session-b"));
    // The model still belongs to session-a, so the 5 is dropped and the 4, a valid amount in
    // itself, is not accepted either.
    entry.key(QStringLiteral("5"));
    EXPECT_EQ(entry.buffer(), QStringLiteral("4"));
    EXPECT_EQ(entry.submit(), std::nullopt);
}

// The count by denominations comes back to the entry: its total shows and its units go with the
// accept, unless the amount is typed over afterwards.
TEST_F(CashAmountModelTest, ACountByDenominationsReturnsToTheEntry) {
    // Keys are values in cents and each maps to its units: 2 × 50,00 plus 3 × 2,00 makes 106,00 €.
    const DenominationCount units{{5000, 2}, {200, 3}};
    CashAmountModel counted = model(false, 10000);
    counted.useCount(units);
    EXPECT_EQ(counted.display(), QStringLiteral("106,00 €"));
    // The total stays unset when the units are sent, so the two cannot contradict each other.
    EXPECT_EQ(counted.submit(), (CashCountInput{units, std::nullopt}));

    CashAmountModel retyped = model(false, 10000);
    retyped.useCount(units);
    type(retyped, {QStringLiteral("9"), QStringLiteral("0")});
    // The 9 replaces the counted 106,00 and takes the units with it; what goes out is the typed
    // 90,00 alone.
    EXPECT_EQ(retyped.submit(), (CashCountInput{{}, 9000}));
}
