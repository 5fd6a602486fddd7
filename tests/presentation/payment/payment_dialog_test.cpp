/*
 * Checks how a payment is typed, shown and answered, first on the PaymentEntry model without
 * widgets and then on the PaymentDialog that displays it. Model tests build their inputs with
 * account() or paymentDialogInputs(), send keys and choices, and read the answers gathered by
 * Entry. Dialog tests put the sheet on a Navigator, tap buttons by id and read the future that the
 * sheet completes. Amounts are whole cents in the code and Spanish text on screen: 1240 is 12,40
 * €. The rule behind many cases is that a payment answers once, and a refused one stays open with
 * its message. The last tests measure the laid-out widgets at two window sizes.
 */
#include "domain/money.h"
#include "presentation/input/terminal_text_commit.h"
#include "presentation/payment/payment_dialog.h"
#include "presentation/payment/payment_entry.h"
#include "presentation/prompts/sheet_prompts.h"
#include "presentation/shell/navigator.h"
#include "support/await_task.h"
#include "support/eventually.h"
#include "support/window_probe.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gmock/gmock.h>

using namespace norvan;

namespace norvan {
// Lives in the namespace of PaymentInput because GoogleTest finds PrintTo by argument-dependent
// lookup; elsewhere a failed comparison would print raw bytes instead of amounts.
void PrintTo(const PaymentInput& p, std::ostream* os) {
    *os << "{cash " << p.cash() << ", card " << p.card() << ", tendered " << p.tendered() << ", bizum "
        << p.bizum() << (p.split() ? ", split" : "") << ", label \"" << p.label().toStdString() << '"'
        << (p.printReceipt() ? ", print" : "") << '}';
}
} // namespace norvan

namespace {

// The model's and the dialog's tests compare with these same strings, so what the labels show is
// held to the wording the model gives.
const QString kRefused = QStringLiteral("Revisa los importes y el efectivo entregado.");
const QString kPartialHelp = QStringLiteral(
    "Cobro parcial: el ticket final se imprime al completar la cuenta. Aceptar guarda este cobro.");
const QString kFullHelp =
    QStringLiteral("Aceptar guarda sin imprimir. El ticket queda disponible en Tickets.");

// Amounts are in cents. No suggested amount is set, so the whole of remaining is proposed.
// askTendered adds the field for the cash handed over, and tenderedStartsAtTotal fills it with the
// total instead of leaving it blank.
PaymentDialogInputs account(qint64 remaining, bool askTendered = false, bool tenderedStartsAtTotal = false) {
    PaymentDialogInputs in;
    in.remaining = remaining;
    in.methods = {kPayCash, kPayCard, kPayBizum};
    in.defaultMethod = kPayCash;
    in.askTendered = askTendered;
    in.tenderedStartsAtTotal = tenderedStartsAtTotal;
    return in;
}

// The model with every answer it gave.
struct Entry {
    // Declared before the model, whose callback appends here, so it is built first and destroyed
    // last. An empty optional among the answers is a cancelled payment. The callback captures
    // this, so an Entry has to stay where it was built.
    std::vector<std::optional<PaymentInput>> answers;
    PaymentEntry model;

    explicit Entry(PaymentDialogInputs in)
        : model(std::move(in),
                [this](const std::optional<PaymentInput>& answer) { answers.push_back(answer); }) {}
    // The comma goes through key() like a digit, so "10,00" is five presses, and the first of them
    // may replace a preset amount.
    void keys(const QString& typed) {
        for (const QChar c : typed)
            model.key(QString(c));
    }
};

} // namespace

TEST(PaymentEntry, TenderedCashAndItsChangeOnAnAccountOf1240) {
    Entry e(account(1240, true, true));
    EXPECT_EQ(e.model.mode(), PaymentMode::cash);
    EXPECT_EQ(e.model.fields(), QList<PaymentField>{PaymentField::tendered})
        << "the cash amount is not a field";
    EXPECT_TRUE(e.model.showsQuickTender());
    EXPECT_EQ(e.model.fieldLabel(PaymentField::tendered),
              QStringLiteral("Efectivo entregado por el cliente (€)"));

    // The steps share one model: each action starts from the state the previous one left, so their
    // order is part of the test.
    struct Step {
        const char* name;
        std::function<void(PaymentEntry&)> action;
        QString tendered;
        QString changeLine;
        QString summary;
    };
    // The change is the tendered cash less 12,40: 2000 - 1240 gives 7,60, a 5 gives 500 - 1240 and
    // so 7,40 short, and 50 gives 37,60. What is left on the account stays at 0,00 throughout,
    // because the cash collected is still the whole 12,40.
    const std::vector<Step> steps{
        {"opens at the total", [](PaymentEntry&) {}, QStringLiteral("12,40"),
         QStringLiteral("Cambio: 0,00 €"), QStringLiteral("Cambio: 0,00 € · Tras el cobro: 0,00 €")},
        {"20 €", [](PaymentEntry& m) { m.quickTender(20); }, QStringLiteral("20,00"),
         QStringLiteral("Cambio: 7,60 €"), QStringLiteral("Cambio: 7,60 € · Tras el cobro: 0,00 €")},
        {"the next digit replaces it", [](PaymentEntry& m) { m.key(QStringLiteral("5")); },
         QStringLiteral("5"), QStringLiteral("Faltan 7,40 €"),
         QStringLiteral("Faltan 7,40 € · Tras el cobro: 0,00 €")},
        {"and the one after extends it", [](PaymentEntry& m) { m.key(QStringLiteral("0")); },
         QStringLiteral("50"), QStringLiteral("Cambio: 37,60 €"),
         QStringLiteral("Cambio: 37,60 € · Tras el cobro: 0,00 €")},
        {"a trailing comma is no amount yet: no change is shown",
         [](PaymentEntry& m) { m.key(QStringLiteral(",")); }, QStringLiteral("50,"), QString(),
         QStringLiteral("Tras el cobro: 0,00 €")},
        {"a second comma is not typed", [](PaymentEntry& m) { m.key(QStringLiteral(",")); },
         QStringLiteral("50,"), QString(), QStringLiteral("Tras el cobro: 0,00 €")},
        {"backspace", [](PaymentEntry& m) { m.key(QStringLiteral("⌫")); }, QStringLiteral("50"),
         QStringLiteral("Cambio: 37,60 €"), QStringLiteral("Cambio: 37,60 € · Tras el cobro: 0,00 €")},
    };
    for (const Step& step : steps) {
        step.action(e.model);
        EXPECT_EQ(e.model.text(PaymentField::tendered), step.tendered) << step.name;
        EXPECT_EQ(e.model.changeLine(), step.changeLine) << step.name;
        EXPECT_EQ(e.model.summaryLine(), step.summary) << step.name;
        EXPECT_EQ(e.model.activeFieldLine(), QStringLiteral("Escribiendo en: Entregado")) << step.name;
        EXPECT_EQ(e.model.text(PaymentField::cash), QStringLiteral("12,40")) << step.name;
    }

    e.model.confirmPayment(true);
    ASSERT_EQ(e.answers.size(), 1u);
    // The arguments are cash, card, tendered, bizum, split, label and print, in that order. The
    // cash is the 12,40 charged, and the 50 € handed over travels apart from it.
    EXPECT_EQ(e.answers[0], PaymentInput(1240, 0, 5000, 0, false, QString(), true));
}

