/*
 * Checks changes to lines and accounts that already exist: discounts and invitations, agreed
 * prices, tariffs, seats, courses, guests and allergy notes. Each test seeds lines, calls
 * LineAttributeOperations and compares the refusal text, the stored values and, where it matters,
 * the audit, events or print jobs. Reductions and price changes can settle the account; they then
 * close it and return a receipt, which is empty while money is still owed. A refused call must
 * leave lines as they were, so many checks read the account again after a refusal.
 */
#include "data/sale/line_attribute_operations.h"

#include "account_fixture.h"
#include "domain/json_fields.h"

#include <gmock/gmock.h>

using namespace norvan;
using namespace norvan::test;

namespace {

class LineAttributeTest : public AccountFixture {
protected:
    // Builds a new object for each call, so a repeated operation has to be recognised from what
    // the store holds and not from anything kept in the object.
    LineAttributeOperations attributes() { return LineAttributeOperations(*store); }
    // Fills in the order, a fresh operation id and, only when the case gives none, a reason. On a
    // refusal the assignment does not happen, so m_receipt keeps its earlier value.
    QString reduce(PriceReduction reduction) {
        reduction.orderId = kOrder;
        if (reduction.reason.isEmpty())
            reduction.reason = QStringLiteral("Cliente habitual");
        reduction.operationId = QStringLiteral("red-") + QString::number(++m_next);
        return refusalOrDenial([&] { m_receipt = attributes().reducePrice(reduction); });
    }
    // Drops the returned receipt; the test that closes an account by price calls customLinePrice
    // itself to get it.
    QString price(const QString& lineId, qint64 cents) {
        return refusalOrDenial([&] {
            attributes().customLinePrice(kOrder, lineId, cents, QStringLiteral("Precio pactado"),
                                         QStringLiteral("price-") + QString::number(++m_next));
        });
    }
    // One entry per line in account order, zeros included, so a discount on the wrong line shows
    // up.
    QList<qint64> discounts() {
        QList<qint64> cents;
        for (const OrderLine& l : account().lines)
            cents.append(l.discount);
        return cents;
    }
    // Ids are padded to two digits (l00, l01 … l20) so that they sort as text in the same order as
    // the totals, even with 21 lines.
    void lines(const QList<qint64>& totals) {
        for (qsizetype i = 0; i < totals.size(); ++i)
            line({.id = QStringLiteral("l%1").arg(i, 2, 10, QLatin1Char('0')), .unitCents = totals[i]});
    }

