/*
 * Checks the rules around a payment as plain functions and small value types, with no screen or
 * database. They cover what is said after the drawer pulse, how a receipt is summed up, whether it
 * is printed, and what is asked about units not yet sent or courses held back. Two of the types
 * carry state between calls: DrawerHandled remembers receipts by id, and UnsentAnswers remembers
 * an answer together with the account it was given for. Their tests therefore depend on the order
 * of the calls.
 */
#include "presentation/sale/checkout_rules.h"

#include <gmock/gmock.h>

using namespace norvan;

namespace {

TEST(CheckoutRulesTest, TheDrawerSentenceFollowsTheResultKind) {
    // Shared opening of the sentences for a pulse that did not arrive; the reason is appended to
    // it.
    const QString unreached = QStringLiteral("Apertura registrada, pero el pulso no llegó a la impresora: ");
    struct Case {
        QString result;
        QString sentence;
        bool troubled;
    };
    // The result is a kind, with an optional detail after a colon. For "failed:  papel " the
    // prefix is cut and the spaces trimmed, leaving "papel". A result of no known kind, such as
    // "roto", is shown whole after the same opening, yet does not count as troubled.
    const Case cases[] = {
        {QStringLiteral("sent"),
         QStringLiteral("Pulso enviado al cajón. Comprueba que se ha abierto: el TPV no puede verlo."),
         false},
        {QStringLiteral("noDrawer"),
         QStringLiteral("Apertura registrada. No hay cajón configurado (Impresión > Impresoras)."), false},
        {QStringLiteral("uncertain: sin respuesta"),
         QStringLiteral("Pulso sin confirmar. El cajón puede haberse abierto: compruébalo antes de repetir."),
         true},
        {QStringLiteral("failed:  papel "), unreached + QStringLiteral("papel"), true},
        {QStringLiteral("roto"), unreached + QStringLiteral("roto"), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(drawerMessage(c.result), c.sentence) << c.result.toStdString();
        EXPECT_EQ(drawerTroubled(c.result), c.troubled) << c.result.toStdString();
    }
}

TEST(CheckoutRulesTest, TheReceiptSummaryShowsWhatWasChargedAndTitlesARefund) {
    Receipt receipt;
    receipt.number = QStringLiteral("T-12");
    receipt.label = QStringLiteral("Mesa 4");
    receipt.total = 2500;
    // The two amounts make up the total: 2000 paid and 500 written off are the 2500 of the
    // receipt, and each gets its own line.
    receipt.snapshot = Json{{"paid", 2000}, {"writeOff", 500}, {"legend", "CONTROL INTERNO"}};
    ReceiptSummary summary = receiptSummary(receipt);
    EXPECT_EQ(summary.title, QStringLiteral("Impago T-12")) << "a bill closed unpaid is titled as such";
    EXPECT_EQ(summary.lines,
              (QStringList{QStringLiteral("Mesa 4"), QStringLiteral("Importe: 25,00 €"),
                           QStringLiteral("Cobrado: 20,00 €"), QStringLiteral("Impago: 5,00 €"),
                           QStringLiteral("Guardado en este TPV · CONTROL INTERNO")}));

    // A write-off of zero is the same as none, so the title goes back to that of an ordinary
    // payment.
    receipt.snapshot = Json{{"writeOff", 0}};
    EXPECT_EQ(receiptSummary(receipt).title, QStringLiteral("Cobro T-12"));

    // A negative total makes it a refund. With an empty snapshot the charged amount falls back to
    // the total, -300, and the last line ends right after its separator because there is no legend
    // to add.
    receipt.total = -300;
    receipt.snapshot = Json::object();
    summary = receiptSummary(receipt);
    EXPECT_EQ(summary.title, QStringLiteral("Devolución T-12"));
    EXPECT_EQ(summary.lines,
              (QStringList{QStringLiteral("Mesa 4"), QStringLiteral("Importe: -3,00 €"),
                           QStringLiteral("Cobrado: -3,00 €"), QStringLiteral("Guardado en este TPV · ")}));

    // The house paid it all: the title and a line say what was given away.
    receipt.total = 0;
    // Nothing was paid and the total is zero, so the title can come only from the 3075 cents of
    // invitations.
    receipt.snapshot = Json{{"paid", 0}, {"invitations", 3075}};
    summary = receiptSummary(receipt);
    EXPECT_EQ(summary.title, QStringLiteral("Invitación T-12"));
    // Compares the first two lines and leaves the rest of the summary open.
    EXPECT_EQ(summary.lines.mid(0, 2),
              (QStringList{QStringLiteral("Mesa 4"), QStringLiteral("Invitación · 30,75 €")}));
}

TEST(CheckoutRulesTest, TheDialogsChoiceBeatsThePrintPolicy) {
    using Step = AfterReceiptStep;
    const QString policies[] = {QStringLiteral("siempre"), QStringLiteral("preguntar"),
                                QStringLiteral("nunca")};
    // The step expected for the policy at the same index when the dialog gave no answer: "siempre"
    // prints, "preguntar" opens the dialog and "nunca" leaves a notice.
    const Step absent[] = {Step::print, Step::dialog, Step::notice};
    for (int i = 0; i < 3; ++i) {
        // A given answer must lead to the same step under the three policies, so a yes prints even
        // with "nunca" and a no skips the print even with "siempre".
        EXPECT_EQ(afterReceiptStep(true, policies[i]), Step::print) << policies[i].toStdString();
        EXPECT_EQ(afterReceiptStep(false, policies[i]), Step::notice) << policies[i].toStdString();
        EXPECT_EQ(afterReceiptStep(std::nullopt, policies[i]), absent[i]) << policies[i].toStdString();
    }
}

TEST(CheckoutRulesTest, OnlyAReceiptWhoseDrawerWasNotHandledPulsesWithItsPrint) {
    // Four receipts are recorded by id. A sent pulse and an uncertain one both count as handled,
    // because the drawer may already be open and a second pulse must not follow. A failed one does
    // not count, so the print may still open the drawer. The direct call to handled() marks its
    // receipt whatever the result was.
    DrawerHandled handled;
    handled.afterCashDrawer(QStringLiteral("sent"), QStringLiteral("sent"));
    handled.afterCashDrawer(QStringLiteral("unsure"), QStringLiteral("uncertain: sin respuesta"));
    handled.afterCashDrawer(QStringLiteral("failed"), QStringLiteral("failed: papel"));
    handled.handled(QStringLiteral("broken-step"));
    for (const char* id : {"sent", "unsure", "broken-step"})
        EXPECT_FALSE(handled.pulseWithPrint(QString::fromLatin1(id), false, true)) << id;
    EXPECT_TRUE(handled.pulseWithPrint(QStringLiteral("failed"), false, true));
    // This id was not recorded at all, which leaves the decision to the two flags. The next two
    // checks change one flag at a time, and either change is enough to stop the pulse.
    EXPECT_TRUE(handled.pulseWithPrint(QStringLiteral("never-paid-cash"), false, true));
    EXPECT_FALSE(handled.pulseWithPrint(QStringLiteral("never-paid-cash"), true, true));
    EXPECT_FALSE(handled.pulseWithPrint(QStringLiteral("never-paid-cash"), false, false));
}

// Builds a line with the fields the unsent rules are tested on. The units still to send are the
// quantity less those sent, so (3, 0) leaves three and (1, 1) leaves none.
OrderLine unsentLine(const char* id, const char* destination, qint64 course, qint64 quantity,
                     qint64 sent = 0) {
    OrderLine line;
    line.id = QString::fromLatin1(id);
    line.destination = QString::fromLatin1(destination);
    line.course = course;
    line.quantity = quantity;
    line.sent = sent;
    return line;
}

// A line sent by a march of the account `on`.
OrderLine marched(OrderLine line, const char* on) {
    line.details["marchedOn"] = on;
    return line;
}

// The question counts what «Enviar» would send now and who gets it; held courses are said apart.
TEST(CheckoutRulesTest, TheUnsentQuestionCountsWhatASendTakesAndNamesHeldCoursesApart) {
    // Course 0 goes out at once, and so does the first course. In the second case 2 drinks and 1
    // starter make 3 units, while the main of course 2 is named as held. In the fourth, course 2
    // was marched on this same account "o", so its added unit can go now; course 3 was marched on
    // "other", so its new unit still waits. With nothing to send now, the title itself speaks of
    // the held units. Verb and pronoun follow the number of units and preparers.
    const struct {
        const char* name;
        QList<OrderLine> lines;
        QString title;
        QString subtitle;
    } cases[] = {
        {"three drinks for the bar alone",
         {unsentLine("c", "barra", 0, 3), unsentLine("s", "cocina", 1, 1, 1)},
         QStringLiteral("3 unidades sin enviar"),
         QStringLiteral("Barra aún no las ha recibido.")},
        {"drinks, a starter and a held main",
         {unsentLine("c", "barra", 0, 2), unsentLine("s", "cocina", 1, 1), unsentLine("m", "cocina", 2, 1)},
         QStringLiteral("3 unidades sin enviar"),
         QStringLiteral("Barra y Cocina aún no las han recibido. 1 en espera del pase 2.")},
        {"two held courses after a sent starter",
         {unsentLine("s", "cocina", 1, 1, 1), unsentLine("c", "barra", 0, 1),
          unsentLine("d", "postres", 3, 2), unsentLine("m", "cocina", 2, 1)},
         QStringLiteral("1 unidad sin enviar"),
         QStringLiteral("Barra aún no la ha recibido. 1 en espera del pase 2 y 2 del pase 3.")},
        {"a unit added to a course marched here",
         {unsentLine("s", "cocina", 1, 1, 1), marched(unsentLine("m", "cocina", 2, 1, 1), "o"),
          unsentLine("m2", "cocina", 2, 1), marched(unsentLine("d", "postres", 3, 1, 1), "other"),
          unsentLine("d2", "postres", 3, 1)},
         QStringLiteral("1 unidad sin enviar"),
         QStringLiteral("Cocina aún no la ha recibido. 1 en espera del pase 3.")},
        {"only a held course",
         {unsentLine("s", "cocina", 1, 1, 1), unsentLine("m", "cocina", 2, 1)},
         QStringLiteral("1 unidad en espera del pase 2"),
         QStringLiteral("Cocina no la prepara hasta marchar el pase.")},
        {"held courses for two preparers",
         {unsentLine("s", "cocina", 1, 1, 1), unsentLine("m", "plancha", 2, 1),
          unsentLine("d", "postres", 3, 1)},
         QStringLiteral("2 unidades en espera de los pases 2 y 3"),
         QStringLiteral("Plancha y Postres no las preparan hasta marchar los pases.")},
    };
    for (const auto& c : cases) {
        TabOrder account;
        // The id has to be "o": it is what the "marchedOn" of the lines is compared with.
        account.id = QStringLiteral("o");
        account.lines = c.lines;
        const UnsentQuestion question = unsentQuestion(account);
        EXPECT_EQ(question.title, c.title) << c.name;
        EXPECT_EQ(question.subtitle, c.subtitle) << c.name;
    }
}

// The held courses' own question at a closing payment: fire them, or, outside the owner's rule,
// close them as served.
TEST(CheckoutRulesTest, TheHeldQuestionOffersTheMarchAndServedOnlyOutsideTheRule) {
    TabOrder account;
    // Only courses 2 and 3 are held, so the title counts 1 + 2 = 3 units and leaves out the unsent
    // starter of course 1.
    account.lines = {unsentLine("s", "cocina", 1, 1), unsentLine("m", "cocina", 2, 1),
                     unsentLine("d", "cocina", 3, 2)};
    const HeldQuestion free = heldQuestion(account, false);
    EXPECT_EQ(free.title, QStringLiteral("3 unidades en espera de los pases 2 y 3"));
    EXPECT_EQ(free.subtitle,
              QStringLiteral("Este cobro cierra la cuenta. Cocina no las prepara hasta marchar los pases."));
    EXPECT_EQ(free.options, (QStringList{QStringLiteral("Marchar los pases 2 y 3 y cobrar"),
                                         QStringLiteral("Pases 2 y 3 ya servidos · cobrar")}));
    // Under the rule the "already served" option disappears and marching is the one way left to go
    // on.
    EXPECT_EQ(heldQuestion(account, true).options,
              QStringList{QStringLiteral("Marchar los pases 2 y 3 y cobrar")});
}

// An answer holds for the lines and units it was given for: a send, a removal or a new unit since
// leaves none, even when the count comes back to what it was.
TEST(CheckoutRulesTest, AnUnsentAnswerHoldsOnlyForTheUnitsItWasGivenFor) {
    TabOrder answered;
    answered.id = QStringLiteral("a1");
    answered.lines = {unsentLine("c", "barra", 0, 3), unsentLine("s", "cocina", 1, 1, 1)};
    // Returns an altered copy, so `answered` stays as it was when the answer was given and can be
    // compared again in each case.
    const auto changed = [&answered](const std::function<void(TabOrder&)>& change) {
        TabOrder account = answered;
        change(account);
        return account;
    };
    const struct {
        const char* name;
        TabOrder now;
        bool kept;
    } cases[] = {
        {"unchanged", answered, true},
        {"sent", changed([](TabOrder& a) { a.lines[0].sent = 3; }), false},
        {"a unit removed", changed([](TabOrder& a) { a.lines[0].quantity = 2; }), false},
        {"a unit added", changed([](TabOrder& a) { a.lines[0].quantity = 4; }), false},
        {"a new line", changed([](TabOrder& a) { a.lines.append(unsentLine("n", "cocina", 1, 1)); }), false},
        {"the line voided", changed([](TabOrder& a) { a.lines[0].voided = true; }), false},
    };
    for (const auto& c : cases) {
        // Starts with a fresh store per case, since the refresh below may drop the answer. The
        // stored value is false on purpose: it shows that a kept "no" differs from having no
        // answer, which is nullopt.
        UnsentAnswers answers;
        answers.keep(answered, false);
        EXPECT_EQ(answers.answerFor(c.now), c.kept ? std::optional<bool>(false) : std::nullopt) << c.name;
        // Seen by a reading of the data in between, the answer is gone for good.
        answers.refresh({c.now});
        // Asks again with the original account. Although its units match the answer exactly, the
        // answer must not come back once a refresh has seen the account differ.
        EXPECT_EQ(answers.answerFor(answered).has_value(), c.kept) << c.name;
    }

    UnsentAnswers answers;
    answers.keep(answered, true);
    // A reading in which the account no longer appears drops its answer too.
    answers.refresh({});
    EXPECT_EQ(answers.answerFor(answered), std::nullopt) << "the account closed";
}

// The account's own payment or split under the answer sent or moved some units: what is left of
// them keeps the answer, anything new does not.
TEST(CheckoutRulesTest, AnAnswerCarriedByItsOwnPaymentCoversWhatIsLeft) {
    TabOrder answered;
    answered.id = QStringLiteral("a1");
    answered.lines = {unsentLine("c", "barra", 0, 2), unsentLine("m", "cocina", 2, 1),
                      unsentLine("s", "cocina", 1, 1)};
    // The account after its own payment: the drinks and the starter have gone out, and only the
    // held main of course 2 is still unsent.
    TabOrder paid = answered;
    paid.lines[0].sent = 2;
    paid.lines[2].sent = 1;
    UnsentAnswers answers;
    // The order matters here: the answer is kept first, then carried over to the paid state.
    // Without carry(), the sent units would look like a change and the answer would be lost. After
    // it, a refresh with the old data and then one with the new must both leave the answer
    // standing.
    answers.keep(answered, true);
    answers.carry(paid);
    answers.refresh({answered}); // a notice redraws the screen before its data is read again
    answers.refresh({paid});
    EXPECT_EQ(answers.answerFor(paid), std::optional<bool>(true));

    // One more unit on the held main goes beyond what the answer covered. Carrying to that state
    // removes the answer altogether, so it no longer holds for the earlier `paid` state either.
    TabOrder grown = paid;
    grown.lines[1].quantity = 2;
    answers.carry(grown);
    EXPECT_EQ(answers.answerFor(grown), std::nullopt);
    EXPECT_EQ(answers.answerFor(paid), std::nullopt) << "dropped, not narrowed";
}

} // namespace