TEST(PaymentEntry, TenderedBelowTheCashShowsNegativeChangeAndIsRefused) {
    Entry e(account(1240, true, true));
    // The 1 replaces the preset 12,40 and the 0 extends it, so 10,00 is handed over and the change
    // is 1000 - 1240 = -240.
    e.keys(QStringLiteral("10"));
    EXPECT_EQ(e.model.change(), std::optional<qint64>(-240));
    // A refusal gives no answer and leaves the entry open, so the amount can be corrected and
    // confirmed again.
    e.model.confirmPayment(false);
    EXPECT_TRUE(e.answers.empty());
    EXPECT_FALSE(e.model.closed());
    EXPECT_EQ(e.model.error(), kRefused);

    e.model.chooseMixed();
    EXPECT_EQ(e.model.error(), kRefused) << "Mixto changes no amount";
    e.model.tapField(PaymentField::tendered);
    EXPECT_EQ(e.model.error(), kRefused) << "nor does a tap on a field";
    // Choosing cash again, though it is already the method, sets the amounts anew: the tendered 10
    // goes back to 12,40 and the refusal goes with it.
    e.model.chooseMethod(PaymentMode::cash);
    EXPECT_TRUE(e.model.error().isEmpty()) << "a method does";
    EXPECT_EQ(e.model.text(PaymentField::tendered), QStringLiteral("12,40"));
}

// A refusal goes at the next change of an amount, however it is made.
TEST(PaymentEntry, TheRefusalGoesWhenAnAmountChanges) {
    const std::vector<std::pair<const char*, std::function<void(PaymentEntry&)>>> changes{
        {"a key", [](PaymentEntry& m) { m.key(QStringLiteral("5")); }},
        {"typed", [](PaymentEntry& m) { m.typed(PaymentField::tendered, QStringLiteral("20,00")); }},
        {"quick tender", [](PaymentEntry& m) { m.quickTender(20); }},
    };
    for (const auto& [name, change] : changes) {
        // Each route gets a new entry with its own refusal; on a shared one the first change would
        // have cleared the message the others need. The 10 typed is below the 12,40 due, which is
        // what is refused.
        Entry e(account(1240, true, true));
        e.keys(QStringLiteral("10"));
        e.model.confirmPayment(false);
        ASSERT_EQ(e.model.error(), kRefused) << name;
        change(e.model);
        EXPECT_TRUE(e.model.error().isEmpty()) << name;
    }
}

// Lines about an amount say nothing of one that cannot be read, as "Aceptar" would refuse it.
TEST(PaymentEntry, AnAmountThatCannotBeReadFiguresInNoLine) {
    Entry e(account(1510, true, true));
    e.model.chooseMixed();
    // The tendered cash has not been edited, so it follows the cash to 5,10. That is why the
    // change can read 0,00 below while the card amount is still unreadable.
    e.model.typed(PaymentField::cash, QStringLiteral("5,10"));
    // An amount with five decimals is not read, so there is no collected sum: the lines that
    // depend on it are left out instead of counting the card as zero.
    e.model.typed(PaymentField::card, QStringLiteral("6,10510"));
    EXPECT_EQ(e.model.collected(), std::nullopt);
    EXPECT_EQ(e.model.helpLine(), QString());
    EXPECT_EQ(e.model.summaryLine(), QStringLiteral("Cambio: 0,00 €")) << "the change needs no card amount";
    EXPECT_FALSE(e.model.acceptPrintEnabled());
    e.model.confirmPayment(false);
    EXPECT_EQ(e.model.error(), kRefused);

    // The card can be read now, so the rest is known: 1510 - 510 - 610 = 390. The tendered 5,1,
    // cannot, so this time it is the change that is missing from the summary.
    e.model.typed(PaymentField::card, QStringLiteral("6,10"));
    e.model.typed(PaymentField::tendered, QStringLiteral("5,1,"));
    EXPECT_EQ(e.model.changeLine(), QString());
    EXPECT_EQ(e.model.summaryLine(), QStringLiteral("Tras el cobro: 3,90 €"));
    EXPECT_EQ(e.model.helpLine(), QString()) << "nor the help on a cash handed over that cannot be read";

    // With all three amounts readable both parts return: 1000 - 510 = 490 of change, and 3,90
    // still pending.
    e.model.typed(PaymentField::tendered, QStringLiteral("10,00"));
    EXPECT_EQ(e.model.changeLine(), QStringLiteral("Cambio: 4,90 €"));
    EXPECT_EQ(e.model.summaryLine(), QStringLiteral("Cambio: 4,90 € · Tras el cobro: 3,90 €"));
    EXPECT_EQ(e.model.helpLine(), kPartialHelp);
}

TEST(PaymentEntry, BlankTenderedCountsAsExact) {
    // The tendered field is asked for but starts blank, and its label says what blank means.
    Entry e(account(1240, true, false));
    EXPECT_EQ(e.model.text(PaymentField::tendered), QString());
    EXPECT_EQ(e.model.fieldLabel(PaymentField::tendered),
              QStringLiteral("Efectivo entregado (€) · vacío = exacto"));
    EXPECT_EQ(e.model.changeLine(), QStringLiteral("Cambio: 0,00 €"));
    e.model.confirmPayment(false);
    ASSERT_EQ(e.answers.size(), 1u);
    // The blank is turned into the exact cash, so the answer carries 1240 as tendered and not 0.
    EXPECT_EQ(e.answers[0], PaymentInput(1240, 0, 1240, 0, false, QString(), false));
}

