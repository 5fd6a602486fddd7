#include "data/sale/split_operations.h"

#include "account_fixture.h"
#include "data/sale/payment_operations.h"
#include "domain/json_fields.h"
#include "support/authorized_once.h"

#include <gmock/gmock.h>

using namespace norvan;
using namespace norvan::test;

namespace {

class SplitTest : public AccountFixture {
protected:
    QString split(const UnitSelection& selection, const QString& operationId = QStringLiteral("op1"),
                  qint64 guests = 0) {
        return SplitOperations(*store).splitUnits(kOrder, selection, operationId, guests);
    }
    QString refusalOfSplit(const UnitSelection& selection, const QString& operationId = QStringLiteral("op1"),
                           qint64 guests = 0) {
        return refusalOrDenial([&] { split(selection, operationId, guests); });
    }
    OrderLine lineOf(const QString& orderId) {
        const TabOrder loaded = *store->order(orderId);
        EXPECT_EQ(loaded.lines.size(), 1);
        return loaded.lines.value(0);
    }
    // Another open account of m1 with one line.
    void another(const QString& id, qint64 unitCents, qint64 quantity = 1) {
        addOpenOrder(db(), id, QStringLiteral("m1"));
        seed(db(), LineSeed{.id = id + QStringLiteral("-line"),
                            .orderId = id,
                            .quantity = quantity,
                            .unitCents = unitCents});
    }
    QString plan(qint64 parts, const QString& orderId = kOrder) {
        return refusalOf([&] { SplitOperations(*store).planEqualParts(orderId, parts); });
    }
    QString cancel(const QString& reason = QStringLiteral("se lo piensan")) {
        return refusalOrDenial([&] { SplitOperations(*store).cancelEqualPlan(kOrder, reason); });
    }
    std::pair<std::optional<qint64>, QString> nextPart(const QString& orderId = kOrder) {
        const TabOrder loaded = *store->order(orderId);
        return {loaded.partAmount, loaded.partLabel};
    }
    void payPart(const QString& orderId, const QString& id) {
        const auto [amount, label] = nextPart(orderId);
        PaymentOperations(*store).pay(orderId, id, *amount, 0, *amount, 0, label);
    }
};

TEST_F(SplitTest, TheSplitsRowAnswersARepeatAndRefusesItsIdForAnotherSelection) {
    line({.id = QStringLiteral("L"), .quantity = 2});
    line({.id = QStringLiteral("M")});
    sql::exec(db(), "UPDATE orders SET tariffId = '', guests = 3 WHERE id = 'A'");

    const QString child = split({{QStringLiteral("L"), 1}}, QStringLiteral("op1"), 2);
    EXPECT_EQ(split({{QStringLiteral("L"), 1}}, QStringLiteral("op1"), 2), child);
    EXPECT_EQ(refusalOfSplit({{QStringLiteral("L"), 2}}),
              QStringLiteral("La operación ya se utilizó con otra selección."));
    EXPECT_EQ(refusalOfSplit({{QStringLiteral("M"), 1}, {QStringLiteral("L"), 1}}),
              QStringLiteral("La operación ya se utilizó con otra selección."));

    const auto row = sql::row(db(), "SELECT * FROM orders WHERE id = ?", child);
    EXPECT_EQ(rowText(*row, "label"), QStringLiteral("Mesa 4 · separada"));
    EXPECT_TRUE(row->value(QStringLiteral("tableId")).isNull());
    EXPECT_EQ(rowText(*row, "tariff"), QStringLiteral("barra"));
    EXPECT_EQ(rowText(*row, "tariffId"), QStringLiteral("barra"));
    EXPECT_EQ(rowText(*row, "employeeId"), QStringLiteral("m1"));
    EXPECT_EQ(rowInteger(*row, "guests"), 2);
    EXPECT_EQ(account().guests, 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM accountSplits"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit WHERE action = 'unitsSplit'"), 1);
    EXPECT_EQ(*sql::text(db(), "SELECT detail FROM audit WHERE action = 'unitsSplit'"),
              QStringLiteral("Destino ") + child + QStringLiteral(" · 2,00 € · {\"L\":1}"));
    EXPECT_EQ(liveLines(), (QStringList{"L:1/0", "M:1/0"}));
    EXPECT_EQ(store->order(child)->lines.value(0).quantity, 1);
}

