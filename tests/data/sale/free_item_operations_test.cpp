/*
 * Checks what an account holds after FreeItemOperations::addFreeItem adds a typed item or a
 * modifier of an existing line. The tests prepare options, rights and lines in the database, make
 * the call, then read the result back as line fields, exact JSON text or SQL counts. Refusals are
 * turned into strings by the fixture, with kPassed standing for success. The add helper gives each
 * call its own operation id, so the test of a repeated call goes round it and calls the operation
 * directly.
 */
#include "data/sale/free_item_operations.h"

#include "account_fixture.h"
#include "domain/json_fields.h"

#include <gmock/gmock.h>

using namespace norvan;
using namespace norvan::test;

namespace {

class FreeItemTest : public AccountFixture {
protected:
    // Takes the item by value because it overwrites orderId and operationId; whatever a caller
    // sets there is lost. A new id per call keeps two adds in one test from counting as a repeat
    // of the same operation.
    QString add(FreeItem item) {
        item.orderId = kOrder;
        item.operationId = QStringLiteral("free-") + QString::number(++m_next);
        return refusalOrDenial([&] { FreeItemOperations(*store).addFreeItem(item); });
    }
    // The newest line.
    OrderLine added() { return account().lines.last(); }

    // Incremented before use, so ids start at free-1. GoogleTest builds a new fixture object for
    // each test, which restarts the count.
    int m_next = 0;
};

TEST_F(FreeItemTest, NamesPricesAndBoundsFollowTheOptions) {
    struct Case {
        const char* name;
        const char* renameOption;
        FreeItem item;
        QString refusal;
        // Left empty in refused cases, where the loop moves on before reading them.
        QString lineName, freeName;
    };
    const QString review = QStringLiteral("Revisa nombre, precio, IVA y unidades.");
    const QString varios = QStringLiteral("Varios");
    const QString sixty(60, QLatin1Char('a'));
    // A default FreeItem is accepted, so each refused case spoils just one field. Names are
    // trimmed before use: two spaces count as no name and fall back to Varios. The 60-character
    // limit applies to the typed name alone; with the 8 characters of the prefix the line name
    // reaches 68.
    const Case cases[] = {
        {"a typed name with renaming off",
         "false",
         {.name = QStringLiteral("Tapa")},
         kPassed,
         varios,
         varios},
        {"a typed name with renaming on",
         "true",
         {.name = QStringLiteral(" Tapa ")},
         kPassed,
         QStringLiteral("Varios: Tapa"),
         QStringLiteral("Tapa")},
        {"an empty name with renaming on", "true", {.name = QStringLiteral("  ")}, kPassed, varios, varios},
        {"60 characters", "true", {.name = sixty}, kPassed, QStringLiteral("Varios: ") + sixty, sixty},
        {"61 characters", "true", {.name = sixty + QLatin1Char('a')}, review, {}, {}},
        {"free of charge", "false", {.cents = 0}, kPassed, varios, varios},
        {"too dear", "false", {.cents = 10'000'001}, review, {}, {}},
        {"VAT 7", "false", {.vat = 7}, review, {}, {}},
        {"no units", "false", {.quantity = 0}, review, {}, {}},
        {"1000 units", "false", {.quantity = 1000}, review, {}, {}},
        {"no destination", "false", {.destination = QStringLiteral(" ")}, review, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        option("permitirModificarDescripcion", c.renameOption);
        // Accepted cases leave their lines on the shared account, so a refusal is judged against
        // the count just before it and not against zero.
        const qsizetype before = account().lines.size();
        ASSERT_EQ(add(c.item), c.refusal);
        if (c.refusal != kPassed) {
            EXPECT_EQ(account().lines.size(), before);
            continue;
        }
        EXPECT_EQ(added().name, c.lineName);
        EXPECT_EQ(jsonTextForm(added().details["freeName"]), c.freeName);
    }
}

TEST_F(FreeItemTest, AFreeLineCarriesItsValuesInKeyOrder) {
    // With renaming off the typed x is dropped, which is why freeName below reads Varios.
    option("permitirModificarDescripcion", "false");
    add({.name = QStringLiteral("x"),
         .cents = 250,
         .vat = 21,
         .destination = QStringLiteral(" cocina "),
         .quantity = 2});
    const OrderLine line = added();
    EXPECT_EQ(line.quantity, 2);
    EXPECT_EQ(line.sent, 0);
    EXPECT_EQ(line.unitCents, 250);
    EXPECT_EQ(line.vat, 21);
    EXPECT_EQ(line.destination, QStringLiteral("cocina"));
    // The kitchen item gets course 1, while the item left at its default destination further down
    // gets 0.
    EXPECT_EQ(line.course, 1);
    // Compared as text, so a change in key order fails as well as a change in value. The
    // destination appears trimmed here too, as the only entry of destinations.
    EXPECT_EQ(compactJson(line.details),
              QStringLiteral(R"({"productId":"norvan-varios","family":"norvan-varios","familyName":"Varios",)"
                             R"("freeItem":true,"tariffId":"barra","tariffName":"Barra","freeName":"Varios",)"
                             R"("options":[],"allergens":[],"destinations":["cocina"]})"));
    // The amount is the whole line: 2 × 250 cents = 5,00 €. The query has no ORDER BY, so it is
    // read while only one item has been added.
    EXPECT_EQ(*sql::text(db(), "SELECT detail FROM audit WHERE action = 'freeItemAdded'"),
              QStringLiteral("2 x Varios · 5,00 €"));

    add({.name = QStringLiteral("x")});
    EXPECT_EQ(added().course, 0); // served with the drinks at the bar
}

// A modifier takes VAT, destination, course, tariff, allergens and destinations from its parent
// line; only the name and price come from the item.
TEST_F(FreeItemTest, AQuickModifierTakesItsParentsPlace) {
    line({.id = QStringLiteral("parent"),
          .name = QStringLiteral("Hamburguesa"),
          .vat = 10,
          .destination = QStringLiteral("cocina"),
          .details = QStringLiteral(R"({"tariffId":"salon","tariffName":"Salón","allergens":["Gluten"],)"
                                    R"("destinations":["cocina","plancha"]})"),
          .course = 2});
    // Seeded before the add so that the modifier is still the last line when added() looks for it.
    line({.id = QStringLiteral("voided"), .voided = true});
    line({.id = QStringLiteral("negative"), .details = QStringLiteral(R"({"negative":true})")});
    ASSERT_EQ(add({.name = QStringLiteral(" Queso "),
                   .cents = 100,
                   .vat = 21,
                   .parentLineId = QStringLiteral("parent")}),
              kPassed);
    const OrderLine extra = added();
    EXPECT_EQ(extra.name, QStringLiteral("+ Queso · Hamburguesa"));
    // The item asked for 21; the parent's 10 wins.
    EXPECT_EQ(extra.vat, 10);
    EXPECT_EQ(extra.destination, QStringLiteral("cocina"));
    EXPECT_EQ(extra.course, 2);
    // Unlike a plain free item, a modifier has freeItem false and a modifierOf key that holds the
    // parent's line id.
    EXPECT_EQ(compactJson(extra.details),
              QStringLiteral(R"({"productId":"norvan-varios","family":"norvan-varios","familyName":"Varios",)"
                             R"("freeItem":false,"tariffId":"salon","tariffName":"Salón","freeName":"Queso",)"
                             R"("modifierOf":"parent","options":[],"allergens":["Gluten"],)"
                             R"("destinations":["cocina","plancha"]})"));

    EXPECT_EQ(add({.name = QStringLiteral("Queso"), .parentLineId = QStringLiteral("voided")}),
              QStringLiteral("La línea a modificar ya no está activa."));
    EXPECT_EQ(
        add({.name = QStringLiteral("Queso"), .parentLineId = QStringLiteral("negative")}),
        QStringLiteral("Una línea en negativo solo se puede quitar. Si te equivocaste, quítala y vuelve a "
                       "ponerla."));
}

// The catalogue row behind free items is created inactive by the first add, and later adds must
// leave it as they find it.
TEST_F(FreeItemTest, TheVariosEntryIsMadeOnceAndNeverChanged) {
    ASSERT_EQ(add({}), kPassed);
    EXPECT_EQ(
        count("SELECT COUNT(*) FROM products WHERE id = 'norvan-varios' AND active = 0 AND code = '100' "
              "AND family = 'norvan-varios'"),
        1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM families WHERE id = 'norvan-varios' AND active = 0"), 1);
    // Changed behind the operation's back: if the second add wrote the row again, Otros would be
    // lost.
    db().exec("UPDATE products SET name = 'Otros' WHERE id = 'norvan-varios'");
    ASSERT_EQ(add({}), kPassed);
    EXPECT_EQ(*sql::text(db(), "SELECT name FROM products WHERE id = 'norvan-varios'"),
              QStringLiteral("Otros"));
}

TEST_F(FreeItemTest, AFreeItemNeedsItsRightAndAClosedAccountTakesNone) {
    db().exec(R"(UPDATE employees SET permissions = '{"freeItem":false}' WHERE id = 'm1')");
    // Signing in comes after the update so that the session starts with the changed right; the
    // same order is kept below.
    signIn(*store, QStringLiteral("m1"));
    EXPECT_EQ(add({}), QStringLiteral("PermissionDenied freeItem"));
    db().exec("UPDATE orders SET status = 'paid' WHERE id = 'A'");
    db().exec(R"(UPDATE employees SET permissions = '{}' WHERE id = 'm1')");
    signIn(*store, QStringLiteral("m1"));
    // Getting as far as the closed-account refusal shows that an empty permissions object does not
    // deny freeItem to m1.
    EXPECT_EQ(add({}), QStringLiteral("La cuenta ya está cerrada."));
}

TEST_F(FreeItemTest, AServedModifierJoinsItsParentsRoundOnce) {
    line({.id = QStringLiteral("parent"),
          .sent = 1,
          .details =
              QStringLiteral(R"({"servedLocally":true,"localOrderedAt":"2026-05-15T10:00:00.000Z",)"
                             R"("localOrderedBy":"Ana","round":3,"roundAt":"2026-05-15T10:05:00.000Z"})")});
    // One fixed operation id for both calls, which is what makes the second a repeat.
    const FreeItem item{.orderId = kOrder,
                        .name = QStringLiteral("Limón"),
                        .cents = 20,
                        .operationId = QStringLiteral("mod-1"),
                        .parentLineId = QStringLiteral("parent"),
                        .servedLocally = true};
    FreeItemOperations(*store).addFreeItem(item);
    FreeItemOperations(*store).addFreeItem(item);
    // The parent plus one modifier: the second call added nothing.
    ASSERT_EQ(account().lines.size(), 2);
    const OrderLine extra = added();
    // The modifier counts as sent at once, with no separate send.
    EXPECT_EQ(extra.sent, 1);
    // Cuts the text before tariffId, so only the leading keys are compared. The order time,
    // employee, round and round time are the parent's own values, not those of the moment of the
    // add.
    EXPECT_EQ(
        compactJson(extra.details).section(QStringLiteral(",\"tariffId\""), 0, 0),
        QStringLiteral(R"({"productId":"norvan-varios","family":"norvan-varios","familyName":"Varios",)"
                       R"("freeItem":false,"servedLocally":true,"localOrderedAt":"2026-05-15T10:00:00.000Z",)"
                       R"("localOrderedBy":"Ana","round":3,"roundAt":"2026-05-15T10:05:00.000Z")"));
}

} // namespace
