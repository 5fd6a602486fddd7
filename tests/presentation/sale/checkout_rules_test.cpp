#include "presentation/sale/checkout_rules.h"

#include <gmock/gmock.h>

using namespace norvan;

namespace {

TEST(CheckoutRulesTest, TheDrawerSentenceFollowsTheResultKind) {
    const QString unreached = QStringLiteral("Apertura registrada, pero el pulso no llegó a la impresora: ");
    struct Case {
        QString result;
        QString sentence;
        bool troubled;
    };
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
    receipt.snapshot = Json{{"paid", 2000}, {"writeOff", 500}, {"legend", "CONTROL INTERNO"}};
    ReceiptSummary summary = receiptSummary(receipt);
    EXPECT_EQ(summary.title, QStringLiteral("Impago T-12")) << "a bill closed unpaid is titled as such";
    EXPECT_EQ(summary.lines,
              (QStringList{QStringLiteral("Mesa 4"), QStringLiteral("Importe: 25,00 €"),
                           QStringLiteral("Cobrado: 20,00 €"), QStringLiteral("Impago: 5,00 €"),
                           QStringLiteral("Guardado en este TPV · CONTROL INTERNO")}));

    receipt.snapshot = Json{{"writeOff", 0}};
    EXPECT_EQ(receiptSummary(receipt).title, QStringLiteral("Cobro T-12"));

    receipt.total = -300;
    receipt.snapshot = Json::object();
    summary = receiptSummary(receipt);
    EXPECT_EQ(summary.title, QStringLiteral("Devolución T-12"));
    EXPECT_EQ(summary.lines,
              (QStringList{QStringLiteral("Mesa 4"), QStringLiteral("Importe: -3,00 €"),
                           QStringLiteral("Cobrado: -3,00 €"), QStringLiteral("Guardado en este TPV · ")}));

    // The house paid it all: the title and a line say what was given away.
    receipt.total = 0;
    receipt.snapshot = Json{{"paid", 0}, {"invitations", 3075}};
    summary = receiptSummary(receipt);
    EXPECT_EQ(summary.title, QStringLiteral("Invitación T-12"));
    EXPECT_EQ(summary.lines.mid(0, 2),
              (QStringList{QStringLiteral("Mesa 4"), QStringLiteral("Invitación · 30,75 €")}));
}

TEST(CheckoutRulesTest, TheDialogsChoiceBeatsThePrintPolicy) {
    using Step = AfterReceiptStep;
    const QString policies[] = {QStringLiteral("siempre"), QStringLiteral("preguntar"),
                                QStringLiteral("nunca")};
    const Step absent[] = {Step::print, Step::dialog, Step::notice};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(afterReceiptStep(true, policies[i]), Step::print) << policies[i].toStdString();
        EXPECT_EQ(afterReceiptStep(false, policies[i]), Step::notice) << policies[i].toStdString();
        EXPECT_EQ(afterReceiptStep(std::nullopt, policies[i]), absent[i]) << policies[i].toStdString();
    }
}

TEST(CheckoutRulesTest, OnlyAReceiptWhoseDrawerWasNotHandledPulsesWithItsPrint) {
    DrawerHandled handled;
    handled.afterCashDrawer(QStringLiteral("sent"), QStringLiteral("sent"));
    handled.afterCashDrawer(QStringLiteral("unsure"), QStringLiteral("uncertain: sin respuesta"));
    handled.afterCashDrawer(QStringLiteral("failed"), QStringLiteral("failed: papel"));
    handled.handled(QStringLiteral("broken-step"));
    for (const char* id : {"sent", "unsure", "broken-step"})
        EXPECT_FALSE(handled.pulseWithPrint(QString::fromLatin1(id), false, true)) << id;
    EXPECT_TRUE(handled.pulseWithPrint(QStringLiteral("failed"), false, true));
    EXPECT_TRUE(handled.pulseWithPrint(QStringLiteral("never-paid-cash"), false, true));
    EXPECT_FALSE(handled.pulseWithPrint(QStringLiteral("never-paid-cash"), true, true));
    EXPECT_FALSE(handled.pulseWithPrint(QStringLiteral("never-paid-cash"), false, false));
}

} // namespace