// A part split off a Salón table, and a part of that part, are the table's on their receipts, even
// after the table's own account closed; the table never holds a second account. A bar account's
// part stays the bar's.
TEST_F(SplitTest, APartSplitOffATableIsChargedInTheTablesZone) {
    db().exec("INSERT INTO rooms(id, name, tariff, tariffId) VALUES ('salon', 'Salón', 'salon', 'salon')");
    db().exec(
        "INSERT INTO diningTables(id, roomId, name, x, y, seats) VALUES ('t1', 'salon', 'M1', 0, 0, 4)");
    db().exec("UPDATE orders SET tableId = 't1', label = 'M1', tariff = 'salon', tariffId = 'salon' "
              "WHERE id = 'A'");
    db().exec("INSERT INTO orderTables(orderId, tableId) VALUES ('A', 't1')");
    line({.id = QStringLiteral("L"), .quantity = 3, .unitCents = 200});
    another(QStringLiteral("B"), 200, 2);
    SplitOperations splits(*store);
    const QString part = split({{QStringLiteral("L"), 2}});
    const QString partOfPart = splits.splitUnits(part, {{lineOf(part).id, 1}}, QStringLiteral("op2"));
    const QString barPart =
        splits.splitUnits(QStringLiteral("B"), {{QStringLiteral("B-line"), 1}}, QStringLiteral("op3"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM orders WHERE tableId IS NOT NULL"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM orderTables"), 1);

    PaymentOperations payments(*store);
    payments.pay(kOrder, QStringLiteral("pay-A"), 200, 0, 200).value();
    for (const auto& [order, label, zone] :
         {std::tuple(part, "M1 · separada", "Salón"),
          std::tuple(partOfPart, "M1 · separada · separada", "Salón"), std::tuple(barPart, "", "Barra")}) {
        const Receipt receipt = payments.pay(order, QStringLiteral("pay-") + order, 200, 0, 200).value();
        if (*label)
            EXPECT_EQ(receipt.label, QString::fromUtf8(label));
        EXPECT_EQ(jsonTextOrEmpty(receipt.snapshot, "zone"), QString::fromUtf8(zone)) << label;
        EXPECT_EQ(jsonTextOrEmpty(receipt.snapshot, "tariffId"),
                  QString::fromLatin1(*label ? "salon" : "barra"));
    }
}

TEST_F(SplitTest, DividedLinesTakeTheirSentUnitsAndDiscountShares) {
    struct Case {
        const char* name;
        qint64 quantity, sent, discount, discountDetail, invitation, units;
        qint64 movedSent, movedDiscount, movedDetail, movedInvitation;
    };
    const Case cases[] = {
        {"odd discount", 2, 0, 101, 101, 0, 1, 0, 50, 50, 0},
        {"discount and invitation", 3, 0, 100, 60, 40, 1, 0, 33, 19, 14},
        {"sent units first", 3, 1, 0, 0, 0, 2, 1, 0, 0, 0},
    };
    int next = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db().exec("DELETE FROM lines");
        line(
            {.id = QStringLiteral("L"),
             .quantity = c.quantity,
             .sent = c.sent,
             .details =
                 QStringLiteral(R"({"discount":%1,"invitation":%2})").arg(c.discountDetail).arg(c.invitation),
             .discount = c.discount});
        const QString child =
            split({{QStringLiteral("L"), c.units}}, QStringLiteral("op") + QString::number(++next));
        const OrderLine moved = lineOf(child);
        const OrderLine kept = lineOf(kOrder);
        EXPECT_NE(moved.id, QStringLiteral("L"));
        EXPECT_EQ((std::array{moved.quantity, moved.sent, moved.discount, moved.discountDetail(),
                              moved.invitation()}),
                  (std::array{c.units, c.movedSent, c.movedDiscount, c.movedDetail, c.movedInvitation}));
        EXPECT_EQ(
            (std::array{kept.quantity, kept.sent, kept.discount, kept.discountDetail(), kept.invitation()}),
            (std::array{c.quantity - c.units, c.sent - c.movedSent, c.discount - c.movedDiscount,
                        c.discountDetail - c.movedDetail, c.invitation - c.movedInvitation}));
    }
}