TEST(PaymentEntry, PartialCashWithoutTendered) {
    Entry e(account(1240));
    EXPECT_EQ(e.model.fields(), QList<PaymentField>{PaymentField::cash});
    EXPECT_FALSE(e.model.showsQuickTender());
    EXPECT_FALSE(e.model.showsChange());
    EXPECT_EQ(e.model.helpLine(), kFullHelp);
    EXPECT_TRUE(e.model.acceptPrintEnabled());

    // C leaves a 0 in the field, not an empty text, and the next digit extends that 0 instead of
    // replacing it: the text is 05, read as 500 cents, which leaves 1240 - 500 = 740.
    e.model.key(QStringLiteral("C"));
    EXPECT_EQ(e.model.text(PaymentField::cash), QStringLiteral("0"));
    e.model.key(QStringLiteral("5"));
    EXPECT_EQ(e.model.text(PaymentField::cash), QStringLiteral("05"));
    EXPECT_EQ(e.model.cashValue(), std::optional<qint64>(500));
    EXPECT_EQ(e.model.helpLine(), kPartialHelp);
    EXPECT_EQ(e.model.summaryLine(), QStringLiteral("Efectivo exacto, sin cambio · Tras el cobro: 7,40 €"));
    EXPECT_FALSE(e.model.acceptPrintEnabled());

    // A partial payment with printing is ignored: no answer, no message and the entry still open,
    // so the plain acceptance after it works.
    e.model.confirmPayment(true);
    EXPECT_TRUE(e.answers.empty()) << "print needs the whole amount";
    EXPECT_TRUE(e.model.error().isEmpty()) << "and says nothing";
    e.model.confirmPayment(false);
    ASSERT_EQ(e.answers.size(), 1u);
    // The customer's cash was never asked for, so the tendered amount in the answer equals the
    // 5,00 collected.
    EXPECT_EQ(e.answers[0], PaymentInput(500, 0, 500, 0, false, QString(), false));
}

TEST(PaymentEntry, EntriesThatConfirmRefuses) {
    struct Case {
        const char* name;
        // Takes the place of the whole pending amount as the preset; without it the preset is
        // 12,40.
        std::optional<qint64> suggested;
        QString typed;                   // into the cash field, replacing its preset; empty: the preset stays
        std::optional<qint64> collected; // none: not an amount
    };
    const std::vector<Case> cases{
        {"total of 0", std::nullopt, QStringLiteral("0"), 0},
        {"above what is pending", std::nullopt, QStringLiteral("12,41"), 1241},
        {"trailing comma", std::nullopt, QStringLiteral("5,"), std::nullopt},
        {"lone comma", std::nullopt, QStringLiteral(","), std::nullopt},
        {"eight whole digits", std::nullopt, QStringLiteral("12345678"), std::nullopt},
        {"suggested above what is pending", 1500, QString(), 1500},
        {"suggested 0", 0, QString(), 0},
    };
    for (const Case& c : cases) {
        PaymentDialogInputs in = account(1240);
        in.suggestedAmount = c.suggested;
        Entry e(in);
        // For the two suggested cases the typed text is empty, so no key is sent and the
        // suggestion itself is what gets confirmed.
        e.keys(c.typed);
        EXPECT_EQ(e.model.collected(), c.collected) << c.name;
        // The fallback 0 is never shown: both expectations below test c.collected before they use
        // the sum.
        const qint64 sum = c.collected.value_or(0);
        // The partial help belongs to sums strictly between 0 and 1240. A sum of 0, or one above
        // the account such as 1241, keeps the full help, and an unreadable one has none.
        EXPECT_EQ(e.model.helpLine(), !c.collected            ? QString()
                                      : sum > 0 && sum < 1240 ? kPartialHelp
                                                              : kFullHelp)
            << c.name;
        // The remainder is not cut at zero: with 12,41 typed it is 1240 - 1241, one cent below
        // zero. An unreadable amount drops that half of the line.
        EXPECT_EQ(e.model.summaryLine(),
                  QStringLiteral("Efectivo exacto, sin cambio") +
                      (c.collected ? QStringLiteral(" · Tras el cobro: ") + money(1240 - sum) : QString()))
            << c.name;
        EXPECT_FALSE(e.model.acceptPrintEnabled()) << c.name;
        // The plain acceptance sets the refusal; the one with printing after it must neither
        // answer nor take the message away.
        e.model.confirmPayment(false);
        e.model.confirmPayment(true);
        EXPECT_TRUE(e.answers.empty()) << c.name;
        EXPECT_EQ(e.model.error(), kRefused) << c.name;
    }
}

TEST(PaymentEntry, CashExactNeedsASuggestionWithinWhatIsPending) {
    struct Case {
        const char* name;
        std::optional<qint64> suggested;
        bool enabled;
    };
    // The range is from 1 cent to the pending amount, both ends included: 1240 is accepted and
    // 1241 is not. A suggestion of 0 means a free amount, so there is no exact sum to charge.
    const std::vector<Case> cases{
        {"no suggestion: the whole amount", std::nullopt, true},
        {"an equal part", 620, true},
        {"the whole amount", 1240, true},
        {"0 (free amount)", 0, false},
        {"above what is pending", 1241, false},
    };
    for (const Case& c : cases) {
        PaymentDialogInputs in = account(1240, true, true);
        in.suggestedAmount = c.suggested;
        in.label = QStringLiteral("Parte 1 de 2");
        Entry e(in);
        EXPECT_EQ(e.model.cashExactEnabled(), c.enabled) << c.name;
        // The 1 goes to the tendered field and would be a refused payment of 1,00 through the
        // normal acceptance; cashExact() answers with the suggested amount as both cash and
        // tendered.
        e.model.key(QStringLiteral("1")); // the tendered amount plays no part
        e.model.cashExact();
        // The model refuses by itself when the shortcut is not enabled, without relying on a
        // disabled button.
        if (!c.enabled) {
            EXPECT_TRUE(e.answers.empty()) << c.name;
            continue;
        }
        const qint64 amount = c.suggested.value_or(1240);
        ASSERT_EQ(e.answers.size(), 1u) << c.name;
        EXPECT_EQ(e.answers[0],
                  PaymentInput(amount, 0, amount, 0, false, QStringLiteral("Parte 1 de 2"), false))
            << c.name;
    }

    // A suggestion of 0 proposes nothing in any method, so no choice may bring the pending 12,40
    // back into a field.
    PaymentDialogInputs free = account(1240);
    free.suggestedAmount = 0;
    for (const PaymentMode method : {PaymentMode::cash, PaymentMode::card, PaymentMode::bizum}) {
        PaymentEntry e(free);
        e.chooseMethod(method);
        for (const PaymentField field : {PaymentField::cash, PaymentField::card, PaymentField::bizum})
            EXPECT_EQ(e.text(field), QStringLiteral("0,00"));
    }

    PaymentDialogInputs noCash = account(1240);
    // Without cash among the methods the exact cash shortcut is not offered at all.
    noCash.methods = {kPayCard};
    EXPECT_FALSE(PaymentEntry(noCash).showsCashExact());
}

