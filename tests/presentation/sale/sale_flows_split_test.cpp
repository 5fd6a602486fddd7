/*
 * Divides accounts by seat, by units, into equal parts or by a free amount, charges the parts, and
 * checks which account is on screen, what is pending and when the question about unsent units
 * returns. A split by seat or units creates a second account, while equal parts and free amounts
 * are partial payments on the same one. Tests seed rows, reload, queue the dialog answers in the
 * order they will be asked for, and await divideAccount or checkout. Checkout also reaches the
 * split when its payment dialog is answered with a split request. An empty QVariant stands for a
 * dialog closed without an answer.
 */
#include "presentation/main/section_navigation.h"
#include "presentation/payment/payment_entry.h"
#include "presentation/sale/sale_flows_fixture.h"
#include "support/await_task.h"
#include "support/eventually.h"
#include "support/fake_printer.h"

using namespace norvan;

namespace {

// Extends the shared fixture with two ready-made accounts and a counter over the log of questions.
// Both builders return a copy of the current order taken after a reload, so a test that later
// writes to the database must reload and read state->current() again.
class SaleSplitTest : public test::SaleFlowsFixture {
protected:
    // Table M2: a Caña served (2,00 €) and a Flan of a held course (4,00 €), not sent.
    TabOrder heldDish() {
        // The account sits on a table, where a checkout asks about unsent units; at the bar it
        // would send them without asking.
        openAccount(QStringLiteral("a1"), QStringLiteral("M2"), QStringLiteral("M2"));
        // Its one unit is already sent, which leaves the Flan as the single unsent unit.
        test::seed(db(), test::LineSeed{.id = QStringLiteral("l1"),
                                        .orderId = QStringLiteral("a1"),
                                        .name = QStringLiteral("Caña"),
                                        .sent = 1});
        // With this line the account adds up to 200 + 400 = 600 cents, the sum the part payments
        // below are worked out from.
        test::seed(db(), test::LineSeed{.id = QStringLiteral("l2"),
                                        .orderId = QStringLiteral("a1"),
                                        .name = QStringLiteral("Flan"),
                                        .unitCents = 400,
                                        .destination = QStringLiteral("cocina"),
                                        .course = 2});
        // Seeded rows are written straight to the database, so the state has to be reloaded before
        // the sale is opened and read back.
        reload();
        state->openSale(QStringLiteral("a1"));
        return *state->current();
    }
    qint64 unsentAsked() const {
        // The match is on the exact title for one unit: a question about two units is not counted,
        // which a test below relies on.
        return std::count_if(prompts.asked().cbegin(), prompts.asked().cend(), [](const auto& question) {
            return question.title == QStringLiteral("1 unidad sin enviar");
        });
    }
    // Lines of seats 2, 1 and 2 on the account on screen.
    TabOrder seated() {
        account(200);
        test::seed(db(), test::LineSeed{.id = QStringLiteral("l2"), .orderId = QStringLiteral("a1")});
        test::seed(db(), test::LineSeed{.id = QStringLiteral("l3"), .orderId = QStringLiteral("a1")});
        // Seats are set on the rows after seeding; l1 and l3 share seat 2, so splitting that seat
        // off moves two of the three lines.
        sql::exec(db(), "UPDATE lines SET seat = 2 WHERE id IN ('l1', 'l3')");
        sql::exec(db(), "UPDATE lines SET seat = 1 WHERE id = 'l2'");
        reload();
        return *state->current();
    }
};

TEST_F(SaleSplitTest, ASeatSplitOffBecomesCurrentAndIsChargedNext) {
    const TabOrder order = seated();
    // "Por comensal" is on offer because the lines have seats; it stands second, before the equal
    // parts.
    prompts.script(QVariant(1)); // "Por comensal"
    prompts.script(QVariant(0)); // seat 2
    // Closing the payment does not undo the split: the new account is still the current one
    // afterwards.
    prompts.script(QVariant());  // the payment dialog, closed
    test::awaitTask(flows().divideAccount(order));
    ASSERT_EQ(askedKinds(),
              (QStringList{QStringLiteral("choose"), QStringLiteral("choose"), QStringLiteral("payment")}));
    // Seat 2 is listed first, and once although two lines have it, so index 0 above means seat 2
    // and not seat 1.
    EXPECT_EQ(prompts.asked().at(1).buttons,
              (QStringList{QStringLiteral("Comensal 2"), QStringLiteral("Comensal 1")}));
    ASSERT_TRUE(state->current());
    EXPECT_NE(state->current()->id, QStringLiteral("a1"));
    // These are l1 and l3; l2 of seat 1 stays on a1.
    EXPECT_EQ(state->current()->lines.size(), 2);
}

TEST_F(SaleSplitTest, UnitsSplitOffBecomeCurrentAndAreChargedNext) {
    const TabOrder order = seated();
    prompts.script(QVariant(0)); // "Por artículos o unidades"
    // The answer maps line ids to the units to move; l2 has a single unit, so the whole line goes.
    prompts.script(QVariant::fromValue(UnitsByLine{{QStringLiteral("l2"), 1}}));
    prompts.script(QVariant());
    test::awaitTask(flows().divideAccount(order));
    ASSERT_EQ(askedKinds(), (QStringList{QStringLiteral("choose"), QStringLiteral("splitUnits"),
                                         QStringLiteral("payment")}));
    EXPECT_EQ(prompts.asked().at(1).title, QStringLiteral("Separar unidades a otra cuenta"));
    ASSERT_TRUE(state->current());
    EXPECT_NE(state->current()->id, QStringLiteral("a1"));
    ASSERT_EQ(state->current()->lines.size(), 1);
    // Nothing was charged, so both the original account and the one split off are still open.
    EXPECT_EQ(test::countOf(db(), "SELECT COUNT(*) FROM orders WHERE status = 'open'"), 2);
}

// Charging the units split off leaves the screen on the rest of the table, whatever the terminal
// does after other charges.
TEST_F(SaleSplitTest, AfterChargingTheUnitsSplitOffTheRestOfTheTableStaysOnScreen) {
    // This setting moves the terminal elsewhere after an ordinary charge; the charge of a split
    // part must not follow it.
    option(option::irTrasCobrar, "barra");
    const TabOrder order = seated();
    prompts.script(QVariant(0)); // "Por artículos o unidades"
    prompts.script(QVariant::fromValue(UnitsByLine{{QStringLiteral("l2"), 1}}));
    // The first four amounts are cents in cash, by card, handed over and by Bizum; the sixth value
    // is the part's label and the last says whether to print. Here 200 by card pays the unit split
    // off.
    prompts.script(QVariant::fromValue(PaymentInput(0, 200, 0, 0, false, QString(), false)));
    test::awaitTask(flows().divideAccount(order));
    EXPECT_EQ(test::countOf(db(), "SELECT COUNT(*) FROM orders WHERE status = 'paid'"), 1);
    ASSERT_TRUE(state->current());
    EXPECT_EQ(state->current()->id, QStringLiteral("a1"));
    // Three lines of 200 make 600, less the 200 split off and paid on the other account.
    EXPECT_EQ(state->current()->pending(), 400);
    EXPECT_EQ(state->navigation().sectionIndex(), 1);

    // Charging the rest itself follows the terminal's choice.
    prompts.script(QVariant::fromValue(PaymentInput(0, 400, 0, 0, false, QString(), false)));
    test::awaitTask(flows().checkout(*state->current()));
    EXPECT_FALSE(state->current());
}

TEST_F(SaleSplitTest, EqualPartsProposeTheFirstPart) {
    const TabOrder order = account(900);
    prompts.script(QVariant(1)); // "Partes iguales": no line has a seat, so no "Por comensal"
    // The list starts at two parts, so index 1 means three; 900 / 3 gives parts of 3,00 €.
    prompts.script(QVariant(1)); // 3 partes
    prompts.script(QVariant());
    test::awaitTask(flows().divideAccount(order));
    EXPECT_EQ(prompts.asked().first().buttons,
              (QStringList{QStringLiteral("Por artículos o unidades · documento separado"),
                           QStringLiteral("Partes iguales · documento único al cierre"),
                           QStringLiteral("Importe libre · cobro parcial")}));
    ASSERT_EQ(askedKinds(),
              (QStringList{QStringLiteral("choose"), QStringLiteral("choose"), QStringLiteral("payment")}));
    EXPECT_EQ(prompts.asked().at(1).buttons.at(1), QStringLiteral("3 partes"));
    EXPECT_EQ(prompts.asked().last().title, QStringLiteral("Parte 1/3"));
    // Equal parts do not create an account, so a1 stays current, and with the dialog closed
    // nothing has been paid.
    EXPECT_EQ(state->current()->id, QStringLiteral("a1"));
}

// A free part is typed in the payment sheet, in any method: 5,00 € in cash for a 10 € note gives
// 5,00 € back; by card and by Bizum the part alone is taken; the rest stays pending.
TEST_F(SaleSplitTest, AFreePartIsTypedAndChargedInAnyMethod) {
    option(option::pedirEntregado, true);
    option(option::entregadoIgualTotal, true);
    // The line is already sent, so no unsent units come into the steps below.
    account(1670, QStringLiteral("{}"), 1);
    struct Step {
        const char* name;
        PaymentMode method;
        // Whole euros, as on the quick button: 10 becomes 1000 cents handed over. 0 means no note
        // is pressed.
        int note;
        PaymentInput paid;
        // What is left after this step and the ones before it, in cents.
        qint64 pending;
    };
    // The steps build on one another on the same account: 1670 - 500 = 1170, then 670, then 170.
    // Changing their order means reworking these figures.
    const std::vector<Step> steps{
        {"cash", PaymentMode::cash, 10, PaymentInput(500, 0, 1000, 0, false, QString(), false), 1170},
        {"card", PaymentMode::card, 0, PaymentInput(0, 500, 0, 0, false, QString(), false), 670},
        {"Bizum", PaymentMode::bizum, 0, PaymentInput(0, 0, 0, 500, false, QString(), false), 170},
    };
    for (const Step& step : steps) {
        prompts.script(QVariant(2)); // "Importe libre · cobro parcial"
        // Not awaited, because the flow has to stay at its payment prompt while the sheet is
        // worked by hand.
        auto divided = flows().divideAccount(*state->current());
        ASSERT_EVENTUALLY(prompts.waiting());
        std::optional<PaymentInput> answer;
        // The sheet is built from the request the flow just made, so the payment handed back is
        // computed by the real entry logic and then compared with the expected one.
        PaymentEntry sheet(prompts.payments().last(),
                           [&answer](const std::optional<PaymentInput>& given) { answer = given; });
        sheet.chooseMethod(step.method);
        // Typing 5 after choosing the method sets the part to 500 cents; the note comes next, so
        // that it counts as tender for that part and not for the whole account.
        sheet.key(QStringLiteral("5"));
        if (step.note > 0)
            sheet.quickTender(step.note);
        sheet.confirmPayment(false);
        // The sheet calls back within confirmPayment; a refused confirmation would leave the
        // optional empty and stop the test here.
        ASSERT_TRUE(answer) << step.name;
        EXPECT_EQ(*answer, step.paid) << step.name;
        prompts.answer(QVariant::fromValue(*answer));
        test::awaitTask(std::move(divided));
        ASSERT_TRUE(state->current()) << step.name;
        EXPECT_EQ(state->current()->pending(), step.pending) << step.name;
        EXPECT_EQ(orderStatus(), QStringLiteral("open")) << step.name;
        // In cash 1000 - 500 = 500 is kept as change. The card step that follows must clear it, or
        // the screen would still show the change of the earlier part.
        EXPECT_EQ(state->sale().tactil().lastSaleChange,
                  step.method == PaymentMode::cash ? std::optional<qint64>(500) : std::nullopt)
            << step.name;
    }
    // The inner query orders by rowid so that the methods are joined in the order they were taken;
    // three words also prove one payment for each part.
    EXPECT_EQ(*sql::text(db(), "SELECT group_concat(method, ' ') FROM (SELECT method FROM payments "
                               "WHERE orderId = 'a1' ORDER BY rowid)"),
              QStringLiteral("cash card bizum"));
}

// The question about the unsent dish is the account's, not each part's: answered once, the parts
// paid one by one keep the answer; a unit added since asks again.
TEST_F(SaleSplitTest, APartPaidLaterKeepsTheAnswerAboutTheUnsentDish) {
    test::FakePrinter kitchen(test::FakePrinter::Mode::ready);
    // The kitchen has a working printer, so an unwanted send would not be held back for lack of
    // one.
    printerFor(QStringLiteral("cocina"), kitchen.port(), false);
    // An equal part is paid as proposed, under its label.
    const auto pay = [this](const char* part) {
        prompts.script(
            QVariant::fromValue(PaymentInput(0, 300, 0, 0, false, QString::fromLatin1(part), false)));
    };
    // Read from the database and not from the loaded state, so the check does not depend on a
    // reload.
    const auto flanSent = [this] { return *sql::integer(db(), "SELECT sent FROM lines WHERE id = 'l2'"); };

    // Served already, in two equal parts.
    prompts.script(QVariant(1)); // "Cobrar sin enviar · ya servido"
    // Answers the payment dialog with a wish to split, which leads checkout into the same choices
    // as divideAccount.
    prompts.script(QVariant::fromValue(PaymentInput::splitRequest()));
    prompts.script(QVariant(1)); // "Partes iguales"
    prompts.script(QVariant(0)); // 2 partes
    pay("Parte 1/2");
    // The account is created here, after its answers were queued; the queue is consumed in order
    // and does not care which account asks.
    test::awaitTask(flows().checkout(heldDish()));
    ASSERT_EQ(orderStatus(), QStringLiteral("open"));
    // Just the payment is queued. If the unsent question came up again, it would take this answer
    // and the count below would be 2.
    pay("Parte 2/2");
    // The second 300 completes the 600 of the account, which closes with the Flan still unsent, as
    // answered.
    test::awaitTask(flows().checkout(*state->current()));
    EXPECT_EQ(orderStatus(), QStringLiteral("paid"));
    EXPECT_EQ(unsentAsked(), 1);
    EXPECT_EQ(flanSent(), 0) << "served: nothing went to the kitchen";
}

TEST_F(SaleSplitTest, TheRestOfATableAfterAPartSplitOffKeepsTheAnswerUntilAUnitIsAdded) {
    test::FakePrinter kitchen(test::FakePrinter::Mode::ready);
    printerFor(QStringLiteral("cocina"), kitchen.port(), false);
    prompts.script(QVariant(0)); // "Enviar y cobrar"
    prompts.script(QVariant::fromValue(PaymentInput::splitRequest()));
    prompts.script(QVariant(0)); // "Por artículos o unidades"
    // The Caña already served is split off, so the unsent Flan stays behind on a1 together with
    // the answer given for it.
    prompts.script(QVariant::fromValue(UnitsByLine{{QStringLiteral("l1"), 1}}));
    // Pays the Caña's 200; the rest of the table still owes the Flan's 400.
    prompts.script(QVariant::fromValue(PaymentInput(0, 200, 0, 0, false, QString(), false)));
    test::awaitTask(flows().checkout(heldDish()));
    ASSERT_TRUE(state->current());
    ASSERT_EQ(state->current()->id, QStringLiteral("a1")) << "the rest of the table";
    EXPECT_EQ(unsentAsked(), 1);

    // A unit ordered since the answer: asked again, as two units now; turned down here.
    test::seed(db(), test::LineSeed{.id = QStringLiteral("l3"),
                                    .orderId = QStringLiteral("a1"),
                                    .destination = QStringLiteral("cocina"),
                                    .course = 2});
    reload();
    // The question is closed, so checkout stops before the payment and nothing else needs to be
    // queued.
    prompts.script(QVariant());
    test::awaitTask(flows().checkout(*state->current()));
    EXPECT_EQ(prompts.asked().last().title, QStringLiteral("2 unidades sin enviar"));

    // The unit added went with the answer: removing it again asks once more.
    sql::exec(db(), "UPDATE lines SET voided = 1 WHERE id = 'l3'");
    reload();
    const qint64 asked = prompts.asked().size();
    prompts.script(QVariant(0)); // "Enviar y cobrar"
    // With l3 voided the account owes just the Flan's 400, so this payment closes it.
    prompts.script(QVariant::fromValue(PaymentInput(0, 400, 0, 0, false, QString(), false)));
    test::awaitTask(flows().checkout(*state->current()));
    // Two more prompts: the unsent question once again, and the payment.
    EXPECT_EQ(prompts.asked().size(), asked + 2);
    // The first question and this one; the one about two units in between has another title and is
    // not counted.
    EXPECT_EQ(unsentAsked(), 2);
    EXPECT_EQ(orderStatus(), QStringLiteral("paid"));
    EXPECT_TRUE(kitchen.received().contains("Flan")) << "sent, as answered";
}

} // namespace