    std::optional<Receipt> m_receipt;
    // Shared by reductions, prices and course changes; the prefixes red-, price- and c- keep their
    // ids apart.
    int m_next = 0;
};

// Covers three things in one table: rounding of a percentage, the split of the amount over the
// lines in proportion to their totals, and the employee's limit, which is applied to single lines
// as well.
TEST_F(LineAttributeTest, ReductionsSpreadOverTheLinesWithinTheLimit) {
    struct Case {
        const char* name;
        QList<qint64> totals;
        PriceReduction reduction;
        int limit; // the signed-in manager's discount limit
        QString refusal;
        // The discount expected on each line after the call, including what was there before. In
        // refused cases this is the untouched starting state.
        QList<qint64> shares;
        qint64 earlierDiscount; // already on the first line
    };
    QList<qint64> twentyAndOne(20, 250);
    twentyAndOne.append(10);
    QList<qint64> twentyAndOneShares;
    for (int i = 0; i < 20; ++i)
        twentyAndOneShares.append(i % 2 ? 248 : 247); // ⌊250·i·4960/5010⌋ steps
    twentyAndOneShares.append(10);
    const QString beyond = QStringLiteral("El descuento supera el saldo disponible; no modifica cobros.");
    const QString denied = QStringLiteral("PermissionDenied discount");
    // Running sums also explain 33/33/34: 100 cents over 1000 gives 33, 66 and 100. In the case of
    // one line beyond the limit, the account would reach only 60 of 1000 cents, but the first line
    // already has 10 of its 100, so its share would take it past 10 %. Zero and more than the
    // balance share one refusal, while giving both amount and percent is refused as invalid input.
    const Case cases[] = {
        {"10 % of 995 rounds half up", {995}, {.percent = 10}, 100, kPassed, {100}, 0},
        {"150 over 100/200/300", {100, 200, 300}, {.amount = 150}, 100, kPassed, {25, 50, 75}, 0},
        {"100 over 333/333/334", {333, 333, 334}, {.amount = 100}, 100, kPassed, {33, 33, 34}, 0},
        {"11 % beyond a 10 % limit", {1000}, {.percent = 11}, 10, denied, {0}, 0},
        {"10 % within it", {1000}, {.percent = 10}, 10, kPassed, {100}, 0},
        {"one line beyond it", {100, 900}, {.amount = 50}, 10, denied, {10, 0}, 10},
        {"invitations ignore it", {1000}, {.amount = 500, .invitation = true}, 10, kPassed, {500}, 0},
        {"nothing", {1000}, {.percent = 0}, 100, beyond, {0}, 0},
        {"more than there is", {1000}, {.amount = 1001}, 100, beyond, {0}, 0},
        {"99 % of 20 × 250 + 10", twentyAndOne, {.percent = 99}, 100, kPassed, twentyAndOneShares, 0},
        {"both measures",
         {1000},
         {.amount = 1, .percent = 1},
         100,
         QStringLiteral("Indica descuento válido y motivo."),
         {0},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases use the same line ids again, so the lines of the previous case have to go
        // first.
        db().exec("DELETE FROM lines");
        sql::exec(db(), "UPDATE employees SET permissions = ? WHERE id = 'm1'",
                  QStringLiteral(R"({"discountMax":%1})").arg(c.limit));
        // Signs in after the update, so that the limit of this case is the one in force.
        signIn(*store, QStringLiteral("m1"));
        lines(c.totals);
        // Sets both the column and the details key, since a discount is kept in both places, as
        // the next test reads them.
        if (c.earlierDiscount > 0)
            sql::exec(db(),
                      "UPDATE lines SET discount = ?, details = json_object('discount', ?) WHERE id = 'l00'",
                      c.earlierDiscount, c.earlierDiscount);
        ASSERT_EQ(reduce(c.reduction), c.refusal);
        EXPECT_EQ(discounts(), c.shares);
    }
}

// The discount column holds the sum, 100 + 50, while the details keep discount and invitation
// apart. adjustmentKind tells only the latest of the two.
TEST_F(LineAttributeTest, ADiscountRecordsItsKindEventAndAudit) {
    line({.id = QStringLiteral("l1"), .unitCents = 1000});
    ASSERT_EQ(reduce({.amount = 100}), kPassed);
    ASSERT_EQ(reduce({.amount = 50, .invitation = true}), kPassed);
    const OrderLine reduced = account().lines.first();
    EXPECT_EQ(reduced.discount, 150);
    EXPECT_EQ(reduced.discountDetail(), 100);
    EXPECT_EQ(reduced.invitation(), 50);
    EXPECT_EQ(jsonTextForm(reduced.details["adjustmentKind"]), QStringLiteral("invitation"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM serviceEvents WHERE kind = 'discount' AND amount = 100"), 1);
    EXPECT_EQ(*sql::text(db(), "SELECT detail FROM audit WHERE action = 'discount'"),
              QStringLiteral("1,00 € · Cliente habitual"));
    // 1000 − 150 leaves 850 to pay, so the account stays open and there is no receipt.
    EXPECT_FALSE(m_receipt);
}

TEST_F(LineAttributeTest, WithoutAShiftNothingIsStored) {
    line({.id = QStringLiteral("l1"), .unitCents = 1000});
    db().exec("UPDATE shifts SET closedAt = '2026-01-01T12:00:00.000Z'");
    EXPECT_EQ(reduce({.amount = 100}), QStringLiteral("Abre caja para registrar la operación."));
    EXPECT_EQ(discounts(), QList<qint64>{0});
    // The refused operation is not journaled either, so its id does not count as done.
    EXPECT_EQ(count("SELECT COUNT(*) FROM serviceOperations"), 0);
}

TEST_F(LineAttributeTest, AWholeInvitationClosesTheAccountAndARepeatGivesTheSameReceipt) {
    line({.id = QStringLiteral("l1"), .unitCents = 1000});
    // With neither amount nor percent, an invitation covers the whole account. The id is fixed so
    // that the second call repeats the first.
    const PriceReduction invitation{.orderId = kOrder,
                                    .reason = QStringLiteral("Consumo de personal: Ana"),
                                    .operationId = QStringLiteral("inv-1"),
                                    .invitation = true};
    const auto first = attributes().reducePrice(invitation);
    ASSERT_TRUE(first);
    EXPECT_EQ(status(), QStringLiteral("paid"));
    EXPECT_EQ(account().lines.first().sent, 1); // everything leaves before the close
    // The account is already paid here; the repeat has to be recognised before that would matter,
    // and it gives back the stored receipt.
    const auto again = attributes().reducePrice(invitation);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->id, first->id);
}

// The floor is the higher of two demands: the new line total must cover its discount, and the new
// account total must cover what was collected.
TEST_F(LineAttributeTest, APriceNeverGoesBelowWhatWasCollectedOrDiscounted) {
    option("permitirModificarPrecio", "true");
    line({.id = QStringLiteral("l1"), .quantity = 2, .unitCents = 500, .discount = 300});
    const QString below = QStringLiteral("El precio no puede quedar por debajo de lo cobrado o descontado.");
    EXPECT_EQ(price(QStringLiteral("l1"), 149), below); // 2 × 149 < 300
    // A line that does not exist gets the same refusal as a price that is too low.
    EXPECT_EQ(price(QStringLiteral("gone"), 400), below);
    // The account is now 2 × 500 − 300 = 700 with 500 collected, so a price may lower it by 200 at
    // most.
    paid(500);
    EXPECT_EQ(price(QStringLiteral("l1"), 399), below); // 700 − 2 × 101 < 500
    option("permitirModificarPrecio", "false");
    // 450 would give 900 − 300 = 600, enough for the 500 collected, so only the option can be what
    // refuses it.
    EXPECT_EQ(price(QStringLiteral("l1"), 450),
              QStringLiteral("Configuración: cambiar precios está desactivado."));
    option("permitirModificarPrecio", "true");

    // 2 × 400 − 300 is what was paid: the account closes.
    const auto receipt = attributes().customLinePrice(
        kOrder, QStringLiteral("l1"), 400, QStringLiteral("Precio pactado"), QStringLiteral("price-last"));
    ASSERT_TRUE(receipt);
    EXPECT_EQ(status(), QStringLiteral("paid"));
    EXPECT_EQ(account().lines.first().unitCents, 400);
    EXPECT_EQ(*sql::text(db(), "SELECT detail FROM audit WHERE action = 'linePriceChanged'"),
              QStringLiteral("5,00 € → 4,00 € · Precio pactado"));
}

// Changing the tariff writes the outgoing one into lines that carry none yet. The first line gets
// barra when terraza comes in; the second gets terraza when salon comes in, and the first keeps
// its barra.
TEST_F(LineAttributeTest, ATariffChangeStampsOnlyWhatWasNotStamped) {
    line({.id = QStringLiteral("first")});
    attributes().selectSaleTariff(kOrder, QStringLiteral("terraza"), QStringLiteral("t1"));
    line({.id = QStringLiteral("second")});
    attributes().selectSaleTariff(kOrder, QStringLiteral("salon"), QStringLiteral("t2"));
    QStringList stamps;
    for (const OrderLine& l : account().lines)
        stamps.append(jsonTextForm(l.details["tariffId"]));
    EXPECT_EQ(stamps, (QStringList{QStringLiteral("barra"), QStringLiteral("terraza")}));
    EXPECT_EQ(account().tariffId, QStringLiteral("salon"));

    sql::exec(db(), "INSERT INTO catalogueConfigs(id, kind, name, data, active) VALUES ('happy', 'tariff', "
                    "'Happy hour', '{}', 1)");
    attributes().selectSaleTariff(kOrder, QStringLiteral("happy"), QStringLiteral("t3"));
    // A tariff from catalogueConfigs is not written to this column, which reads barra even though
    // salon was chosen before. Code that wants the tariff in force has to ask effectiveTariff().
    EXPECT_EQ(*sql::text(db(), "SELECT tariff FROM orders WHERE id = 'A'"), QStringLiteral("barra"));
    EXPECT_EQ(account().effectiveTariff(), QStringLiteral("happy"));
    EXPECT_EQ(refusalOf([&] {
                  attributes().selectSaleTariff(kOrder, QStringLiteral("nada"), QStringLiteral("t4"));
              }),
              QStringLiteral("Tarifa no disponible."));
}

// Tries values just past each upper bound, then lines that are sent, voided or absent. The closing
// checks show that the refused calls did not replace the accepted values.
TEST_F(LineAttributeTest, SeatsCoursesAndGuestsKeepTheirBounds) {
    line({.id = QStringLiteral("sent"), .sent = 1});
    line({.id = QStringLiteral("voided"), .voided = true});
    line({.id = QStringLiteral("fresh")});
    const auto seat = [&](const char* id, qint64 n) {
        return refusalOf([&] { attributes().setSeat(kOrder, QString::fromLatin1(id), n); });
    };
    const auto course = [&](const char* id, qint64 n) {
        return refusalOf([&] {
            attributes().setLineCourse(kOrder, QString::fromLatin1(id), n,
                                       QStringLiteral("c-") + QString::number(++m_next));
        });
    };
    const QString kept = QStringLiteral("El pase enviado se conserva. Cambia el pase antes de enviar.");
    EXPECT_EQ(seat("fresh", 3), kPassed);
    EXPECT_EQ(seat("fresh", 101), QStringLiteral("Asiento no válido."));
    EXPECT_EQ(seat("voided", 1), QStringLiteral("Línea no disponible."));
    EXPECT_EQ(course("fresh", 2), kPassed);
    EXPECT_EQ(course("fresh", 21), QStringLiteral("Pase no válido."));
    EXPECT_EQ(course("sent", 2), kept);
    // For a course change a voided line is refused like a sent one, whereas setSeat calls it
    // unavailable.
    EXPECT_EQ(course("voided", 2), kept);
    EXPECT_EQ(course("elsewhere", 2), QStringLiteral("Línea no disponible."));
    EXPECT_EQ(refusalOf([&] { attributes().setGuests(kOrder, 101, {}); }),
              QStringLiteral("Comensales entre 0 y 100."));
    attributes().setGuests(kOrder, 4, QStringLiteral("  Frutos secos "));
    EXPECT_EQ(account().guests, 4);
    EXPECT_EQ(account().allergy, QStringLiteral("Frutos secos"));
    // Seeded last, so the last line is fresh, the one whose seat and course were changed.
    const OrderLine fresh = account().lines.last();
    EXPECT_EQ(fresh.seat, 3);
    EXPECT_EQ(fresh.course, 2);
}

// Only destinations with sent units on lines that are not voided are told. That leaves out
// postres, where nothing was sent, and plancha, whose line is voided; cocina and barra are told in
// line order.
TEST_F(LineAttributeTest, AnAllergyChangedAfterASendIsToldToEachPreparerThatHasUnits) {
    line({.id = QStringLiteral("croquetas"), .sent = 1, .destination = QStringLiteral("cocina")});
    line({.id = QStringLiteral("cana"), .quantity = 2, .sent = 1, .destination = QStringLiteral("barra")});
    line({.id = QStringLiteral("tarta"), .destination = QStringLiteral("postres")});
    line({.id = QStringLiteral("anulada"),
          .sent = 1,
          .destination = QStringLiteral("plancha"),
          .voided = true});
    addOpenOrder(db(), QStringLiteral("B"), QStringLiteral("m1"));
    seed(db(), LineSeed{.id = QStringLiteral("unsent"),
                        .orderId = QStringLiteral("B"),
                        .destination = QStringLiteral("cocina")});
    // The returned list names the destinations told, so an empty one means that no notice was
    // queued.
    EXPECT_TRUE(attributes().setGuests(QStringLiteral("B"), 0, QStringLiteral("Celiaco")).isEmpty())
        << "nothing sent: the tickets to come carry it";
    EXPECT_TRUE(jobTexts().isEmpty());

    const QString heading = QStringLiteral("MODIFICACIÓN DE ALERGIA\nMesa 4\n");
    struct Change {
        const char* allergy;
        QStringList told;
        QString notice;
    };
    // The rows run in order on one account, each starting from the allergy the previous one left.
    // The second differs only in spaces and tells nobody; the last clears the text, and its notice
    // quotes the allergy that was withdrawn.
    const Change changes[] = {
        {"Celiaco", {"cocina", "barra"}, heading + QStringLiteral("⚠ CLIENTE CON ALERGIA: Celiaco")},
        {" Celiaco ", {}, {}},
        {"Celiaco, sin lactosa",
         {"cocina", "barra"},
         heading + QStringLiteral("⚠ CLIENTE CON ALERGIA: Celiaco, sin lactosa")},
        {"", {"cocina", "barra"}, heading + QStringLiteral("ALERGIA RETIRADA: Celiaco, sin lactosa")},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.allergy);
        // Notices pile up over the rows, so only those queued after this point are compared.
        const qsizetype before = jobTexts().size();
        EXPECT_EQ(attributes().setGuests(kOrder, 2, QString::fromUtf8(change.allergy)), change.told);
        QStringList expected;
        for (const QString& destination : change.told)
            expected.append(destination + QLatin1Char('|') + change.notice);
        EXPECT_EQ(jobTexts().mid(before), expected);
    }

    // An absent value and an empty one differ: std::nullopt leaves a field alone, while the empty
    // text in the table above removes the allergy. Here each of the two fields is left out once.
    attributes().setGuests(kOrder, std::nullopt, QStringLiteral("Marisco"));
    const qsizetype queued = jobTexts().size();
    EXPECT_TRUE(attributes().setGuests(kOrder, 6, std::nullopt).isEmpty());
    EXPECT_EQ(account().allergy, QStringLiteral("Marisco")) << "the guests' sheet leaves the allergy be";
    EXPECT_EQ(account().guests, 6);
    EXPECT_EQ(jobTexts().size(), queued);
}

TEST_F(LineAttributeTest, ASessionChangedMidwayChangesNothing) {
    line({.id = QStringLiteral("l1"), .unitCents = 1000});
    // The signed-in employee changes while the operation is under way. It has to notice this
    // before it stores anything, so the discount is still 0 afterwards.
    switchActorOnClock = true;
    EXPECT_EQ(
        reduce({.amount = 100}),
        QStringLiteral("La sesión cambió. No se ha modificado la cuenta; revísala y vuelve a intentarlo."));
    EXPECT_EQ(discounts(), QList<qint64>{0});
}

} // namespace