// A free part of an account of 11,70 €: its amount is typed first in whichever method is chosen;
// in cash the note handed over follows it and the change is counted from the part.
TEST(PaymentEntry, AFreePartIsTypedFirstInAnyMethod) {
    PaymentDialogInputs in = account(1170, true, true);
    // The zero means that no amount is proposed, and typesAmount opens the amount field in
    // whichever method is chosen; both are needed for a free part.
    in.suggestedAmount = 0;
    in.typesAmount = true;
    struct Case {
        const char* name;
        PaymentMode method;
        QList<PaymentField> fields;
        PaymentInput answer;
    };
    const std::vector<Case> cases{
        {"cash",
         PaymentMode::cash,
         {PaymentField::cash, PaymentField::tendered},
         PaymentInput(500, 0, 1000, 0, false, QString(), false)},
        {"card",
         PaymentMode::card,
         {PaymentField::card},
         PaymentInput(0, 500, 0, 0, false, QString(), false)},
        {"Bizum",
         PaymentMode::bizum,
         {PaymentField::bizum},
         PaymentInput(0, 0, 0, 500, false, QString(), false)},
    };
    for (const Case& c : cases) {
        // A new entry per method, since a confirmed one is closed and its typed amount would carry
        // over.
        Entry e(in);
        EXPECT_EQ(e.model.mode(), PaymentMode::cash) << c.name;
        EXPECT_EQ(e.model.text(PaymentField::cash), QStringLiteral("0,00")) << c.name << ": nothing proposed";
        e.model.chooseMethod(c.method);
        EXPECT_TRUE(e.model.showsEntry()) << c.name;
        EXPECT_EQ(e.model.fields(), c.fields) << c.name;
        // The first listed field takes the keys. In cash that is the amount of the part and not
        // the tendered cash, which would be the field to write in if the amount were fixed.
        EXPECT_EQ(e.model.target(), c.fields.first()) << c.name << ": the amount is typed first";
        EXPECT_EQ(e.model.showsQuickTender(), c.method == PaymentMode::cash) << c.name;
        // A single 5 replaces the 0,00 and makes a part of 5,00, which leaves 1170 - 500 = 670
        // whatever the method.
        e.keys(QStringLiteral("5"));
        if (c.method == PaymentMode::cash) {
            EXPECT_EQ(e.model.summaryLine(), QStringLiteral("Cambio: 0,00 € · Tras el cobro: 6,70 €"))
                << "the note follows the part until given";
            // A note of 10 € against the part of 5,00 gives 5,00 of change. Counted from the whole
            // 11,70 it would fall short.
            e.model.quickTender(10);
            EXPECT_EQ(e.model.changeLine(), QStringLiteral("Cambio: 5,00 €"));
            EXPECT_EQ(e.model.summaryLine(), QStringLiteral("Cambio: 5,00 € · Tras el cobro: 6,70 €"));
        } else {
            EXPECT_EQ(e.model.summaryLine(), QStringLiteral("Tras el cobro: 6,70 €")) << c.name;
        }
        EXPECT_EQ(e.model.helpLine(), kPartialHelp) << c.name;
        EXPECT_FALSE(e.model.acceptPrintEnabled()) << c.name;
        e.model.confirmPayment(false);
        ASSERT_EQ(e.answers.size(), 1u) << c.name;
        EXPECT_EQ(e.answers[0], c.answer) << c.name;
    }

    // The amount typed goes with the method chosen after it.
    Entry e(in);
    e.keys(QStringLiteral("4,5"));
    // The typed 4,5 moves to Bizum, where it is written out as 4,50, and the cash returns to 0,00,
    // so the part is never counted in two methods.
    e.model.chooseMethod(PaymentMode::bizum);
    EXPECT_EQ(e.model.text(PaymentField::bizum), QStringLiteral("4,50"));
    EXPECT_EQ(e.model.text(PaymentField::cash), QStringLiteral("0,00"));
    // On the way back the tendered cash takes the amount too, because nobody has edited it; the
    // payment can then be accepted as exact.
    e.model.chooseMethod(PaymentMode::cash);
    EXPECT_EQ(e.model.text(PaymentField::cash), QStringLiteral("4,50"));
    EXPECT_EQ(e.model.text(PaymentField::tendered), QStringLiteral("4,50"));
    e.model.confirmPayment(false);
    ASSERT_EQ(e.answers.size(), 1u);
    EXPECT_EQ(e.answers[0], PaymentInput(450, 0, 450, 0, false, QString(), false));
}