TEST_F(SplitTest, PaymentsStayOnTheSourceWhichClosesOrIsDiscarded) {
    line({.id = QStringLiteral("L"), .quantity = 2, .unitCents = 200});
    paid(300);
    EXPECT_EQ(
        refusalOfSplit({{QStringLiteral("L"), 1}}),
        QStringLiteral("Los cobros existentes permanecen en la cuenta original. Separa menos unidades."));
    EXPECT_EQ(count("SELECT COUNT(*) FROM orders"), 1);

    another(QStringLiteral("B"), 200, 2);
    seed(db(), PaymentSeed{.id = QStringLiteral("payB"),
                           .orderId = QStringLiteral("B"),
                           .shiftId = QStringLiteral("s1"),
                           .amount = 200,
                           .employeeId = QStringLiteral("m1")});
    SplitOperations splits(*store);
    const QString child =
        splits.splitUnits(QStringLiteral("B"), {{QStringLiteral("B-line"), 1}}, QStringLiteral("op1"));
    EXPECT_EQ(*sql::text(db(), "SELECT status FROM orders WHERE id = 'B'"), QStringLiteral("paid"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM payments WHERE orderId = 'B'"), 1);
    EXPECT_EQ(store->order(child)->total(), 200);
    EXPECT_EQ(store->order(child)->paid, 0);

    another(QStringLiteral("C"), 200, 2);
    const QString whole =
        splits.splitUnits(QStringLiteral("C"), {{QStringLiteral("C-line"), 2}}, QStringLiteral("op2"));
    EXPECT_EQ(*sql::text(db(), "SELECT status FROM orders WHERE id = 'C'"), QStringLiteral("discarded"));
    EXPECT_EQ(store->order(whole)->lines.value(0).quantity, 2);
}

TEST_F(SplitTest, AnExtraFollowsItsParentOrLetsItGo) {
    line({.id = QStringLiteral("burger")});
    line({.id = QStringLiteral("cheese"), .details = QStringLiteral(R"({"modifierOf":"burger"})")});
    line({.id = QStringLiteral("fries")});
    line({.id = QStringLiteral("salt"), .details = QStringLiteral(R"({"modifierOf":"fries"})")});
    const auto parentOf = [](const OrderLine& l) {
        const Json* named = jsonField(l.details, "modifierOf");
        return named ? jsonTextForm(*named) : QString();
    };

    // Chosen extra first: the part still lists them as they were added, the extra under its parent.
    const QString child = split({{QStringLiteral("cheese"), 1}, {QStringLiteral("burger"), 1}});
    const TabOrder moved = *store->order(child);
    ASSERT_EQ(moved.lines.size(), 2);
    EXPECT_EQ(parentOf(moved.lines[1]), moved.lines[0].id);

    const QString other = split({{QStringLiteral("fries"), 1}}, QStringLiteral("op2"));
    const TabOrder left = account();
    ASSERT_EQ(left.lines.size(), 1);
    EXPECT_EQ(left.lines[0].id, QStringLiteral("salt"));
    EXPECT_EQ(parentOf(left.lines[0]), QString());
    EXPECT_EQ(store->order(other)->lines.size(), 1);
}

// Units chosen in any order go to the part, and onto its receipt, in the order they were added.
TEST_F(SplitTest, APartsReceiptListsItsLinesInTheOrderTheyWereAdded) {
    for (const char* name : {"Caña", "Tapa", "Café"})
        line({.id = QString::fromUtf8(name), .name = QString::fromUtf8(name), .sent = 1});
    const QString part =
        split({{QStringLiteral("Café"), 1}, {QStringLiteral("Caña"), 1}, {QStringLiteral("Tapa"), 1}});
    const std::optional<Receipt> receipt =
        PaymentOperations(*store).pay(part, QStringLiteral("pay"), 600, 0, 600);
    ASSERT_TRUE(receipt);
    QStringList names;
    for (const Json& sold : receipt->snapshot.at("lines"))
        names.append(QString::fromStdString(sold.at("name").get<std::string>()));
    EXPECT_EQ(names, (QStringList{QStringLiteral("Caña"), QStringLiteral("Tapa"), QStringLiteral("Café")}));
}

TEST_F(SplitTest, RefusalsLeaveEverythingAsItWas) {
    line({.id = QStringLiteral("L"), .quantity = 2});
    line({.id = QStringLiteral("neg"), .details = QStringLiteral(R"({"negative":true})")});
    addOpenOrder(db(), QStringLiteral("closed"), QStringLiteral("m1"));
    db().exec("UPDATE orders SET status = 'paid' WHERE id = 'closed'");
    const QString none = QStringLiteral("Selecciona unidades para separar.");
    const QString gone = QStringLiteral("La selección ya no está disponible.");
    const QString L = QStringLiteral("L");
    struct Case {
        const char* name;
        QString orderId;
        UnitSelection selection;
        QString operationId;
        qint64 guests;
        QString refusal;
    };
    const Case cases[] = {
        {"nothing chosen", kOrder, {}, "op", 0, none},
        {"no units", kOrder, {{L, 0}}, "op", 0, none},
        {"a line twice", kOrder, {{L, 1}, {L, 1}}, "op", 0, none},
        {"blank id", kOrder, {{L, 1}}, " ", 0, none},
        {"too many guests", kOrder, {{L, 1}}, "op", 101, QStringLiteral("Comensales entre 0 y 100.")},
        {"unknown line", kOrder, {{QStringLiteral("x"), 1}}, "op", 0, gone},
        {"more units than the line", kOrder, {{L, 3}}, "op", 0, gone},
        {"negative line",
         kOrder,
         {{QStringLiteral("neg"), 1}},
         "op",
         0,
         QStringLiteral("Una línea en negativo solo se puede quitar. Si te equivocaste, quítala y vuelve a "
                        "ponerla.")},
        {"closed account",
         QStringLiteral("closed"),
         {{L, 1}},
         "op",
         0,
         QStringLiteral("La cuenta ya está cerrada.")},
        {"unknown account",
         QStringLiteral("x"),
         {{L, 1}},
         "op",
         0,
         QStringLiteral("La cuenta ya está cerrada.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusalOrDenial([&] {
                      SplitOperations(*store).splitUnits(c.orderId, c.selection, c.operationId, c.guests);
                  }),
                  c.refusal);
    }
    addEmployee(db(), QStringLiteral("w2"), StaffRole::waiter);
    signIn(*store, QStringLiteral("w2"));
    EXPECT_EQ(refusalOfSplit({{L, 1}}), QStringLiteral("PermissionDenied moveOther"));
    signIn(*store, QStringLiteral("m1"));
    switchActorOnClock = true;
    EXPECT_EQ(
        refusalOfSplit({{L, 1}}),
        QStringLiteral("La sesión cambió. No se ha modificado la cuenta; revísala y vuelve a intentarlo."));
    EXPECT_EQ(count("SELECT COUNT(*) FROM orders"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM accountSplits"), 0);
    EXPECT_EQ(liveLines(), (QStringList{"L:2/0", "neg:1/0"}));
}

TEST_F(SplitTest, ASeatGoesWithOneGuestAndItsRepeatReturnsTheSameAccount) {
    line({.id = QStringLiteral("a"), .quantity = 2});
    line({.id = QStringLiteral("b")});
    line({.id = QStringLiteral("c")});
    db().exec("UPDATE lines SET seat = 2 WHERE id IN ('a', 'c')");
    db().exec("UPDATE orders SET guests = 1 WHERE id = 'A'");
    SplitOperations splits(*store);

    const QString child = splits.splitSeat(kOrder, 2, QStringLiteral("seat"));
    EXPECT_EQ(splits.splitSeat(kOrder, 2, QStringLiteral("seat")), child);
    EXPECT_EQ(count("SELECT COUNT(*) FROM accountSplits"), 1);
    EXPECT_EQ(liveLines(), QStringList{"b:1/0"});
    EXPECT_EQ(store->order(child)->lines.size(), 2);
    EXPECT_EQ(store->order(child)->guests, 1);
    EXPECT_EQ(account().guests, 0);

    EXPECT_EQ(refusalOf([&] { splits.splitSeat(kOrder, 2, QStringLiteral("other")); }),
              QStringLiteral("Selecciona unidades para separar."));
    EXPECT_EQ(refusalOf([&] { splits.splitSeat(kOrder, 0, QStringLiteral("other")); }),
              QStringLiteral("Indica un comensal."));
    EXPECT_EQ(refusalOf([&] { splits.splitSeat(QStringLiteral("x"), 1, QStringLiteral("other")); }),
              QStringLiteral("Indica un comensal."));
}

TEST_F(SplitTest, APartTakesTheAllergyAndThePaymentThatSendsItCarriesIt) {
    line({.id = QStringLiteral("bravas"), .destination = QStringLiteral("cocina")});
    line({.id = QStringLiteral("cana")});
    db().exec("UPDATE orders SET allergy = 'Alergia al huevo', guests = 2, notes = '[\"Sin prisa\"]' "
              "WHERE id = 'A'");

    const QString part = split({{QStringLiteral("bravas"), 1}}, QStringLiteral("op1"), 1);
    const TabOrder child = *store->order(part);
    EXPECT_EQ(child.allergy, QStringLiteral("Alergia al huevo"));
    EXPECT_EQ(child.guests, 1);
    EXPECT_TRUE(child.notes.isEmpty()) << "the table's notes stay with what is left of it";
    EXPECT_EQ(account().allergy, QStringLiteral("Alergia al huevo"));
    EXPECT_EQ(account().guests, 1);

    ASSERT_TRUE(PaymentOperations(*store).pay(part, QStringLiteral("pay"), 200, 0, 200));
    ASSERT_EQ(jobTexts().size(), 1);
    EXPECT_THAT(jobTexts().first().toStdString(),
                testing::AllOf(testing::StartsWith("cocina|Mesa 4 · separada\n"),
                               testing::HasSubstr("\n⚠ CLIENTE CON ALERGIA: Alergia al huevo\n")));
}

TEST_F(SplitTest, EqualPartsAddUpToThePlannedAmount) {
    struct Case {
        qint64 total, parts;
        QList<qint64> amounts;
    };
    const Case cases[] = {{1000, 3, {333, 333, 334}}, {100, 7, {14, 14, 14, 14, 14, 14, 16}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        const QString id = QStringLiteral("P") + QString::number(c.total);
        another(id, c.total);
        ASSERT_EQ(plan(c.parts, id), kPassed);
        QList<qint64> amounts;
        for (qint64 part = 1; part <= c.parts; ++part) {
            const auto [amount, label] = nextPart(id);
            EXPECT_EQ(label, QStringLiteral("Parte %1/%2").arg(part).arg(c.parts));
            amounts.append(amount.value_or(-1));
            payPart(id, id + QString::number(part));
        }
        EXPECT_EQ(amounts, c.amounts);
        EXPECT_EQ(*sql::text(db(), "SELECT status FROM orders WHERE id = ?", id), QStringLiteral("paid"));
    }
}

TEST_F(SplitTest, PlansAreMadeOnceAndCancelledOnlyBeforeAPartIsPaid) {
    line({.id = QStringLiteral("L"), .quantity = 2, .unitCents = 500});
    EXPECT_EQ(plan(1), QStringLiteral("Elige entre 2 y 50 partes."));
    EXPECT_EQ(plan(51), QStringLiteral("Elige entre 2 y 50 partes."));
    EXPECT_EQ(cancel(), QStringLiteral("Esta cuenta no tiene reparto."));
    EXPECT_EQ(SplitOperations(*store).cancelPlanRefusal(kOrder),
              QStringLiteral("Esta cuenta no tiene reparto."));
    another(QStringLiteral("cent"), 1);
    EXPECT_EQ(plan(2, QStringLiteral("cent")), QStringLiteral("Cada parte debe ser al menos un céntimo."));

    EXPECT_EQ(plan(2), kPassed);
    EXPECT_EQ(plan(2), kPassed);
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit WHERE action = 'equalPartsPlanned'"), 1);
    EXPECT_EQ(*sql::text(db(), "SELECT detail FROM audit WHERE action = 'equalPartsPlanned'"),
              QStringLiteral("2 partes · 10,00 € · documento único al cierre"));
    EXPECT_EQ(plan(3), QStringLiteral("Esta cuenta ya tiene un reparto. No se cambia después de iniciarlo."));
    EXPECT_EQ(refusalOfSplit({{QStringLiteral("L"), 1}}),
              QStringLiteral("La cuenta está repartida por partes. Termina el cobro antes de modificarla."));

    EXPECT_EQ(cancel(QStringLiteral("  ")), QStringLiteral("Indica el motivo del cambio."));
    signIn(*store, QStringLiteral("w1"));
    EXPECT_EQ(cancel(), QStringLiteral("PermissionDenied voidSent"));
    signIn(*store, QStringLiteral("m1"));
    EXPECT_EQ(cancel(QStringLiteral(" se lo piensan ")), kPassed);
    EXPECT_EQ(cancel(), kPassed);
    EXPECT_EQ(count("SELECT COUNT(*) FROM planCancellations WHERE reason = 'se lo piensan'"), 1);
    EXPECT_EQ(nextPart().first, std::nullopt);
    EXPECT_EQ(plan(2),
              QStringLiteral("El reparto anterior está anulado. Usa importes libres o separa artículos; "
                             "no se reactiva un reparto anulado."));
    EXPECT_EQ(refusalOfSplit({{QStringLiteral("L"), 1}}), kPassed);

    another(QStringLiteral("B"), 1000);
    ASSERT_EQ(plan(2, QStringLiteral("B")), kPassed);
    EXPECT_EQ(SplitOperations(*store).cancelPlanRefusal(QStringLiteral("B")), std::nullopt);
    payPart(QStringLiteral("B"), QStringLiteral("p1"));
    const QString paid = QStringLiteral("Ya hay partes cobradas; se conserva el reparto original.");
    EXPECT_EQ(refusalOf([&] {
                  SplitOperations(*store).cancelEqualPlan(QStringLiteral("B"), QStringLiteral("no"));
              }),
              paid);
    // Read before the reason is asked, as the write would refuse it.
    EXPECT_EQ(SplitOperations(*store).cancelPlanRefusal(QStringLiteral("B")), paid);
}

TEST_F(SplitTest, AWaiterCancelsAPlanOnceWithAManagersAuthorisation) {
    line({.id = QStringLiteral("L"), .quantity = 2, .unitCents = 500});
    ASSERT_EQ(plan(2), kPassed);
    signIn(*store, QStringLiteral("w1"));
    expectAuthorizedOnce(
        *store, QStringLiteral("m1"), QStringLiteral("voidSent"),
        [this](const OneOffAuthorization* authorization) {
            SplitOperations(*store).cancelEqualPlan(kOrder, QStringLiteral("se lo piensan"), authorization);
        },
        [this] { return count("SELECT COUNT(*) FROM planCancellations"); },
        QStringLiteral("equalPlanCancelled"));
    EXPECT_EQ(nextPart().first, std::nullopt);
}

} // namespace
