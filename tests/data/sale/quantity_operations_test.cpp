/*
 * Checks quantity changes made through changeLineQuantity(), by a difference or to an absolute
 * quantity. Each test puts lines into the fixture's order, sends a request through change() or
 * by(), and compares the text of the outcome with what is left in liveLines(), the audit, the
 * journal or the receipts. The cases cover how extras follow their article, what sent units and
 * payments forbid, how a reduction can close or discard the account, and how a repeat is answered.
 */
#include "data/sale/quantity_operations.h"

#include "account_fixture.h"
#include "support/handheld_session.h"

#include <gmock/gmock.h>

using namespace norvan;
using namespace norvan::test;

namespace {

using Units = QMap<QString, qint64>;

class QuantityTest : public AccountFixture {
protected:
    // A main line and an extra of it, nothing sent.
    void lineWithExtra(qint64 quantity, qint64 extraQuantity) {
        // The extra is tied to the line through "modifierOf", so both ids are fixed and the lines
        // must be cleared before this is called again in the same test.
        line({.id = QStringLiteral("main"), .quantity = quantity, .unitCents = 300});
        line({.id = QStringLiteral("extra"),
              .quantity = extraQuantity,
              .unitCents = 50,
              .details = QStringLiteral(R"({"modifierOf":"main"})")});
    }
    // Works on its own copy of the request, filling in the order and, when no line is given,
    // "main". It returns kPassed or the text of the refusal, so a test can state either one as a
    // plain value.
    QString change(QuantityChange request) {
        request.orderId = kOrder;
        if (request.lineId.isEmpty())
            request.lineId = QStringLiteral("main");
        return refusalOrDenial([&] { QuantityOperations(*store).changeLineQuantity(request); });
    }
    // No value for the extras means that the caller made no choice, which is not the same as
    // choosing 0 of them.
    QString by(qint64 delta, std::optional<Units> extras = std::nullopt) {
        return change({.delta = delta, .removedExtras = std::move(extras)});
    }
};

TEST_F(QuantityTest, ExtrasLeaveWithTheUnitsTheyBelongTo) {
    struct Case {
        const char* name;
        qint64 quantity, extraQuantity, delta;
        std::optional<Units> extras;
        QString refusal;
        QStringList left;
    };
    const QString someUnits =
        QStringLiteral("Hay extras solo en algunas unidades. Elige cuáles retirar junto al artículo.");
    const QString badExtras = QStringLiteral("Revisa las unidades de los extras a retirar.");
    // With 2 units and 2 extras the share is plain, one each, so removing a unit takes one extra
    // and a choice that says otherwise is refused. With 2 units and 1 extra the caller must
    // choose: 0 keeps it, 1 removes its line, and 2 is more than there is. An increase takes no
    // choice and leaves the extras as they were.
    const Case cases[] = {
        {"one per unit", 2, 2, -1, std::nullopt, kPassed, {"main:1/0", "extra:1/0"}},
        {"share given as it is", 2, 2, -1, Units{{"extra", 1}}, kPassed, {"main:1/0", "extra:1/0"}},
        {"share contradicted", 2, 2, -1, Units{{"extra", 2}}, badExtras, {"main:2/0", "extra:2/0"}},
        {"on some units, unchosen", 2, 1, -1, std::nullopt, someUnits, {"main:2/0", "extra:1/0"}},
        {"on some units, kept", 2, 1, -1, Units{{"extra", 0}}, kPassed, {"main:1/0", "extra:1/0"}},
        {"on some units, taken", 2, 1, -1, Units{{"extra", 1}}, kPassed, {"main:1/0"}},
        {"on some units, too many", 2, 1, -1, Units{{"extra", 2}}, badExtras, {"main:2/0", "extra:1/0"}},
        {"not an extra of the line",
         2,
         2,
         -1,
         Units{{"other", 1}},
         QStringLiteral("La selección de extras no pertenece al artículo."),
         {"main:2/0", "extra:2/0"}},
        {"extras chosen for an increase",
         2,
         2,
         1,
         Units{{"extra", 1}},
         QStringLiteral("La selección de extras solo se usa al retirar unidades."),
         {"main:2/0", "extra:2/0"}},
        {"extras do not grow", 2, 2, 1, std::nullopt, kPassed, {"main:3/0", "extra:2/0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases use the same line ids, so the previous ones have to go first.
        db().exec("DELETE FROM lines");
        lineWithExtra(c.quantity, c.extraQuantity);
        EXPECT_EQ(by(c.delta, c.extras), c.refusal);
        EXPECT_EQ(liveLines(), c.left);
    }
}

TEST_F(QuantityTest, RemovingEveryUnitDeletesTheLinesAndDiscardsAnEmptyAccount) {
    lineWithExtra(2, 2);
    EXPECT_EQ(by(-2), kPassed);
    // Counts every row, voided ones included: unsent lines are deleted, not marked. The account
    // left empty is then discarded.
    EXPECT_EQ(count("SELECT COUNT(*) FROM lines"), 0);
    EXPECT_EQ(status(), "discarded");
    // The audit gives the value removed with both lines together: 2 × 3,00 + 2 × 0,50 = 7,00 €.
    EXPECT_EQ(*sql::text(db(), "SELECT detail FROM audit WHERE action = 'quantityChanged'"),
              "-2 x Línea · -2 x Línea · 7,00 € · corrección conjunta");
}

TEST_F(QuantityTest, SentUnitsAreNeverTakenHere) {
    line({.id = QStringLiteral("main"), .quantity = 3, .sent = 1});
    line({.id = QStringLiteral("neg"),
          .quantity = 1,
          .sent = 1,
          .details = QStringLiteral(R"({"negative":true})")});
    // Two of the three units are unsent, so −3 would reach the sent one. The whole request is
    // refused and not cut down to 2, and −2 then passes.
    EXPECT_EQ(by(-3),
              "Hay artículos o extras enviados a cocina. Usa Anular con motivo; no se ha retirado nada.");
    EXPECT_EQ(by(-2), kPassed);
    // A negative line cannot grow, whether or not it was sent.
    EXPECT_EQ(change({.lineId = QStringLiteral("neg"), .delta = 1}),
              "Una línea en negativo solo se puede quitar. Si te equivocaste, quítala y vuelve a ponerla.");
    EXPECT_EQ(liveLines(), QStringList({"main:1/1", "neg:1/1"}));
}

TEST_F(QuantityTest, ChangesAreCheckedAgainstWhatTheCallerSaw) {
    line({.id = QStringLiteral("main"), .quantity = 4});
    line({.id = QStringLiteral("gone"), .voided = true});
    const QString bad = QStringLiteral("Revisa las unidades; el máximo por línea es 999.");
    // Asking for the quantity already there passes and is kept in the journal, but leaves no audit
    // row because nothing changed.
    EXPECT_EQ(change({.quantity = 4, .operationId = QStringLiteral("same")}), kPassed);
    EXPECT_EQ(count("SELECT COUNT(*) FROM serviceOperations WHERE id = 'same'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit WHERE action = 'quantityChanged'"), 0);
    // A difference of 0, a quantity above 999 and a reduction below zero (4 − 5) share one
    // refusal.
    EXPECT_EQ(by(0), bad);
    EXPECT_EQ(change({.quantity = 1000}), bad);
    EXPECT_EQ(by(-5), bad);
    EXPECT_EQ(change({.lineId = QStringLiteral("gone"), .delta = 1}),
              "El artículo ya no está activo. Actualiza la cuenta.");
    // The expected quantities must match line by line: first a different number for "main", then
    // an extra that the account does not have.
    EXPECT_EQ(change({.delta = 1, .expectedQuantities = Units{{"main", 3}}}),
              "El artículo o sus extras han cambiado. Actualiza la cuenta antes de corregirlos.");
    EXPECT_EQ(change({.delta = 1, .expectedQuantities = Units{{"main", 4}, {"extra", 1}}}),
              "El artículo o sus extras han cambiado. Actualiza la cuenta antes de corregirlos.");
    // The option blocks setting an absolute quantity. A step by a difference still passes, taking
    // "main" from 4 to 5.
    option("permitirModificarCantidad", "false");
    EXPECT_EQ(change({.quantity = 2}), "Configuración: modificar la cantidad con CANT está desactivado.");
    EXPECT_EQ(change({.delta = 1, .expectedQuantities = Units{{"main", 4}}}), kPassed);
    EXPECT_EQ(liveLines(), QStringList({"main:5/0"}));
}

TEST_F(QuantityTest, AReductionToWhatWasPaidClosesTheAccountAndARepeatReturnsTheSameReceipt) {
    line({.id = QStringLiteral("main"), .quantity = 3, .unitCents = 200});
    line({.id = QStringLiteral("sent"), .quantity = 1, .sent = 1, .unitCents = 100});
    // The account comes to 3 × 200 + 100 = 700. Two units less would leave 300, below the 500
    // paid, and is refused; one less leaves exactly 500 and closes it.
    paid(500);
    EXPECT_EQ(by(-2),
              "No puedes reducir la cuenta por debajo de lo cobrado. Hace falta una devolución. No se ha "
              "retirado nada.");
    QuantityOperations quantities(*store);
    const QuantityChange reduce{.orderId = kOrder,
                                .lineId = QStringLiteral("main"),
                                .delta = -1,
                                .operationId = QStringLiteral("reduce")};
    const std::optional<Receipt> receipt = quantities.changeLineQuantity(reduce);
    ASSERT_TRUE(receipt);
    EXPECT_EQ(receipt->total, 500);
    EXPECT_EQ(status(), "paid");
    // The two units left were sent before the account closed.
    EXPECT_EQ(count("SELECT COUNT(*) FROM printJobs"), 1);
    // The account is already closed, yet the same operation id brings back the first receipt
    // instead of a refusal or a second one.
    const std::optional<Receipt> again = quantities.changeLineQuantity(reduce);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->number, receipt->number);
    EXPECT_EQ(count("SELECT COUNT(*) FROM receipts"), 1);
}

// "main" carries the stamp of a closed round and must stay at 2 units, so its new unit goes to
// another line. "open" has no stamp and grows in place.
TEST_F(QuantityTest, ABarLineWhoseRoundClosedGrowsOnANewLine) {
    line({.id = QStringLiteral("main"),
          .quantity = 2,
          .sent = 2,
          .details =
              QStringLiteral(R"({"servedLocally":true,"round":1,"roundAt":"2026-05-15T10:00:00.000Z"})")});
    line({.id = QStringLiteral("open"),
          .quantity = 1,
          .sent = 1,
          .details = QStringLiteral(R"({"servedLocally":true})")});
    EXPECT_EQ(change({.delta = 1, .servedLocally = true}), kPassed);
    EXPECT_EQ(change({.lineId = QStringLiteral("open"), .delta = 1, .servedLocally = true}), kPassed);
    const TabOrder grown = account();
    ASSERT_EQ(grown.lines.size(), 3);
    EXPECT_EQ(grown.lines.at(0).quantity, 2);
    EXPECT_EQ(grown.lines.at(1).quantity, 2);
    EXPECT_EQ(grown.lines.at(1).sent, 2);
    const OrderLine& added = grown.lines.at(2);
    EXPECT_EQ(added.quantity, 1);
    // A unit served at the bar counts as sent from the start. The new line is marked as local and
    // has its own order time, but no round yet.
    EXPECT_EQ(added.sent, 1);
    EXPECT_TRUE(added.servedLocally());
    EXPECT_FALSE(added.roundStamped());
    EXPECT_TRUE(added.localOrderedAt().has_value());

    int checks = 0;
    // Once the store is marked as a handheld, the same kind of request is refused: there the order
    // has to be sent explicitly.
    store->markHandheld(std::make_unique<test::CountingHandheldChecks>(checks));
    EXPECT_EQ(change({.delta = 1, .servedLocally = true}),
              "El comandero debe enviar la comanda explícitamente.");
}

TEST_F(QuantityTest, ReductionsKeepTheirShareOfTheDiscount) {
    // The discount of 100 is made up of 60 of discount and 40 of invitation. With 3 of 4 units
    // left each keeps three quarters, 45 and 30, which still add up to the 75 of the line.
    line({.id = QStringLiteral("main"),
          .quantity = 4,
          .unitCents = 300,
          .details = QStringLiteral(R"({"discount":60,"invitation":40})"),
          .discount = 100});
    EXPECT_EQ(by(-1), kPassed);
    const OrderLine left = account().lines.at(0);
    EXPECT_EQ(left.discount, 75);
    EXPECT_EQ(left.discountDetail(), 45);
    EXPECT_EQ(left.invitation(), 30);
    EXPECT_EQ(account().total(), 900 - 75);
}

TEST_F(QuantityTest, ASessionSwitchBeforeCommitWritesNothing) {
    line({.id = QStringLiteral("main"), .quantity = 2});
    // Makes the session change hands while the request is running. The change must then be dropped
    // whole: lines, journal and audit stay as they were.
    switchActorOnClock = true;
    EXPECT_EQ(by(-1), "La sesión cambió. No se ha modificado la cuenta; revísala y vuelve a intentarlo.");
    switchActorOnClock = false;
    EXPECT_EQ(liveLines(), QStringList({"main:2/0"}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM serviceOperations"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit WHERE action = 'quantityChanged'"), 0);
}

TEST_F(QuantityTest, RemovalsFollowTheOwnersRules) {
    line({.id = QStringLiteral("main"), .quantity = 3});
    // With this option "w1" may no longer remove units but can still add them, so the line goes
    // from 3 to 4.
    option("pinBorrarLineas", "true");
    signIn(*store, QStringLiteral("w1"));
    EXPECT_EQ(by(-1), "PermissionDenied deleteLines");
    EXPECT_EQ(by(1), kPassed);
    // The second option stops removals for "m1" too, and with a configuration message instead of a
    // denied permission. The line stays at the 4 units left by the increase.
    option("noBorrarLineas", "true");
    signIn(*store, QStringLiteral("m1"));
    EXPECT_THAT(by(-1).toStdString(), testing::StartsWith("Configuración: no se pueden eliminar líneas."));
    EXPECT_EQ(liveLines(), QStringList({"main:4/0"}));
}

} // namespace