TEST(PaymentEntry, MixedCardAndCashMakeUpTheWholeAccount) {
    Entry e(account(1500, true, true));
    e.model.chooseMixed();
    EXPECT_EQ(e.model.target(), PaymentField::cash);
    EXPECT_EQ(e.model.fields(), (QList<PaymentField>{PaymentField::cash, PaymentField::card,
                                                     PaymentField::bizum, PaymentField::tendered}));
    EXPECT_EQ(e.model.text(PaymentField::cash), QStringLiteral("15,00")) << "Mixto keeps the amounts";

    // The first key replaces the preset 15,00 in the cash field, and the tendered text copies it
    // as typed, 5 and not 5,00.
    e.keys(QStringLiteral("5"));
    EXPECT_EQ(e.model.text(PaymentField::tendered), QStringLiteral("5"))
        << "untouched tendered follows the cash";
    // The keypad writes in the tapped field from here on. With 10,00 on the card, 500 + 1000 makes
    // up the 1500 of the account, and printing becomes possible.
    e.model.tapField(PaymentField::card);
    EXPECT_EQ(e.model.activeFieldLine(), QStringLiteral("Escribiendo en: Tarjeta"));
    e.keys(QStringLiteral("10,00"));
    EXPECT_EQ(e.model.collected(), std::optional<qint64>(1500));
    EXPECT_TRUE(e.model.acceptPrintEnabled());
    EXPECT_EQ(e.model.helpLine(), kFullHelp);

    // Once edited, the tendered cash stops following: the cash goes to 4 and the 20 stays, because
    // it is now the note the customer really gave.
    e.model.tapField(PaymentField::tendered);
    e.keys(QStringLiteral("20"));
    e.model.tapField(PaymentField::cash);
    e.keys(QStringLiteral("4"));
    EXPECT_EQ(e.model.text(PaymentField::tendered), QStringLiteral("20")) << "an edited tendered stays";
    // The change is counted against the cash alone, 2000 - 500 = 1500; the 10,00 on the card has
    // no part in it.
    e.model.typed(PaymentField::cash, QStringLiteral("5,00"));
    EXPECT_EQ(e.model.changeLine(), QStringLiteral("Cambio: 15,00 €"));

    e.model.confirmPayment(true);
    ASSERT_EQ(e.answers.size(), 1u);
    EXPECT_EQ(e.answers[0], PaymentInput(500, 1000, 2000, 0, false, QString(), true));
}

TEST(PaymentEntry, MethodsAndTheirStartingAmounts) {
    PaymentDialogInputs in = account(1240, true, true);
    // The unknown method is dropped, and the buttons keep the model's own order, card before
    // Bizum. The starting method, however, is the first enabled one of this list, which is Bizum.
    in.methods = {kPayBizum, QStringLiteral("paypal"), kPayCard};
    in.defaultMethod = kPayCash; // not enabled: the first enabled one starts
    Entry e(in);
    EXPECT_EQ(e.model.mode(), PaymentMode::bizum);
    EXPECT_EQ(e.model.methodButtons(), (QList<PaymentMode>{PaymentMode::card, PaymentMode::bizum}));
    EXPECT_EQ(e.model.text(PaymentField::bizum), QStringLiteral("12,40"));
    EXPECT_EQ(e.model.text(PaymentField::cash), QStringLiteral("0,00"));
    EXPECT_EQ(e.model.target(), PaymentField::bizum);
    // A single card or Bizum payment takes the proposed amount whole, so there is no keypad and
    // the keys sent below are ignored.
    EXPECT_FALSE(e.model.showsEntry());

    e.keys(QStringLiteral("5"));
    EXPECT_EQ(e.model.text(PaymentField::bizum), QStringLiteral("12,40")) << "no keypad, no typing";

    // The proposed amount moves with the choice and leaves 0,00 behind, so the two methods never
    // add up to twice the account.
    e.model.chooseMethod(PaymentMode::card);
    EXPECT_EQ(e.model.text(PaymentField::card), QStringLiteral("12,40"));
    EXPECT_EQ(e.model.text(PaymentField::bizum), QStringLiteral("0,00"));
    e.model.chooseMethod(PaymentMode::cash);
    EXPECT_EQ(e.model.mode(), PaymentMode::card) << "a method that is not enabled";

    e.model.chooseMixed();
    EXPECT_EQ(e.model.fields(), (QList<PaymentField>{PaymentField::card, PaymentField::bizum}));
    EXPECT_EQ(e.model.target(), PaymentField::card) << "without cash the keypad writes to a field on screen";
    // In Mixto the keypad works again: the 2 replaces the card's 12,40 with 2,00. The payment is a
    // partial one with nothing tendered, as there is no cash in it, even though the inputs ask for
    // that field.
    e.keys(QStringLiteral("2"));
    e.model.confirmPayment(false);
    ASSERT_EQ(e.answers.size(), 1u);
    EXPECT_EQ(e.answers[0], PaymentInput(0, 200, 0, 0, false, QString(), false));
}

TEST(PaymentEntry, SplitAndCancelAnswerOnce) {
    PaymentDialogInputs in = account(1240, true, true);
    in.allowSplit = true;
    in.label = QStringLiteral("Parte 1 de 2");
    Entry e(in);
    // An amount is typed before splitting to show that the answer drops it, and the label too: a
    // split asks the caller to divide the account and charges nothing.
    e.model.chooseMixed();
    e.keys(QStringLiteral("3"));
    e.model.split();
    // The first split closes the entry, so the second one, the cancel and the confirmation are
    // ignored. The caller must get one answer, whatever is pressed while the sheet goes away.
    e.model.split();
    e.model.cancel();
    e.model.confirmPayment(false);
    ASSERT_EQ(e.answers.size(), 1u);
    EXPECT_EQ(e.answers[0], PaymentInput(0, 0, 0, 0, true, QString(), false));
    EXPECT_TRUE(e.model.closed());

    // Without allowSplit the call does nothing, even when it comes straight to the model.
    Entry noSplit(account(1240));
    noSplit.model.split();
    EXPECT_TRUE(noSplit.answers.empty());

    // Two quick presses on accept must not charge twice: the second finds the entry closed.
    Entry twice(account(1240));
    twice.model.confirmPayment(true);
    twice.model.confirmPayment(true);
    ASSERT_EQ(twice.answers.size(), 1u);
    EXPECT_TRUE(twice.answers[0]->printReceipt());

    // Cancelling is an answer too, the empty one, and it closes the entry to the confirmation that
    // follows.
    Entry cancelled(account(1240));
    cancelled.model.cancel();
    cancelled.model.confirmPayment(false);
    ASSERT_EQ(cancelled.answers.size(), 1u);
    EXPECT_EQ(cancelled.answers[0], std::nullopt);
}

