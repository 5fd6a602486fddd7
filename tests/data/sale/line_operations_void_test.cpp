/*
 * Checks what LineOperations::voidLine does when units are taken off an account, reading the
 * outcome back from the order and the database. A test seeds lines, builds a LineRemoval with
 * removal(), runs it through refusal(), then compares the lines with shown() and looks at print
 * jobs, service events, audit rows, refunds, stock or the account's status. Store and database
 * last for a whole test, so the cases of a table work on accounts of their own, while calls in a
 * row build on what the earlier ones left.
 */
#include "data/sale/line_operations.h"

#include "data/catalogue/catalogue_operations.h"
#include "data/sale/free_item_operations.h"
#include "data/sale/payment_operations.h"
#include "data/sale/send_operations.h"

#include "account_fixture.h"
#include "support/handheld_session.h"

#include <gmock/gmock.h>

using namespace norvan;
using namespace norvan::test;

namespace {

// Tests that sign nobody in void sent units with success, so the employee the fixture starts with
// holds the right for it; a test about rights signs in w1 or m1 itself.
class VoidTest : public AccountFixture {
protected:
    // The operation id, the expected figures and the refund fields stay unset; a test that depends
    // on one of them sets it on the returned value. The spaces around the reason matter: events,
    // notices and audit rows are expected with the bare words, which shows that the reason is
    // trimmed for them.
    LineRemoval removal(const char* lineId, RemovalScope scope, qint64 units) {
        return {.orderId = kOrder,
                .lineId = QString::fromLatin1(lineId),
                .reason = QStringLiteral(" Se enfrió "),
                .scope = scope,
                .units = units};
    }
    // Gives kPassed when voidLine returns normally, the text for the user when it refuses, and
    // PermissionDenied with the name of the missing right when the employee may not do it. The
    // receipt that voidLine may return is dropped here, so a test that needs it calls voidLine
    // directly.
    QString refusal(const LineRemoval& request) {
        return refusalOrDenial([&] { LineOperations(*store).voidLine(request); });
    }
    // What the account holds, line by line: "live" or "voided", quantity and sent units.
    QStringList shown(const QString& orderId = kOrder) {
        QStringList lines;
        // The order is kept in a local because the range loop holds a reference into its lines;
        // looping over a member of the temporary would leave that reference dangling before C++23.
        const TabOrder loaded = *store->order(orderId);
        for (const OrderLine& l : loaded.lines)
            lines.append(QString::fromLatin1(l.voided ? "voided:" : "live:") + QString::number(l.quantity) +
                         QLatin1Char('/') + QString::number(l.sent));
        return lines;
    }
};

// Each account holds one line of 3 units with 2 sent, so 1 is unsent. Zero units, or more than the
// scope covers, are refused and change nothing. A partial removal shrinks the live line and adds a
// voided one: 2 sent units off 3/2 leave live 1/0 and voided 2/2. Taking all 3 voids the line
// itself, so no live one remains.
TEST_F(VoidTest, EachScopeTakesItsUnitsAndLeavesAVoidedCopy) {
    struct Case {
        const char* order;
        RemovalScope scope;
        qint64 units;
        QString refusal;
        QStringList lines;
        // Print jobs expected: one per destination when sent units go, none otherwise. With cocina
        // and barra that makes 2.
        qint64 notices;
    };
    // voidLine answers a unit count outside the scope with the same text as a blank reason, so the
    // refused cases share it although their reason is filled in.
    const QString noReason = QStringLiteral("Indica un motivo de anulación.");
    const Case cases[] = {
        {"one unsent unit", RemovalScope::unsent, 1, kPassed, {"live:2/2", "voided:1/0"}, 0},
        {"more than unsent", RemovalScope::unsent, 2, noReason, {"live:3/2"}, 0},
        {"two sent units", RemovalScope::sent, 2, kPassed, {"live:1/0", "voided:2/2"}, 2},
        {"more than sent", RemovalScope::sent, 3, noReason, {"live:3/2"}, 0},
        {"no unit", RemovalScope::all, 0, noReason, {"live:3/2"}, 0},
        {"every unit", RemovalScope::all, 3, kPassed, {"voided:3/2"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        // The case name serves as order id and line id alike, which keeps the cases apart in the
        // shared database.
        const QString order = QString::fromLatin1(c.order);
        addOpenOrder(db(), order, QStringLiteral("w1"));
        line({.id = order,
              .orderId = order,
              .name = QStringLiteral("Croquetas"),
              .quantity = 3,
              .sent = 2,
              .details = QStringLiteral(R"({"destinations":["cocina","barra"]})"),
              .course = 1,
              .note = QStringLiteral("sin sal")});
        LineRemoval request = removal("", c.scope, c.units);
        request.orderId = order;
        request.lineId = order;
        EXPECT_EQ(refusal(request), c.refusal);
        EXPECT_EQ(shown(order), c.lines);
        EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM printJobs WHERE orderId = ?", order), c.notices);
    }
    // The notice counts the sent units, not the voided ones: the case of 2 sent units and the full
    // removal of 3 with 2 sent both print 2 x Croquetas. Two cases times two destinations give the
    // 4 jobs with this exact text.
    const QString notice =
        QStringLiteral("ANULACIÓN · Barra\nPASE 1\n2 x Croquetas\nNOTA: sin sal\nSe enfrió");
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM printJobs WHERE content = ?", notice), 4);
    EXPECT_EQ(*sql::text(db(), "SELECT status FROM orders WHERE id = 'every unit'"), "discarded");
    // The three accepted cases leave one void event each and the refused ones leave none. The
    // audit, unlike the notice, counts the voided units whether sent or not, so the full removal
    // reads 3 x.
    EXPECT_EQ(count("SELECT COUNT(*) FROM serviceEvents WHERE kind = 'void' AND reason = 'Se enfrió'"), 3);
    EXPECT_EQ(
        count(
            "SELECT COUNT(*) FROM audit WHERE action = 'lineVoided' AND detail = '3 x Croquetas: Se enfrió'"),
        1);
}

// A dish of 2 sent units at 5,00 € with a sauce on each unit (2 x 0,50 €) and a side on only one
// (1 x 1,00 €): the extras go with the units they belong to, and the notice names them.
TEST_F(VoidTest, ExtrasGoWithTheUnitsOfTheirDish) {
    struct Case {
        const char* order;
        qint64 units;
        QStringList lines; // dish, sauce, side, then the voided copies
        qint64 total;
        QString notice;
    };
    // The whole account is 2 x 500 + 2 x 50 + 1 x 100 = 1200. Taking one dish takes one of its two
    // sauces but leaves the side, because one side over two dishes has no whole share for a single
    // unit: 500 + 50 + 100 = 650 stays.
    const Case cases[] = {
        {"whole dish",
         2,
         {"voided:2/2", "voided:2/2", "voided:1/1"},
         0,
         QStringLiteral("ANULACIÓN · Barra\nPASE 1\n2 x Chuletón\n+ 2 x Salsa\n+ 1 x Guarnición\nSe enfrió")},
        {"one unit",
         1,
         {"live:1/1", "live:1/1", "live:1/1", "voided:1/1", "voided:1/1"},
         650,
         QStringLiteral("ANULACIÓN · Barra\nPASE 1\n1 x Chuletón\n+ 1 x Salsa\nSe enfrió")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        const QString order = QString::fromLatin1(c.order);
        addOpenOrder(db(), order, QStringLiteral("w1"));
        // modifierOf holds the dish's line id, which equals the order id here. This link is what
        // makes voidLine take the extras although the request names the dish alone.
        const QString extra = QStringLiteral(R"({"destinations":["cocina"],"modifierOf":"%1"})").arg(order);
        line({.id = order,
              .orderId = order,
              .name = QStringLiteral("Chuletón"),
              .quantity = 2,
              .sent = 2,
              .unitCents = 500,
              .details = QStringLiteral(R"({"destinations":["cocina"]})"),
              .course = 1});
        line({.id = order + QStringLiteral("-salsa"),
              .orderId = order,
              .name = QStringLiteral("Salsa"),
              .quantity = 2,
              .sent = 2,
              .unitCents = 50,
              .details = extra,
              .course = 1});
        line({.id = order + QStringLiteral("-guarnicion"),
              .orderId = order,
              .name = QStringLiteral("Guarnición"),
              .quantity = 1,
              .sent = 1,
              .unitCents = 100,
              .details = extra,
              .course = 1});
        LineRemoval request = removal("", RemovalScope::sent, c.units);
        request.orderId = order;
        request.lineId = order;
        EXPECT_EQ(refusal(request), kPassed);
        EXPECT_EQ(shown(order), c.lines);
        EXPECT_EQ(store->order(order) ? store->order(order)->total() : 0, c.total);
        EXPECT_EQ(sql::text(db(), "SELECT content FROM printJobs WHERE orderId = ?", order), c.notice);
        // One service event carries the value of dish and extras together: 1200 - 650 = 550 for
        // one unit, the full 1200 for the whole dish.
        EXPECT_EQ(countOf(db(), "SELECT amount FROM serviceEvents WHERE orderId = ?", order), 1200 - c.total);
    }
    EXPECT_EQ(*sql::text(db(), "SELECT status FROM orders WHERE id = 'whole dish'"), "discarded");
}

// A 17,95 € dish with a 1,50 € sauce on each unit, built and voided through the store's own
// operations: the sauce leaves with its dish whether it was added before or after the send.
TEST_F(VoidTest, AVoidedDishTakesItsExtrasWhateverWasSentOfThem) {
    struct Case {
        const char* order;
        qint64 dishes;
        bool send;
        bool sauceAfterSend;
        RemovalScope scope;
        qint64 units;
        qint64 advance;
        QStringList lines; // dish, sauce, then the voided copies
        qint64 total;
        QString notice;
    };
    const QString heading = QStringLiteral("ANULACIÓN · Barra\nPASE 1\n");
    const QString oneDish = heading + QStringLiteral("1 x Solomillo\nSe enfrió");
    // A quick modifier's line is named after its dish.
    const QString dishAndSauce =
        heading + QStringLiteral("1 x Solomillo\n+ 1 x + Salsa · Solomillo\nSe enfrió");
    // A sauce added after the send is voided as 1/0 and left out of the notice, since no sent unit
    // of it goes; one added before the send is voided as 1/1 and named. With two dishes, one pair
    // of 1795 + 150 = 1945 stays on the account.
    const Case cases[] = {
        {"after, sent", 1, true, true, RemovalScope::sent, 1, 0, {"voided:1/1", "voided:1/0"}, 0, oneDish},
        {"before, sent",
         1,
         true,
         false,
         RemovalScope::sent,
         1,
         0,
         {"voided:1/1", "voided:1/1"},
         0,
         dishAndSauce},
        {"after, both", 1, true, true, RemovalScope::all, 1, 0, {"voided:1/1", "voided:1/0"}, 0, oneDish},
        {"never sent", 1, false, false, RemovalScope::unsent, 1, 0, {"voided:1/0", "voided:1/0"}, 0, {}},
        {"one of two, after",
         2,
         true,
         true,
         RemovalScope::sent,
         1,
         0,
         {"live:1/1", "live:1/0", "voided:1/1", "voided:1/0"},
         1945,
         oneDish},
        {"one of two, before",
         2,
         true,
         false,
         RemovalScope::sent,
         1,
         0,
         {"live:1/1", "live:1/1", "voided:1/1", "voided:1/1"},
         1945,
         dishAndSauce},
        {"paid in advance",
         1,
         true,
         true,
         RemovalScope::sent,
         1,
         1000,
         {"voided:1/1", "voided:1/0"},
         0,
         oneDish},
    };
    seed(db(), ProductSeed{.id = QStringLiteral("solomillo"),
                           .name = QStringLiteral("Solomillo"),
                           .destination = QStringLiteral("cocina"),
                           .prices = QStringLiteral(R"({"barra":1795,"salon":1795,"terraza":1795})")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        const QString order = QString::fromLatin1(c.order);
        addOpenOrder(db(), order, QStringLiteral("w1"));
        ProductChoices dishes;
        dishes.quantity = c.dishes;
        CatalogueOperations(*store).addConfiguredProduct(order, QStringLiteral("solomillo"), dishes);
        // Read while the dish is still the account's one line. The id comes from the store and is
        // needed twice: as the sauce's parent and as the line to void.
        const QString dish = store->order(order)->lines.at(0).id;
        const auto addSauce = [&] {
            // The sauce gets as many units as the dish, so that voiding one of two dishes has a
            // whole share of sauce to take.
            FreeItemOperations(*store).addFreeItem({.orderId = order,
                                                    .name = QStringLiteral("Salsa"),
                                                    .cents = 150,
                                                    .operationId = order + QStringLiteral("-salsa"),
                                                    .parentLineId = dish,
                                                    .quantity = c.dishes});
        };
        // The place of this call before or after the send decides whether the sauce counts as
        // sent.
        if (!c.sauceAfterSend)
            addSauce();
        if (c.send)
            SendOperations(*store).sendOrder(order);
        if (c.sauceAfterSend)
            addSauce();
        // queueUnsent stays false because the sauce is still unsent at this point, and the
        // expected voided 1/0 depends on it staying so.
        if (c.advance > 0)
            PaymentOperations(*store).pay(order, order + QStringLiteral("-advance"), c.advance, 0, c.advance,
                                          0, {}, /*queueUnsent=*/false);
        // Sending has queued preparation tickets. They are cleared so that the job read below is
        // the void notice.
        db().exec("DELETE FROM printJobs");

        LineRemoval request = removal("", c.scope, c.units);
        request.orderId = order;
        request.lineId = dish;
        // With 1000 paid and nothing left on the account, the money has to go back. The void would
        // be refused without a refund method, so the case supplies one together with an id for the
        // refund.
        if (c.advance > 0) {
            request.refundMethod = QStringLiteral("cash");
            request.refundOperationId = order + QStringLiteral("-refund");
        }
        EXPECT_EQ(refusal(request), kPassed);
        EXPECT_EQ(shown(order), c.lines);
        EXPECT_EQ(store->order(order)->total(), c.total);
        EXPECT_EQ(
            sql::text(db(), "SELECT content FROM printJobs WHERE orderId = ?", order).value_or(QString()),
            c.notice);
        // One dish with its sauce leaves in each case, so the event amounts to 1945 whether the
        // account held one pair or two.
        EXPECT_EQ(countOf(db(), "SELECT amount FROM serviceEvents WHERE orderId = ?", order), 1945);
        EXPECT_EQ(countOf(db(), "SELECT COALESCE(SUM(total), 0) FROM refunds WHERE orderId = ?", order),
                  -c.advance);
        if (c.total == 0) {
            // An account with no live line left must not stay open. The check leaves the final
            // status free, as one of these accounts has been paid on and refunded.
            EXPECT_NE(*sql::text(db(), "SELECT status FROM orders WHERE id = ?", order), "open");
        }
    }
}

// An unsent void that reaches a sent extra needs the right that sent units need, and the notice
// names the extra with its dish.
TEST_F(VoidTest, AnUnsentVoidReachingASentExtraNeedsTheRightForSentUnits) {
    line({.id = QStringLiteral("dish"),
          .name = QStringLiteral("Chuletón"),
          .quantity = 2,
          .sent = 1,
          .unitCents = 500,
          .details = QStringLiteral(R"({"destinations":["cocina"]})"),
          .course = 1});
    line({.id = QStringLiteral("sauce"),
          .name = QStringLiteral("Salsa"),
          .quantity = 2,
          .sent = 2,
          .unitCents = 50,
          .details = QStringLiteral(R"({"destinations":["cocina"],"modifierOf":"dish"})"),
          .course = 1});
    signIn(*store, QStringLiteral("w1"));
    // The dish has an unsent unit to give, but both sauces are sent, so the one that goes along is
    // a sent unit. w1 lacks the right for it; m1 then makes the same request and passes.
    EXPECT_EQ(refusal(removal("dish", RemovalScope::unsent, 1)), "PermissionDenied voidSent");
    signIn(*store, QStringLiteral("m1"));
    EXPECT_EQ(refusal(removal("dish", RemovalScope::unsent, 1)), kPassed);
    EXPECT_EQ(shown(), QStringList({"live:1/1", "live:1/1", "voided:1/0", "voided:1/1"}));
    // The dish unit was unsent, so the notice lists the sauce alone and puts the dish's name after
    // it, as no dish line stands above to tell what it belonged to.
    EXPECT_EQ(jobTexts(),
              QStringList({"cocina|ANULACIÓN · Mesa 4\nPASE 1\n+ 1 x Salsa · Chuletón\nSe enfrió"}));
}

// The event stays the asking waiter's and names who authorised it; the line keeps no trace of it.
TEST_F(VoidTest, AnAuthorisedVoidNamesItsSupervisorBesideTheEvent) {
    line({.id = QStringLiteral("l"), .quantity = 2, .sent = 2, .unitCents = 1000});
    const Employee manager = Employee::fromRow(*sql::row(db(), "SELECT * FROM employees WHERE id = 'm1'"));
    signIn(*store, QStringLiteral("w1"));
    // The authorisation is made out to w1 for voidSent and handed over as an argument, so w1 stays
    // signed in during the void. That is why the event can name two people: w1 who asked and m1
    // who allowed it.
    const OneOffAuthorization authorization =
        authorizationBy(*store, manager, QStringLiteral("w1"), QStringLiteral("voidSent"));
    LineOperations(*store).voidLine(removal("l", RemovalScope::sent, 1), &authorization);
    const auto event = sql::row(db(), "SELECT id, employeeId, authorisedBy FROM serviceEvents");
    ASSERT_TRUE(event);
    EXPECT_EQ(rowText(*event, "employeeId"), "w1");
    EXPECT_EQ(rowText(*event, "authorisedBy"), "m1");
    const auto voided = sql::row(db(), "SELECT details FROM lines WHERE voided = 1");
    ASSERT_TRUE(voided);
    const Json details = parseJson(rowText(*voided, "details"));
    EXPECT_FALSE(details.contains("voidEvent"));
    EXPECT_FALSE(details.contains("authorisedBy"));
}

TEST_F(VoidTest, AVoidedCopyTakesItsShareOfTheDiscount) {
    // The discount is seeded twice, as the column and as a key in details, and both must be split
    // alike. One of four units takes 100 / 4 = 25 and 75 stays. The live line then owes 900 - 75 =
    // 825, and the event records what left: 300 - 25 = 275.
    line({.id = QStringLiteral("l"),
          .quantity = 4,
          .unitCents = 300,
          .details = QStringLiteral(R"({"discount":100})"),
          .discount = 100});
    EXPECT_EQ(refusal(removal("l", RemovalScope::unsent, 1)), kPassed);
    const TabOrder after = account();
    ASSERT_EQ(after.lines.size(), 2);
    EXPECT_EQ(after.lines.at(0).discount, 75);
    EXPECT_EQ(after.lines.at(0).discountDetail(), 75);
    EXPECT_EQ(after.lines.at(1).discount, 25);
    EXPECT_EQ(after.lines.at(1).discountDetail(), 25);
    EXPECT_EQ(after.total(), 3 * 300 - 75);
    EXPECT_EQ(*sql::integer(db(), "SELECT amount FROM serviceEvents"), 275);
}

TEST_F(VoidTest, SentUnitsNeedTheRightAndUnsentOnesDoNot) {
    line({.id = QStringLiteral("l"), .quantity = 3, .sent = 1});
    signIn(*store, QStringLiteral("w1"));
    EXPECT_EQ(refusal(removal("l", RemovalScope::sent, 1)), "PermissionDenied voidSent");
    EXPECT_EQ(refusal(removal("l", RemovalScope::unsent, 1)), kPassed);
    EXPECT_EQ(refusal(removal("gone", RemovalScope::unsent, 1)),
              "El artículo ya no está en la cuenta. Actualízala.");
    // A reason made of spaces counts as none, because nothing is left of it once trimmed.
    LineRemoval blank = removal("l", RemovalScope::unsent, 1);
    blank.reason = QStringLiteral("   ");
    EXPECT_EQ(refusal(blank), "Indica un motivo de anulación.");
    // The expected figures describe the account as the caller last saw it, before the removal. The
    // line is 2/1 by now, so an expected 0 sent units is out of date and is refused. The earlier
    // calls pass without these figures, so leaving them unset is allowed here.
    LineRemoval stale = removal("l", RemovalScope::unsent, 1);
    stale.expectedSent = 0;
    EXPECT_EQ(refusal(stale), "La cuenta ha cambiado. Actualízala antes de quitar unidades.");
    stale.expectedSent = 1;
    stale.expectedPending = 400;
    EXPECT_EQ(refusal(stale), kPassed);
}

TEST_F(VoidTest, ARemovalBelowWhatWasPaidRefundsTheAdvanceAndClosesTheAccount) {
    line({.id = QStringLiteral("keep"), .quantity = 1, .sent = 1, .unitCents = 1000});
    line({.id = QStringLiteral("l"), .quantity = 1, .sent = 1, .unitCents = 1000, .vat = 21});
    paid(1500);
    // The two lines make 2000 and 1500 is paid. Without l the account is worth 1000, which is 500
    // less than was paid, so the void needs a refund method and an id. The refusal leaves the
    // account as it was, and the same request can be completed and tried again.
    LineRemoval request = removal("l", RemovalScope::sent, 1);
    EXPECT_EQ(refusal(request), "No puedes anular por debajo de lo cobrado. Hace falta una devolución.");
    request.refundMethod = QStringLiteral("cash");
    request.refundOperationId = QStringLiteral("advance");
    const std::optional<Receipt> receipt = LineOperations(*store).voidLine(request);
    // Once 500 has gone back, the 1000 left is fully covered, so the void closes the account
    // itself and returns its receipt. The paid figure is net of the refund: 1500 - 500 = 1000.
    ASSERT_TRUE(receipt);
    EXPECT_EQ(receipt->total, 1000);
    EXPECT_EQ(receipt->snapshot["paid"], 1000);
    EXPECT_EQ(status(), "paid");
    const auto refund = sql::row(db(), "SELECT * FROM refunds");
    ASSERT_TRUE(refund);
    EXPECT_EQ(rowInteger(*refund, "total"), -500);
    EXPECT_EQ(rowText(*refund, "label"), "Devolución · Anticipos de Mesa 4");
    const Json snapshot = parseJson(rowText(*refund, "snapshot"));
    // The lines are compared as dumped text, so key order counts too. The note holds the reason as
    // it was given, spaces included, while events and notices hold it trimmed.
    EXPECT_EQ(
        snapshot["lines"].dump(),
        R"([{"name":"Reintegro de anticipo · Línea","quantity":1,"unitCents":-500,"total":-500,"vat":21,)"
        R"("note":" Se enfrió "}])");
    // The tax is taken out of the gross amount: -500 / 1.21 is -413.22, rounded to -413, and the
    // remaining -87 is VAT.
    EXPECT_EQ(snapshot["taxGroups"].dump(), R"({"21":{"gross":-500,"net":-413,"vat":-87}})");
    EXPECT_EQ(snapshot["advanceRefund"], true);
    EXPECT_EQ(*sql::integer(db(), "SELECT amount FROM moneyAdjustments WHERE kind = 'advanceRefund'"), -500);
}

TEST_F(VoidTest, AReusedAdvanceRefundIdIsRefusedInWords) {
    line({.id = QStringLiteral("l"), .quantity = 2, .sent = 2, .unitCents = 1000});
    paid(1500);
    LineRemoval request = removal("l", RemovalScope::sent, 1);
    request.refundMethod = QStringLiteral("card");
    request.refundOperationId = QStringLiteral("advance");
    // Taking one of two units leaves 1000 against 1500 paid, so the void has to write a refund,
    // and this row already has its id. The clash stops the whole void: the line is still 2/2 and
    // has no voided copy.
    seed(db(),
         RefundSeed{.id = QStringLiteral("advance"), .orderId = kOrder, .number = QStringLiteral("D-1")});
    EXPECT_EQ(refusal(request), "La devolución ya está registrada con otros datos.");
    EXPECT_EQ(shown(), QStringList({"live:2/2"}));
}

TEST_F(VoidTest, ANegativeLineGoesWithoutNoticeOrServiceEvent) {
    line({.id = QStringLiteral("plain"), .quantity = 1, .sent = 1, .unitCents = 1000});
    line({.id = QStringLiteral("neg"),
          .quantity = 2,
          .sent = 2,
          .unitCents = 150,
          .destination = QStringLiteral("cocina"),
          .details = QStringLiteral(R"({"negative":true})")});
    // A negative line subtracts from the account: 1000 - 2 x 150 = 700.
    EXPECT_EQ(account().total(), 700);
    // Both units of neg are sent, so the unsent scope has none to give. The next two calls take
    // one unit each, and the total climbs back to 1000.
    EXPECT_EQ(refusal(removal("neg", RemovalScope::unsent, 1)), "Indica un motivo de anulación.");
    EXPECT_EQ(refusal(removal("neg", RemovalScope::sent, 1)), kPassed);
    EXPECT_EQ(refusal(removal("neg", RemovalScope::all, 1)), kPassed);
    EXPECT_EQ(account().total(), 1000);
    // On an ordinary line, sent units with a destination would print a notice and their void would
    // leave an event. A negative line does neither.
    EXPECT_EQ(count("SELECT COUNT(*) FROM printJobs"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM serviceEvents"), 0);
}

TEST_F(VoidTest, ARepeatedRemovalIsCarriedOutOnce) {
    line({.id = QStringLiteral("l"), .quantity = 3, .sent = 0});
    int calls = 0;
    LineRemoval request = removal("l", RemovalScope::unsent, 1);
    // The operation id makes the second call a repeat: the lines stay as they are and onNewRemoval
    // is not called again, so the callback suits effects that must happen once. Neither call
    // returns a receipt, as two units remain and the account stays open.
    request.operationId = QStringLiteral("void-1");
    request.onNewRemoval = [&] { ++calls; };
    LineOperations lines(*store);
    EXPECT_FALSE(lines.voidLine(request));
    EXPECT_FALSE(lines.voidLine(request));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(shown(), QStringList({"live:2/0", "voided:1/0"}));
    EXPECT_EQ(*sql::text(db(), "SELECT result FROM serviceOperations WHERE id = 'void-1'"), kOrder);
}

TEST_F(VoidTest, AHandheldStoreChecksTheDeviceAndWantsTheWholePicture) {
    line({.id = QStringLiteral("l"), .quantity = 2, .sent = 2, .unitCents = 1000});
    paid(500);
    // The handheld mark without the link's checks: nothing passes.
    store->markHandheld(nullptr);
    LineRemoval request = removal("l", RemovalScope::sent, 1);
    request.operationId = QStringLiteral("screen-1");
    EXPECT_EQ(refusal(request), "PermissionDenied pdaPay");

    // The counter belongs to the test and the checks raise it, which is how the test sees that the
    // store consults them.
    int checks = 0;
    store->markHandheld(std::make_unique<test::CountingHandheldChecks>(checks));
    // The figures match the account, 2000 in total with 500 paid and so 1500 pending, yet scope
    // all is refused: a handheld has to say whether it takes sent or unsent units.
    request.scope = RemovalScope::all;
    request.expectedTotal = 2000;
    request.expectedPending = 1500;
    request.expectedQuantity = 2;
    request.expectedSent = 2;
    EXPECT_EQ(refusal(request), "Datos de corrección incompletos. Actualiza el comandero.");
    request.scope = RemovalScope::sent;
    // Leaving out a single figure gets the same refusal, whereas a store without the handheld mark
    // accepts removals that give none.
    request.expectedSent.reset();
    EXPECT_EQ(refusal(request), "Datos de corrección incompletos. Actualiza el comandero.");
    request.expectedSent = 2;
    // Voiding both units would leave 0 against 500 paid, which calls for money back, and that is
    // refused on a handheld. One unit leaves 1000, above the 500, so the last request passes.
    request.units = 2;
    EXPECT_EQ(refusal(request),
              "Hay cobros a cuenta. Termina esta corrección en el TPV; puede requerir cerrar el "
              "ticket o devolver dinero.");
    EXPECT_GT(checks, 0);
    EXPECT_EQ(shown(), QStringList({"live:2/2"}));
    // Refusals do not use up the operation id: screen-1 is still unrecorded here and carries the
    // accepted request next.
    EXPECT_EQ(count("SELECT COUNT(*) FROM serviceOperations"), 0);

    request.units = 1;
    EXPECT_EQ(refusal(request), kPassed);
    EXPECT_EQ(shown(), QStringList({"live:1/1", "voided:1/1"}));
}

} // namespace

namespace {

TEST_F(VoidTest, OnlyUnitsThatNeverReachedPreparationGoBackToStock) {
    const auto available = [&] {
        return countOf(db(), "SELECT availableMilli FROM stockBuckets WHERE productId = ?",
                       QStringLiteral("p"));
    };
    addBucket(db(), QStringLiteral("p"), 10'000, 20'000);
    line({.id = QStringLiteral("l"), .quantity = 3, .sent = 2});
    // The three units have taken 3,000 out of 10,000, so one unit weighs 1,000 in the bucket. The
    // unsent unit gives its 1,000 back when voided; the sent one gives back nothing and the figure
    // stays at 8,000.
    ASSERT_EQ(available(), 7'000);
    EXPECT_EQ(refusal(removal("l", RemovalScope::unsent, 1)), kPassed);
    EXPECT_EQ(available(), 8'000);
    EXPECT_EQ(refusal(removal("l", RemovalScope::sent, 1)), kPassed);
    EXPECT_EQ(available(), 8'000);

    // A returned unit takes nothing, even at no stock, and gives nothing back when it goes.
    db().exec("UPDATE stockBuckets SET availableMilli = 0");
    LineOperations(*store).addNegativeUnits(kOrder, QStringLiteral("p"), QStringLiteral("Devuelta"),
                                            QStringLiteral("neg"), std::nullopt, 1);
    EXPECT_EQ(available(), 0);
    // The new line's id is not known to the test, so the line is found by the negative key in its
    // details, which no other line here has.
    const QString negative = *sql::text(db(), "SELECT id FROM lines WHERE details LIKE '%negative%'");
    EXPECT_EQ(refusal({.orderId = kOrder,
                       .lineId = negative,
                       .reason = QStringLiteral("Error"),
                       .scope = RemovalScope::all,
                       .units = 1}),
              kPassed);
    EXPECT_EQ(available(), 0);
}

} // namespace
