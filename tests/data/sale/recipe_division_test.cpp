/*
 * Checks that units of a dish already on an account can be divided between lines after one of its
 * ingredients sells out, while new units of the dish are refused. SetUp stores the line first,
 * which reserves the ingredient, and only then marks it sold out. The parameterised test runs each
 * way of dividing the line and compares stock and reservations with what SetUp left. The plain
 * test tries to add units and expects the stock not to move.
 */
#include "data/sale/move_operations.h"
#include "data/sale/note_operations.h"
#include "data/sale/payment_operations.h"
#include "data/sale/quantity_operations.h"
#include "data/sale/send_operations.h"
#include "data/sale/split_operations.h"

#include "account_fixture.h"

#include <gmock/gmock.h>

using namespace norvan;
using namespace norvan::test;

namespace {

// Account "A" holds two units of the dish "plato" (100 thousandths of the ingredient "harina"
// each), one of them sent; then the ingredient is marked sold out.
class RecipeDivisionTest : public AccountFixture {
protected:
    void SetUp() override {
        AccountFixture::SetUp();
        addProduct(db(), QStringLiteral("harina"));
        // Stock is counted in thousandths: of these 10'000 the two units of the dish take 2 x 100,
        // which leaves the 9'800 the tests expect.
        addBucket(db(), QStringLiteral("harina"), 10'000, 10'000);
        addProduct(db(), QStringLiteral("plato"), plato);
        line({.id = QStringLiteral("l"),
              .productId = QStringLiteral("plato"),
              .quantity = 2,
              .sent = 1,
              .unitCents = 150,
              .details = plato});
        addOpenOrder(db(), QStringLiteral("B"), QStringLiteral("m1"));
        // Has to follow the line above: with the ingredient already sold out, storing a line of
        // the dish is refused, as the last test shows.
        db().exec("UPDATE products SET soldOut = 1 WHERE id = 'harina'");
    }
    const QString plato = QStringLiteral(R"({"stockRecipe": [{"product": "harina", "milli": 100}]})");
    qint64 available() { return count("SELECT availableMilli FROM stockBuckets WHERE productId = 'harina'"); }
    // SUM over no rows gives NULL, so COALESCE turns a missing reservation into 0.
    qint64 reservedUnits() { return count("SELECT COALESCE(SUM(units), 0) FROM stockRecipeReservations"); }
};

// A division of the line that must pass, and the account's status after it.
struct Division {
    // Also the suffix of the generated test name, so it must be unique and made of characters
    // valid in an identifier.
    const char* name;
    // Takes the store as an argument because the table of cases is built before the fixture
    // creates one.
    std::function<void(PosStore&)> divide;
    const char* status;
};
// GoogleTest calls this to show the parameter in its messages.
void PrintTo(const Division& division, std::ostream* out) {
    *out << division.name;
}

class RecipeDivisionPathTest : public RecipeDivisionTest, public testing::WithParamInterface<Division> {};

TEST_P(RecipeDivisionPathTest, UnitsAlreadySoldDivideWithTheirReservation) {
    ASSERT_EQ(refusalOf([&] { GetParam().divide(*store); }), kPassed);
    EXPECT_EQ(status(), QString::fromLatin1(GetParam().status));
    // The line ends up as two rows whichever way it is divided, even when one of them belongs to
    // another account.
    EXPECT_EQ(count("SELECT COUNT(*) FROM lines WHERE productId = 'plato'"), 2);
    // The units keep the stock they took: nothing given back, nothing taken twice.
    EXPECT_EQ(available(), 9'800);
    // Two units reserved before and two after: the reservation follows the units to their new row.
    EXPECT_EQ(reservedUnits(), 2);
}

// One of the two units of the line, which leaves the other behind and forces a division.
const UnitSelection kUnsentUnit = {{QStringLiteral("l"), 1}};

INSTANTIATE_TEST_SUITE_P(
    EveryDivision, RecipeDivisionPathTest,
    testing::Values(
        Division{"Send", [](PosStore& s) { SendOperations(s).sendOrder(QStringLiteral("A")); }, "open"},
        Division{"Move",
                 [](PosStore& s) {
                     MoveOperations(s).moveUnits(QStringLiteral("A"), QStringLiteral("B"), kUnsentUnit,
                                                 QStringLiteral("mv"));
                 },
                 "open"},
        Division{"Split",
                 [](PosStore& s) {
                     SplitOperations(s).splitUnits(QStringLiteral("A"), kUnsentUnit, QStringLiteral("sp"));
                 },
                 "open"},
        Division{"Note",
                 [](PosStore& s) {
                     NoteOperations(s).noteUnits({.orderId = QStringLiteral("A"),
                                                  .lineId = QStringLiteral("l"),
                                                  .note = QStringLiteral("sin sal"),
                                                  .operationId = QStringLiteral("nt")});
                 },
                 "open"},
        Division{"ClosingPayment",
                 [](PosStore& s) {
                     // Card pays 2 x 150 = 300, the whole account, so this path closes it.
                     PaymentOperations(s).pay(QStringLiteral("A"), QStringLiteral("pay"), 0, 300, 0);
                 },
                 "paid"}),
    [](const testing::TestParamInfo<Division>& info) { return info.param.name; });

TEST_F(RecipeDivisionTest, NewSalesOfTheDishAreStillRefused) {
    // One more unit would need another 100 thousandths of the sold-out ingredient.
    EXPECT_EQ(
        refusalOf([&] { QuantityOperations(*store).changeQuantity(kOrder, QStringLiteral("l"), 1); }),
        QStringLiteral("Ingrediente retirado o asignación sin confirmar. No se ha guardado la comanda."));
    // A line stored directly is refused with an exception, so ADD_FAILURE marks the case where
    // none is thrown.
    try {
        line({.id = QStringLiteral("l2"), .productId = QStringLiteral("plato"), .details = plato});
        ADD_FAILURE() << "a new line of the dish was stored";
    } catch (const std::exception& refused) {
        EXPECT_THAT(refused.what(),
                    testing::HasSubstr("Falta asignar o confirmar stock de un ingrediente del escandallo"));
    }
    // Neither attempt may have taken stock before it was refused.
    EXPECT_EQ(available(), 9'800);
}

} // namespace