TEST(PaymentEntry, InputsFromTheOpener) {
    // A setting that is empty or holds just separators enables all three methods, so the till is
    // never left without a way to charge. Otherwise blanks are trimmed and empty items skipped.
    EXPECT_EQ(paymentMethodsFrom(QString()), (QStringList{kPayCash, kPayCard, kPayBizum}));
    EXPECT_EQ(paymentMethodsFrom(QStringLiteral(" , ")), (QStringList{kPayCash, kPayCard, kPayBizum}));
    EXPECT_EQ(paymentMethodsFrom(QStringLiteral(" card, ,bizum ")), (QStringList{kPayCard, kPayBizum}));

    const PaymentDialogInputs in =
        paymentDialogInputs(1240, 0, QStringLiteral("Impago F-12"), false, QStringLiteral("cash,card"),
                            QStringLiteral("card"), true, false);
    EXPECT_EQ(in.remaining, 1240);
    // A suggestion of 0 stays a 0 and does not become a missing one: it is a free amount, where a
    // missing one would propose the whole account.
    EXPECT_EQ(in.suggestedAmount, 0);
    EXPECT_EQ(in.label, QStringLiteral("Impago F-12"));
    EXPECT_EQ(in.methods, (QStringList{kPayCash, kPayCard}));
    EXPECT_EQ(PaymentEntry(in).labelLine(), QStringLiteral("Impago F-12 · 0,00 €"));
    EXPECT_EQ(PaymentEntry(in).mode(), PaymentMode::card);
}

// An equal part shows its own amount large and the account's pending amount beneath; any other
// charge shows the pending amount large and nothing beneath.
TEST(PaymentEntry, AnEqualPartIsTheLargeFigure) {
    struct Case {
        std::optional<qint64> suggested;
        const char* label;
        const char* caption;
        const char* large;
        const char* beneath;
    };
    // The part of 7,05 is half of the 14,10 pending, so its caption has no amount and the account
    // goes beneath. With no suggestion the caption repeats the 14,10, unless there is no label to
    // put it after. A suggestion of 0 is no part and shows the account.
    const Case cases[] = {
        {705, "Parte 1 de 2", "Parte 1 de 2", "7,05 €", "Pendiente de la cuenta: 14,10 €"},
        {std::nullopt, "Impago F-12", "Impago F-12 · 14,10 €", "14,10 €", ""},
        {std::nullopt, "", "", "14,10 €", ""},
        {0, "", "", "14,10 €", ""},
    };
    for (const Case& c : cases) {
        const PaymentEntry entry(paymentDialogInputs(1410, c.suggested, QString::fromUtf8(c.label), false,
                                                     QStringLiteral("cash,card"), QStringLiteral("cash"),
                                                     false, false));
        EXPECT_EQ(entry.labelLine(), QString::fromUtf8(c.caption)) << c.label;
        EXPECT_EQ(entry.largeFigure(), QString::fromUtf8(c.large)) << c.label;
        EXPECT_EQ(entry.accountPendingLine(), QString::fromUtf8(c.beneath)) << c.label;
    }
}

namespace {

// Shows a PaymentDialog as a sheet on its own Navigator and works it through object ids. The probe
// is declared after the dialog pointer because it is built from the widget that pointer refers to.
struct Dialog {
    Navigator navigator;
    PaymentDialog* dialog;
    test::WindowProbe ui{*dialog};
    QFuture<QVariant> answer;

    explicit Dialog(PaymentDialogInputs in) : dialog(new PaymentDialog(std::move(in))) {
        // The navigator is sized, shown and activated before the sheet opens, since clicks need
        // visible buttons and the tests on focus need an active window.
        navigator.setHome(new QWidget);
        navigator.resize(1280, 800);
        navigator.show();
        navigator.activateWindow();
        answer = navigator.showSheet(dialog);
    }
    ~Dialog() {
        // The sheet goes before the navigator that lists it.
        navigator.requestClose();
        // Deferred deletions wait for an event loop, and none runs here, so they are delivered by
        // hand while the navigator member still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    template <typename T = QWidget> T* find(const char* id) const {
        return ui.find<T>(QString::fromLatin1(id));
    }
    QString text(const char* id) const { return find<QLabel>(id)->text(); }
    // A failed ASSERT leaves this helper and not the test that called it; it does keep a missing
    // button from being clicked through a null pointer.
    void tap(const char* id) {
        auto* button = find<QPushButton>(id);
        ASSERT_TRUE(button) << id;
        ASSERT_TRUE(button->isVisible()) << id;
        QTest::mouseClick(button, Qt::LeftButton);
    }
};

} // namespace

TEST(PaymentDialog, KeypadTenderAndAcceptByTheirIds) {
    Dialog d(account(1240, true, true));
    for (const char* id :
         {"payment-key-7", "payment-key-C", "payment-key-comma", "payment-key-backspace",
          "payment-tender-500", "payment-tender-5000", "payment-accept", "payment-accept-print"}) {
        auto* button = d.find<QPushButton>(id);
        ASSERT_TRUE(button) << id;
        // Keys that took the focus would pull it out of the field being written, and with it the
        // physical keyboard.
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus) << id;
        EXPECT_GE(button->height(), 56) << id;
        EXPECT_GE(button->width(), 56) << id;
    }
    EXPECT_EQ(d.find("payment-key-backspace")->accessibleName(), QStringLiteral("Borrar última cifra"));
    // The cash field exists but is hidden, since with tendered cash its amount is fixed. That is
    // why it can still be looked up below.
    EXPECT_FALSE(d.find("payment-field-cash")->isVisible());
    EXPECT_FALSE(d.find("payment-field-tendered")->testAttribute(Qt::WA_InputMethodEnabled))
        << "no system keyboard";
    for (const char* id :
         {"payment-field-cash", "payment-field-card", "payment-field-bizum", "payment-field-tendered"})
        EXPECT_EQ(d.find(id)->property(kKeyboardTypeProperty), QStringLiteral("none"))
            << id << ": the keypad, never the terminal's text keyboard";
    EXPECT_TRUE(d.find("payment-accept-print")->isEnabled());

    // The ids of the notes are in cents, so this is the 20 € one: 2000 - 1240 leaves 7,60. The 5
    // tapped next replaces the 20,00, as in the model.
    d.tap("payment-tender-2000");
    EXPECT_EQ(d.text("payment-change"), QStringLiteral("Cambio: 7,60 €"));
    d.tap("payment-key-5");
    EXPECT_EQ(d.find<QLineEdit>("payment-field-tendered")->text(), QStringLiteral("5"));
    EXPECT_EQ(d.text("payment-change"), QStringLiteral("Faltan 7,40 €"));
    d.tap("payment-accept");
    EXPECT_TRUE(d.find("payment-error")->isVisible());
    EXPECT_EQ(d.text("payment-error"), kRefused);
    EXPECT_FALSE(d.find("payment-print-help")->isVisible()) << "the refusal is in the help's place";
    EXPECT_FALSE(d.answer.isFinished());

    // The refusal kept the 5 in its field, so the 0 makes it 50 and the payment can be accepted
    // without starting again.
    d.tap("payment-key-0");
    d.tap("payment-accept-print");
    // Clicked directly, because tap() insists on a visible button. The second press must add no
    // second result to the future.
    d.find<QPushButton>("payment-accept-print")->click(); // the sheet is already going
    ASSERT_TRUE(d.answer.isFinished());
    EXPECT_EQ(d.answer.resultCount(), 1);
    EXPECT_EQ(d.answer.result().value<PaymentInput>(),
              PaymentInput(1240, 0, 5000, 0, false, QString(), true));
}