// A part split off and paid at once closes an account of its own: its held dish is neither fired
// nor closed as served until the waiter chooses for it apart, after «Enviar y cobrar» answered for
// the rest. Turned down, nothing is charged or sent.
TEST_F(SaleSplitTest, APartPaidAtOnceFiresNoHeldCourseWithoutTheWaitersChoice) {
    // Separate printers keep the drinks off the kitchen's paper, so the checks on tickets below
    // concern kitchen dishes alone.
    test::FakePrinter kitchen(test::FakePrinter::Mode::ready);
    test::FakePrinter bar(test::FakePrinter::Mode::ready);
    printerFor(QStringLiteral("cocina"), kitchen.port(), false);
    printerFor(QStringLiteral("barra"), bar.port(), false);
    struct Case {
        const char* name;
        QVariant held; // the answer to the held course's question
        bool paid;
        bool fired;
    };
    // Index 0 marches the held course and charges, 1 charges it as already served, and an empty
    // answer stops the charge. The two flags follow from that: a part can be paid without firing,
    // but nothing is fired unpaid.
    const QList<Case> cases{{"fired", QVariant(0), true, true},
                            {"served", QVariant(1), true, false},
                            {"turned down", QVariant(), false, false}};
    const auto paid = [this] {
        return test::countOf(db(), "SELECT COUNT(*) FROM orders WHERE status = 'paid'");
    };
    // Found by name and not by id or account, so the dish is counted wherever the split puts it.
    // The sum runs over the accounts of earlier cases too, hence the comparison with a value taken
    // before.
    const auto bocadillosUnsent = [this] {
        return test::countOf(db(), "SELECT SUM(quantity - sent) FROM lines WHERE name = 'Bocadillo de lomo' "
                                   "AND voided = 0");
    };
    int table = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one database and one log, so each needs an account id of its own; line
        // ids are built from it below.
        const QString orderId = QStringLiteral("m") + QString::number(++table);
        openAccount(orderId, QStringLiteral("M5"), QStringLiteral("M") + QString::number(table));
        const auto line = [&](const char* id, const char* name, qint64 quantity, qint64 cents, qint64 course,
                              const char* destination) {
            test::seed(db(), test::LineSeed{.id = orderId + QString::fromLatin1(id),
                                            .orderId = orderId,
                                            .name = QString::fromLatin1(name),
                                            .quantity = quantity,
                                            .unitCents = cents,
                                            .destination = QString::fromLatin1(destination),
                                            .course = course});
        };
        // One Patatas, one Bocadillo and one of the two Canas are split off: 650 + 500 + 200 =
        // 1350, the payment queued below. The other Cana stays on the table.
        line("patatas", "Patatas bravas", 1, 650, 1, "cocina");
        line("bocadillo", "Bocadillo de lomo", 1, 500, 2, "cocina");
        line("canas", "Cana", 2, 200, 0, "barra");
        reload();
        state->openSale(orderId);
        // The log, the paper and the paid accounts carry over from case to case, so these marks
        // let the checks see what this case added.
        const qsizetype asked = prompts.asked().size();
        const qsizetype cooked = kitchen.received().size();
        const qint64 paidBefore = paid();
        const qint64 unsentBefore = bocadillosUnsent();
        prompts.script(QVariant(0)); // «Enviar y cobrar»
        prompts.script(QVariant::fromValue(PaymentInput::splitRequest()));
        prompts.script(QVariant(0)); // «Por artículos o unidades»
        prompts.script(QVariant::fromValue(UnitsByLine{{orderId + QStringLiteral("patatas"), 1},
                                                       {orderId + QStringLiteral("bocadillo"), 1},
                                                       {orderId + QStringLiteral("canas"), 1}}));
        prompts.script(QVariant::fromValue(PaymentInput(0, 1350, 0, 0, false, QString(), false)));
        // Queued last, because the held course is asked about once the payment dialog for the part
        // has been answered.
        prompts.script(c.held);
        test::awaitTask(flows().checkout(*state->current()));

        // In order: unsent units, payment answered with a split request, way of splitting, units,
        // payment of the part, held course.
        EXPECT_EQ(
            askedKinds().mid(asked),
            (QStringList{QStringLiteral("choose"), QStringLiteral("payment"), QStringLiteral("choose"),
                         QStringLiteral("splitUnits"), QStringLiteral("payment"), QStringLiteral("choose")}));
        // The first question names both preparers for what can go now, and mentions the Bocadillo
        // apart as waiting for course 2.
        EXPECT_EQ(prompts.asked().at(asked).text,
                  QStringLiteral("Cocina y Barra aún no las han recibido. 1 en espera del pase 2."));
        const auto& held = prompts.asked().last();
        EXPECT_EQ(held.title, QStringLiteral("1 unidad en espera del pase 2"));
        EXPECT_THAT(held.buttons,
                    testing::ElementsAre("Marchar el pase 2 y cobrar", "Pase 2 ya servido · cobrar"));
        EXPECT_EQ(paid(), paidBefore + (c.paid ? 1 : 0));
        const QByteArray ticket = kitchen.received().mid(cooked);
        // Even the Patatas, which are not held, print only if the part is paid: the send agreed to
        // earlier waits for the charge.
        EXPECT_EQ(ticket.contains("Patatas"), c.paid);
        EXPECT_EQ(ticket.contains("Bocadillo"), c.fired) << ticket.toStdString();
        // Only marching lowers the count by one. Charged as served, the dish keeps its unsent unit
        // on a paid account.
        EXPECT_EQ(bocadillosUnsent(), unsentBefore - (c.fired ? 1 : 0));
    }
}