TEST(PaymentDialog, TheChosenMethodIsMarkedAndOnlyCashTalksOfChange) {
    Dialog d(account(1240, true, true));
    const auto chosen = [&d](const char* id) { return d.find(id)->property("chosen").toBool(); };
    // One method marked at a time: "Efectivo exacto" is an action, never drawn as chosen.
    const auto marked = [&d] {
        QStringList ids;
        for (const char* id : {"payment-cash-exact", "payment-method-cash", "payment-method-card",
                               "payment-method-bizum", "payment-mixed"}) {
            const QWidget* button = d.find(id);
            // Both properties are read, so a button that is drawn filled without being the chosen
            // method is caught as well. A property that was never set counts as false.
            if (button->property("chosen").toBool() || button->property("filled").toBool())
                ids.append(QString::fromLatin1(id));
        }
        return ids;
    };
    EXPECT_EQ(marked(), QStringList{QStringLiteral("payment-method-cash")});
    EXPECT_TRUE(chosen("payment-method-cash"));
    EXPECT_TRUE(d.find("payment-change")->isVisible());
    for (const char* id : {"payment-method-card", "payment-method-bizum"}) {
        d.tap(id);
        EXPECT_TRUE(chosen(id)) << id;
        EXPECT_FALSE(chosen("payment-method-cash")) << id;
        EXPECT_FALSE(d.find("payment-change")->isVisible()) << id << ": no change on a card or Bizum";
        EXPECT_EQ(marked(), QStringList{QString::fromLatin1(id)});
    }
    // Mixto takes part in the same exclusive choice: it releases Bizum, the method chosen last in
    // the loop.
    d.tap("payment-mixed");
    EXPECT_TRUE(chosen("payment-mixed"));
    EXPECT_FALSE(chosen("payment-method-bizum"));
}

TEST(PaymentDialog, FieldsAndPhysicalKeys) {
    Dialog d(account(1500));
    d.tap("payment-mixed");
    EXPECT_EQ(d.text("payment-active-field"), QStringLiteral("Escribiendo en: Efectivo"));
    auto* cash = d.find<QLineEdit>("payment-field-cash");
    auto* card = d.find<QLineEdit>("payment-field-card");
    // Focus arrives through window events after the tap, and keys sent before it would not show
    // where real typing goes.
    ASSERT_EVENTUALLY(cash->hasFocus());

    // The point of a physical keyboard is written as a comma, so the three keys give 5,5. The two
    // backspaces then remove the second 5 and the comma.
    QTest::keyClicks(cash, QStringLiteral("5.5"));
    EXPECT_EQ(cash->text(), QStringLiteral("5,5")) << "the first key replaced the preset";
    QTest::keyClick(cash, Qt::Key_Backspace);
    QTest::keyClick(cash, Qt::Key_Backspace);
    EXPECT_EQ(cash->text(), QStringLiteral("5"));

    // The click on the field moves the target as well as the focus, so the screen keys tapped next
    // write in the card: 10, which with the 5 in cash completes the 15,00.
    QTest::mouseClick(card, Qt::LeftButton);
    ASSERT_EVENTUALLY_EQ(d.text("payment-active-field"), QStringLiteral("Escribiendo en: Tarjeta"));
    ASSERT_EVENTUALLY(card->hasFocus());
    d.tap("payment-key-1");
    d.tap("payment-key-0");
    EXPECT_EQ(card->text(), QStringLiteral("10"));
    EXPECT_TRUE(d.find("payment-accept-print")->isEnabled());
    EXPECT_EQ(d.text("payment-print-help"), kFullHelp);

    // Enter accepts without printing, as the last false in the expected answer shows. Tendered is
    // 500 because it was never asked for and so equals the cash.
    QTest::keyClick(card, Qt::Key_Enter);
    ASSERT_TRUE(d.answer.isFinished());
    EXPECT_EQ(d.answer.result().value<PaymentInput>(),
              PaymentInput(500, 1000, 500, 0, false, QString(), false));
}

TEST(PaymentDialog, OpenerAnswersThePaymentOrNothing) {
    Navigator navigator;
    navigator.setHome(new QWidget);
    navigator.resize(1024, 768);
    navigator.show();
    // Awaiting the dialog blocks the test until it is answered, so the tap has to be queued first.
    // The timer fires once the wait is running its events, with the new sheet on top.
    const auto pressLater = [&navigator](const char* id) {
        QTimer::singleShot(0, &navigator, [&navigator, id] {
            test::WindowProbe(*navigator.topSheet()).tap(QString::fromLatin1(id));
        });
    };

    pressLater("payment-cash-exact");
    const std::optional<PaymentInput> paid = test::awaitTask(showPaymentDialog(&navigator, account(1240)));
    EXPECT_EQ(paid, PaymentInput(1240, 0, 1240, 0, false, QString(), false));

    pressLater("payment-cancel");
    EXPECT_EQ(test::awaitTask(showPaymentDialog(&navigator, account(1240))), std::nullopt);

    // Closing through the navigator, with no button pressed, must answer the same empty value as
    // the cancel button; otherwise the caller would wait for ever.
    QTimer::singleShot(0, &navigator, [&navigator] { navigator.requestClose(); });
    EXPECT_EQ(test::awaitTask(showPaymentDialog(&navigator, account(1240))), std::nullopt) << "Escape";

    // The prompts open it for the screens that only hold a Prompts.
    SheetPrompts prompts(&navigator);
    pressLater("payment-cash-exact");
    EXPECT_EQ(test::awaitTask(prompts.payment(account(1240))),
              PaymentInput(1240, 0, 1240, 0, false, QString(), false));
    // Delivers the pending deletions of closed sheets while the navigator is still alive, as the
    // destructor of Dialog does.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// An equal part's dialog and a written-off bill's recovery keep every line of their heading whole
// above the entry, and the help line whole in sight, at both window sizes (the help line was below
// the fold at 1280); NORVAN_LOOK_DIR keeps a picture of each.
TEST(PaymentDialog, TheHeadingAndTheHelpShowWhole) {
    const struct {
        const char* name;
        PaymentDialogInputs inputs;
    } dialogs[] = {
        {"part", paymentDialogInputs(1410, 705, QStringLiteral("Parte 1 de 2"), false,
                                     QStringLiteral("cash,card,bizum"), QStringLiteral("cash"), true, false)},
        {"recovery",
         paymentDialogInputs(1925, std::nullopt, QStringLiteral("Impago T-000010"), false,
                             QStringLiteral("cash,card,bizum"), QStringLiteral("cash"), true, false)},
    };
    for (const auto& [name, inputs] : dialogs) {
        for (const QSize size : {QSize(1024, 768), QSize(1280, 800)}) {
            Dialog d(inputs);
            d.navigator.resize(size);
            // Wrapped labels can need more than one layout pass, so events are run three times
            // with a short wait between them before anything is measured.
            for (int i = 0; i < 3; ++i) {
                QCoreApplication::processEvents();
                QTest::qWait(20);
            }
            const std::string at = std::string(name) + " at " + std::to_string(size.width());
            QWidget* content = d.find("payment-content");
            // Labels inside the content are left out, since it may scroll, as are hidden or empty
            // ones. What remains is the heading and the lines around the buttons.
            for (QLabel* label : d.dialog->findChildren<QLabel*>()) {
                if (!label->isVisible() || label->text().isEmpty() || content->isAncestorOf(label))
                    continue;
                const QRect shown(label->mapTo(d.dialog, QPoint(0, 0)), label->size());
                // The height a wrapped label needs depends on the width it was given, so its size
                // hint is no measure for it. A label lower than this would have its text cut.
                EXPECT_GE(label->height(), label->hasHeightForWidth() ? label->heightForWidth(label->width())
                                                                      : label->sizeHint().height())
                    << label->objectName().toStdString() << " · " << at;
                // Applies to the heading, the labels that start above the content: they must also
                // end above it. Labels further down, such as the help, just have to fit inside the
                // dialog.
                if (shown.top() < content->mapTo(d.dialog, QPoint(0, 0)).y()) {
                    EXPECT_LE(shown.bottom(), content->mapTo(d.dialog, QPoint(0, 0)).y())
                        << label->objectName().toStdString() << " · " << at;
                }
                EXPECT_TRUE(d.dialog->rect().contains(shown))
                    << label->objectName().toStdString() << " · " << at;
            }
            auto* help = d.find<QLabel>("payment-print-help");
            ASSERT_TRUE(help && help->isVisible()) << at;
            EXPECT_FALSE(content->isAncestorOf(help))
                << at << " · the help beside the buttons, not under the fold";
            // Without the variable no picture is saved and the test is the same. With it the names
            // join case and width, as in payment-part-1024.png.
            if (const QString folder = qEnvironmentVariable("NORVAN_LOOK_DIR"); !folder.isEmpty())
                d.navigator.grab().save(
                    folder +
                    QStringLiteral("/payment-%1-%2.png").arg(QString::fromLatin1(name)).arg(size.width()));
        }
    }
}

// A refusal neither scrolls the content nor moves a control: at 768 px the methods row stayed half
// hidden under it, and the buttons went down with it.
TEST(PaymentDialog, TheRefusalMovesNothingAtEitherSize) {
    for (const QSize size : {QSize(1024, 768), QSize(1280, 800)}) {
        Dialog d(paymentDialogInputs(1410, 705, QStringLiteral("Parte 1 de 2"), false,
                                     QStringLiteral("cash,card,bizum"), QStringLiteral("cash"), true, false));
        d.navigator.resize(size);
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QTest::qWait(20);
        }
        // Places are taken relative to the navigator and not to the dialog, so a sheet that moves
        // as a whole is noticed too.
        const auto at = [&d](const char* id) { return d.find(id)->mapTo(&d.navigator, QPoint(0, 0)); };
        const QPoint methods = at("payment-method-cash");
        const QPoint accept = at("payment-accept");
        const QSize sheet = d.dialog->size();
        // A 5 means 5,00 handed over for a part of 7,05, which is too little, so the acceptance is
        // refused and the message appears.
        d.tap("payment-key-5");
        d.tap("payment-accept");
        // The layout gets the same time to settle as before the first measure; a late shift would
        // otherwise escape the comparison.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QTest::qWait(20);
        }
        const std::string where = std::to_string(size.width());
        ASSERT_TRUE(d.find("payment-error")->isVisible()) << where;
        EXPECT_EQ(at("payment-method-cash"), methods) << where;
        EXPECT_EQ(at("payment-accept"), accept) << where;
        EXPECT_EQ(d.dialog->size(), sheet) << where;
        // The message stands outside the scrolled content, so it can be seen wherever that is
        // scrolled to. The next check makes sure its wrapped text is not cut.
        EXPECT_FALSE(d.find("payment-content")->isAncestorOf(d.find("payment-error"))) << where;
        auto* error = d.find<QLabel>("payment-error");
        EXPECT_GE(error->height(), error->heightForWidth(error->width())) << where << ": whole";
    }
}
