/*
 * Drives the document flows the way a till user would: refunding a receipt, turning it into a
 * customer document, correcting a payment, recovering an unpaid part, reprinting and exporting.
 * The fixture tests seed a receipt in the database, queue answers in the order the flow will ask
 * for them, await the coroutine, and then check the sheets asked, the sentences shown and the rows
 * written. Queue order matters, since an answer carries no name of its question; where no answer
 * is queued the flow stays suspended, and some tests use that pause to look at or change the state
 * midway. The plain tests at the end need no database and exercise the recovery texts, the receipt
 * sheet and the invoice dialog directly.
 */
#include "data/documents/customer_document_operations.h"
#include "data/documents/document_printing.h"
#include "data/staff/staff_operations.h"
#include "domain/date_text.h"
#include "domain/json_fields.h"
#include "domain/pos_exception.h"
#include "presentation/documents/document_actions_model.h"
#include "presentation/documents/document_detail_page.h"
#include "presentation/documents/documents_entries.h"
#include "presentation/documents/invoice_dialog.h"
#include "presentation/documents/receipt_sheet.h"
#include "presentation/input/touch_text_entry.h"
#include "presentation/sale/sale_flows_fixture.h"
#include "presentation/shell/once_button.h"
#include "support/eventually.h"
#include "support/fake_printer.h"
#include "support/window_probe.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>

using namespace norvan;
using testing::HasSubstr;

namespace {

// A receipt of one line of three menus for `total`; the charge collected `paid` and left
// `writeOff` unpaid.
class DocumentFlowsTest : public test::SaleFlowsFixture {
protected:
    // The id and number are fixed, so a test can store one such receipt. The caller keeps paid
    // plus writeOff equal to total, as in 2000 + 1000 = 3000; nothing here checks it.
    Receipt storedReceipt(qint64 total = 1000, qint64 paid = 1000, qint64 writeOff = 0) {
        openAccount(QStringLiteral("a1"), QStringLiteral("Barra 1"));
        // unitCents is an integer division, so a total of 1000 gives 333 and three units add up to
        // 999. The line's own total still says 1000, and that odd cent is what the unit by unit
        // refund test depends on.
        const Json snapshot{{"orderId", "a1"},
                            {"paid", paid},
                            {"writeOff", writeOff},
                            {"total", total},
                            {"lines", Json::array({{{"name", "Menú"},
                                                    {"quantity", 3},
                                                    {"unitCents", total / 3},
                                                    {"total", total},
                                                    {"vat", 10},
                                                    {"note", ""}}})}};
        const Receipt receipt{QStringLiteral("R"), QStringLiteral("T-000010"), QStringLiteral("Barra 1"),
                              total, snapshot};
        // The row holds the same snapshot as the returned Receipt, so a flow sees one set of
        // figures whether it starts from the object or from the database.
        test::seed(db(), test::ReceiptSeed{.id = receipt.id,
                                           .orderId = QStringLiteral("a1"),
                                           .number = receipt.number,
                                           .total = total,
                                           .label = receipt.label,
                                           .snapshot = compactJson(snapshot)});
        return receipt;
    }
    // Answers a refund form: units of the line, cash, a reason, confirmed.
    void scriptRefund(qint64 units) {
        // The key "0" stands for the receipt's single line, and the value is how many of its units
        // to give back.
        prompts.script(QVariant::fromValue(UnitsByLine{{QStringLiteral("0"), units}}));
        // The answer is a position in the list of methods: 0 is cash, 1 card and 2 Bizum.
        prompts.script(0);
        prompts.script(QStringLiteral("Frío"));
        prompts.script(true);
    }
    qint64 refunds() { return test::countOf(db(), "SELECT COUNT(*) FROM refunds"); }
    // Fills in the name and the NIF only. An empty taxId is enough for an albarán but leaves a
    // factura incomplete, which the tests use to provoke the refusal.
    static InvoiceInput customer(const QString& kind, const QString& taxId) {
        return {kind,
                {{QStringLiteral("name"), QStringLiteral("Bar Sol")}, {QStringLiteral("taxId"), taxId}}};
    }
};

// Three separate refunds of one unit have to add up to the 1000 charged, although 1000 does not
// divide by three.
TEST_F(DocumentFlowsTest, ALineRefundedUnitByUnitGivesBackItsWholeTotalThenNothingIsLeft) {
    const Receipt receipt = storedReceipt();
    QList<qint64> totals;
    for (int i = 0; i < 3; ++i) {
        scriptRefund(1);
        const std::optional<Receipt> refund = test::awaitTask(refundForm(*state, receipt));
        ASSERT_TRUE(refund);
        totals.append(refund->total);
        EXPECT_EQ(state->feedback().text, QStringLiteral("Devolución guardada."));
    }
    // The first two units give back 333 each, and the last takes what remains: 1000 - 666 = 334.
    // Refunding three times 333 would leave one cent that no unit could return.
    EXPECT_EQ(totals, (QList<qint64>{-333, -333, -334}));

    const QList<ScriptedPrompts::Asked>& asked = prompts.asked();
    // Three refunds of four sheets each: units, method, reason and confirmation. Sheet 4 is
    // therefore the first one of the second refund.
    ASSERT_EQ(asked.size(), 12);
    EXPECT_EQ(asked[0].title, QStringLiteral("Devolver unidades · T-000010"));
    EXPECT_EQ(asked[0].text,
              QStringLiteral(
                  "Solo unidades aún no devueltas. Se puede devolver hasta 10,00 €: lo realmente cobrado."));
    // The ceiling follows what earlier refunds gave back: 1000 - 333 = 667.
    EXPECT_EQ(asked[4].text,
              QStringLiteral("Solo unidades aún no devueltas. Se puede devolver hasta 6,67 €: lo "
                             "realmente cobrado."));
    EXPECT_EQ(asked[1].buttons,
              (QStringList{QStringLiteral("Efectivo"), QStringLiteral("Tarjeta · devolver fuera del TPV"),
                           QStringLiteral("Bizum · devolver fuera del TPV")}));
    // In cash the money is still in the drawer: the question asks to refund it.
    EXPECT_EQ(asked[3].title, QStringLiteral("Confirmar devolución"));
    EXPECT_EQ(
        asked[3].text,
        QStringLiteral("3,33 € · T-000010\n¿Devolver este importe en efectivo? Se conserva el original."));
    EXPECT_EQ(asked[3].buttons, (QStringList{QStringLiteral("Devolver"), QStringLiteral("Cancelar")}));

    // No answer is queued for this fourth attempt. The form ends with an empty result before its
    // first sheet, so the count of sheets stays at 12.
    EXPECT_FALSE(test::awaitTask(refundForm(*state, receipt)));
    EXPECT_EQ(state->feedback().text, QStringLiteral("Todas las unidades ya están devueltas."));
    EXPECT_EQ(prompts.asked().size(), 12);
    EXPECT_EQ(refunds(), 3);
}

TEST_F(DocumentFlowsTest, TheUnpaidPartIsNeverGivenBack) {
    // The three menus cost 3000, of which 2000 was collected and 1000 left unpaid. One unit is
    // worth 1000, so two units reach the ceiling exactly and three pass it.
    const Receipt receipt = storedReceipt(3000, 2000, 1000);
    // Only the units are answered, because asking for 3000 against 2000 collected ends the form
    // right after that sheet, before a method is chosen.
    prompts.script(QVariant::fromValue(UnitsByLine{{QStringLiteral("0"), 3}}));
    EXPECT_FALSE(test::awaitTask(refundForm(*state, receipt)));
    ASSERT_EQ(prompts.asked().size(), 1);
    EXPECT_EQ(prompts.asked()[0].text,
              QStringLiteral("Solo unidades aún no devueltas. Se puede devolver hasta "
                             "20,00 €: lo realmente cobrado, sin el impago."));
    EXPECT_EQ(snacks.last(), QStringLiteral("Solo se puede devolver lo cobrado: 20,00 €. El impago (10,00 €) "
                                            "no se devuelve. Elige menos unidades."));
    EXPECT_EQ(refunds(), 0);

    // The refused attempt wrote nothing, so the whole 2000 can still be given back. The limit is
    // inclusive.
    scriptRefund(2); // exactly what was collected
    const std::optional<Receipt> refund = test::awaitTask(refundForm(*state, receipt));
    ASSERT_TRUE(refund);
    EXPECT_EQ(refund->total, -2000);
}

// A Bizum refund is handed back before it is recorded: a receipt the store would not refund says
// so before any sheet, and an invoice issued meanwhile stops the form before the money is confirmed.
TEST_F(DocumentFlowsTest, ARefundTheStoreWouldRefuseIsRefusedBeforeTheMoneyIsAskedFor) {
    const Receipt receipt = storedReceipt();
    // Writes the invoice row straight into the database, without going through the flow under
    // test, so it can appear while a refund form is open.
    const auto invoice = [&](const char* number) {
        test::seed(db(), test::CustomerDocumentSeed{.id = QString::fromLatin1(number),
                                                    .number = QString::fromLatin1(number),
                                                    .receiptId = receipt.id,
                                                    .employeeId = owner.id});
    };
    const QString invoiced = QStringLiteral(
        "Este ticket tiene la factura FP-000004: la devolución no coincidiría con ella. Consulta con el "
        "gestor cómo documentarla.");

    // Answers are queued for the units and for the method, 2 being Bizum. The reason is left out
    // on purpose so that the form stops there.
    prompts.script(QVariant::fromValue(UnitsByLine{{QStringLiteral("0"), 1}}));
    prompts.script(2);
    // The task is kept in a variable instead of being awaited at once, because the test has to act
    // while the form is suspended on the reason sheet.
    auto form = refundForm(*state, receipt);
    ASSERT_EVENTUALLY(prompts.waiting());
    EXPECT_EQ(prompts.asked().last().title, QStringLiteral("Devolución"));
    invoice("FP-000004"); // issued at another terminal while the reason is typed
    prompts.answer(QStringLiteral("Frío"));
    EXPECT_FALSE(test::awaitTask(std::move(form)));
    // The three sheets are units, method and reason. A fourth would be the one declaring the money
    // handed back, and the invoice has to be noticed before it.
    ASSERT_EQ(prompts.asked().size(), 3) << "no confirmation of money handed back";
    EXPECT_EQ(snacks.last(), invoiced);

    // With the invoice already there when the form starts, the refusal comes before the units
    // sheet, so this call needs no queued answers.
    EXPECT_FALSE(test::awaitTask(refundForm(*state, receipt)));
    EXPECT_EQ(prompts.asked().size(), 3) << "nothing asked at all";
    EXPECT_EQ(snacks.last(), invoiced);
    EXPECT_EQ(refunds(), 0);
}

// A waiter without the right: the supervisor is asked and named before any sheet that declares money
// out, in every method; turned down, nothing is recorded and one sentence says so.
TEST_F(DocumentFlowsTest, ARefundIsAuthorisedBeforeItsMoneyIsDeclared) {
    const Receipt receipt = storedReceipt();
    signInAs(waiterId);
    // Queues the three answers that come before the authorisation and returns how many sheets had
    // been asked until then. The caller uses that number as an offset, so its checks cover the
    // coming run and not the earlier ones.
    const auto upToTheRight = [this](int method) {
        prompts.script(QVariant::fromValue(UnitsByLine{{QStringLiteral("0"), 1}}));
        prompts.script(method);
        prompts.script(QStringLiteral("Frío"));
        return prompts.asked().size();
    };
    const auto askedSince = [this](qsizetype from) { return askedKinds().mid(from); };
    const QStringList form{QStringLiteral("splitUnits"), QStringLiteral("choose"), QStringLiteral("text")};
    for (int method = 0; method < 3; ++method) {
        // The supervisor step can be turned down in two ways: nobody is chosen, or someone is
        // chosen and the PIN sheet is then closed. With three methods that makes six runs, and all
        // of them must end alike.
        for (const bool pinClosed : {false, true}) {
            // The list is compared whole further down, so sentences left by the previous run would
            // make that check fail.
            snacks.clear();
            const qsizetype from = upToTheRight(method);
            prompts.script(pinClosed ? QVariant(managerChoice()) : QVariant()); // the supervisor
            if (pinClosed)
                prompts.script(QVariant()); // the PIN sheet closed
            EXPECT_FALSE(test::awaitTask(refundForm(*state, receipt))) << method;
            EXPECT_EQ(askedSince(from), form + QStringList{QStringLiteral("choose")} +
                                            (pinClosed ? QStringList{QStringLiteral("pin")} : QStringList()))
                << method << ": no sheet of money";
            // Units, method and reason take the positions from, from + 1 and from + 2, which makes
            // the choice of supervisor the fourth sheet of the run.
            EXPECT_EQ(prompts.asked().at(from + 3).title, QStringLiteral("Autorizar: Devolver")) << method;
            EXPECT_EQ(snacks, QStringList{QStringLiteral("Devolución no registrada.")}) << method;
        }
    }
    EXPECT_EQ(refunds(), 0);
    // Giving up at the authorisation must leave no money movement either, not just no refund.
    EXPECT_EQ(test::countOf(db(), "SELECT COUNT(*) FROM moneyAdjustments"), 0);

    // Granted: the money is declared after the PIN, and the refund is saved once, naming who allowed it.
    const qsizetype from = upToTheRight(1);
    // The queue follows the order being tested: the manager, the PIN, and only then the
    // confirmation that the money went out.
    prompts.script(managerChoice());
    prompts.script(QStringLiteral("246802"));
    prompts.script(true);
    const std::optional<Receipt> refund = test::awaitTask(refundForm(*state, receipt));
    ASSERT_TRUE(refund);
    // One unit of three from a total of 1000. The six refused runs used up nothing, so this is
    // still the first share.
    EXPECT_EQ(refund->total, -333);
    EXPECT_EQ(askedSince(from), (form + QStringList{QStringLiteral("choose"), QStringLiteral("pin"),
                                                    QStringLiteral("confirm")}));
    EXPECT_EQ(prompts.asked().last().title, QStringLiteral("Confirmar salida de dinero"));
    EXPECT_EQ(refunds(), 1);
    // The two people are kept in separate columns: the manager who allowed the refund and the
    // waiter who was signed in and made it.
    EXPECT_EQ(*sql::text(db(), "SELECT authorisedBy FROM moneyAdjustments"), managerId);
    EXPECT_EQ(*sql::text(db(), "SELECT employeeId FROM moneyAdjustments"), waiterId);
}

TEST_F(DocumentFlowsTest, ACustomerDocumentIsMadeThenOfferedOnPaper) {
    test::FakePrinter printer(test::FakePrinter::Mode::ready);
    printerFor(QStringLiteral("ticket"), printer.port(), false);
    const Receipt receipt = storedReceipt();

    // A factura without a NIF is refused straight after the dialog. One sheet is asked in all, so
    // the offer to print is not reached.
    prompts.script(QVariant::fromValue(customer(QStringLiteral("factura"), QString())));
    EXPECT_FALSE(test::awaitTask(invoiceFor(*state, receipt, QStringLiteral("factura"))));
    EXPECT_EQ(snacks.last(), QStringLiteral("Completa la razón social y, para factura, el NIF."));
    EXPECT_EQ(prompts.asked().size(), 1);

    // The same empty NIF passes here because the kind is an albarán. The second answer accepts the
    // offer to print.
    prompts.script(QVariant::fromValue(customer(QStringLiteral("albaran"), QString())));
    prompts.script(true);
    EXPECT_TRUE(test::awaitTask(invoiceFor(*state, receipt, QStringLiteral("albaran"))));
    EXPECT_EQ(prompts.invoices().last().kind, QStringLiteral("albaran"));
    const ScriptedPrompts::Asked offer = prompts.asked().last();
    EXPECT_THAT(offer.title.toStdString(), testing::EndsWith(" creado"));
    EXPECT_EQ(offer.text, QStringLiteral("Documento para Bar Sol. ¿Imprimirlo ahora?"));
    EXPECT_THAT(snacks.last().toStdString(), HasSubstr("(original): "));
    EXPECT_THAT(printer.received().toStdString(), HasSubstr("Bar Sol"));

    // Declining the paper still made the document.
    prompts.script(QVariant::fromValue(customer(QStringLiteral("factura"), QStringLiteral("B12345678"))));
    // The document is saved before the paper is offered, so the flow still returns true when
    // printing is declined. The table then holds two rows, this factura and the earlier albarán.
    prompts.script(false);
    EXPECT_TRUE(test::awaitTask(invoiceFor(*state, receipt, QStringLiteral("factura"))));
    EXPECT_EQ(test::countOf(db(), "SELECT COUNT(*) FROM customerDocuments"), 2);
}

TEST_F(DocumentFlowsTest, ACustomerWithTheBusinessesOwnNifIsAskedAboutBeforeTheDocument) {
    const Receipt receipt = storedReceipt();
    // The business takes the NIF that the customers below will type, which is what sets off the
    // question.
    test::setOption(*store, QStringLiteral("businessTaxId"), QStringLiteral("B12345678"));
    const QString sentence = QStringLiteral("El NIF del cliente es el del propio negocio. ¿Continuar?");
    // Counts over the whole test, so the expected values build up: 1 after the corrected albarán,
    // 2 after the factura that goes on, and still 2 at the end.
    const auto asksOwnNif = [this, &sentence] {
        return std::count_if(
            prompts.asked().cbegin(), prompts.asked().cend(),
            [&sentence](const ScriptedPrompts::Asked& asked) { return asked.text == sentence; });
    };

    // "Corregir" opens the dialog again with what was typed; another NIF then goes through. An
    // albarán is asked about too.
    prompts.script(QVariant::fromValue(customer(QStringLiteral("albaran"), QStringLiteral("b-1234 5678"))));
    // False chooses to correct. The flow then goes back to the dialog, so the next answer in the
    // queue is a second set of customer data and not a reply about paper.
    prompts.script(false);
    prompts.script(QVariant::fromValue(customer(QStringLiteral("albaran"), QStringLiteral("A87654321"))));
    prompts.script(false); // no paper
    EXPECT_TRUE(test::awaitTask(invoiceFor(*state, receipt, QStringLiteral("albaran"))));
    // The NIF was typed as "b-1234 5678" and the business has "B12345678". The question still
    // comes, so letter case, hyphens and spaces do not count in the comparison. The second NIF
    // differs and raises no question.
    EXPECT_EQ(asksOwnNif(), 1);
    // The second dialog opens with the NIF exactly as it was typed, hyphen and space included, and
    // not in the form used to compare it.
    ASSERT_EQ(prompts.invoices().size(), 2);
    EXPECT_EQ(prompts.invoices().last().customer.value(QStringLiteral("taxId")),
              QStringLiteral("b-1234 5678"));
    // Two rounds of the dialog make one document, since nothing is saved until the question is
    // settled.
    EXPECT_EQ(test::countOf(db(), "SELECT COUNT(*) FROM customerDocuments"), 1);

    // "Continuar" keeps it.
    prompts.script(QVariant::fromValue(customer(QStringLiteral("factura"), QStringLiteral("B12345678"))));
    // True goes on with the same NIF, and the false after it declines the paper.
    prompts.script(true);
    prompts.script(false);
    EXPECT_TRUE(test::awaitTask(invoiceFor(*state, receipt, QStringLiteral("factura"))));
    EXPECT_EQ(asksOwnNif(), 2);
    EXPECT_EQ(test::countOf(db(), "SELECT COUNT(*) FROM customerDocuments"), 2);

    // A business still on the placeholder asks nothing (the store then refuses a second invoice).
    test::setOption(*store, QStringLiteral("businessTaxId"), QStringLiteral("FICTICIO"));
    prompts.script(QVariant::fromValue(customer(QStringLiteral("factura"), QStringLiteral("FICTICIO"))));
    test::awaitTask(invoiceFor(*state, receipt, QStringLiteral("factura")));
    // The total stays at 2: customer and business have the same text here, yet no question was
    // added.
    EXPECT_EQ(asksOwnNif(), 2);
}

TEST_F(DocumentFlowsTest, AnInvoiceWaitsForTheManagersPinAndKeepsWhatWasTyped) {
    const Receipt receipt = storedReceipt();
    signInAs(waiterId);
    // Kept in a constant because the same data answers both rounds of the dialog, before and after
    // the authorisation is turned down.
    const InvoiceInput typed = customer(QStringLiteral("factura"), QStringLiteral("B12345678"));
    // The answers run in this order: dialog, no supervisor, dialog again, manager, wrong PIN,
    // right PIN, no paper. Turning down the supervisor leads back to the dialog, while a wrong PIN
    // repeats only the PIN sheet.
    prompts.script(QVariant::fromValue(typed));
    prompts.script(QVariant()); // nobody chosen to authorise
    prompts.script(QVariant::fromValue(typed));
    prompts.script(managerChoice());
    prompts.script(QStringLiteral("000000")); // refused: the PIN sheet stays for another try
    prompts.script(QStringLiteral("246802"));
    prompts.script(false); // no paper
    EXPECT_TRUE(test::awaitTask(invoiceFor(*state, receipt, QStringLiteral("factura"))));

    EXPECT_EQ(prompts.pinRefusals(), QStringList{QStringLiteral("PIN incorrecto.")});
    const QList<InvoiceRequest> shown = prompts.invoices();
    ASSERT_EQ(shown.size(), 2);
    // The first dialog opens empty. The second is given the kind and the customer typed in the
    // first, so the waiter does not have to enter them again.
    EXPECT_TRUE(shown[0].customer.isEmpty());
    EXPECT_EQ(shown[1].kind, QStringLiteral("factura"));
    EXPECT_EQ(shown[1].customer.value(QStringLiteral("taxId")), QStringLiteral("B12345678"));
    EXPECT_EQ(shown[1].customer.value(QStringLiteral("name")), QStringLiteral("Bar Sol"));
    EXPECT_TRUE(snacks.isEmpty()) << "turning down the supervisor is no failure";
    EXPECT_EQ(test::countOf(db(), "SELECT COUNT(*) FROM customerDocuments"), 1);
    // The audit entry belongs to the waiter who made the document; the manager who authorised it
    // is named in the detail text.
    EXPECT_EQ(*sql::text(db(), "SELECT actor FROM audit WHERE action = 'customerDocumentCreated'"), waiterId);
    EXPECT_TRUE(sql::text(db(), "SELECT detail FROM audit WHERE action = 'customerDocumentCreated'")
                    ->startsWith(QStringLiteral("Autorizado por ") + managerId));
}

TEST_F(DocumentFlowsTest, ACorrectionWhoseAuthorisationIsTurnedDownShowsNothing) {
    const Receipt receipt = storedReceipt();
    paidIn(1000);
    signInAs(waiterId);
    DocumentDetailPage page(*state, receipt.id, {}, {});
    // Queues one whole correction up to the authorisation. The last answer decides how that goes:
    // an empty one means nobody was chosen.
    const auto answer = [this](QVariant supervisor) {
        prompts.script(0); // the payment
        prompts.script(0); // the method
        prompts.script(QStringLiteral("Era tarjeta"));
        prompts.script(std::move(supervisor));
    };
    answer(QVariant()); // nobody chosen
    test::awaitTask(page.correctPayment());
    // This time a supervisor is chosen, so one more answer is needed for the PIN sheet, and
    // closing that sheet must end as silently as choosing nobody.
    answer(managerChoice());
    prompts.script(QVariant()); // the PIN sheet closed
    test::awaitTask(page.correctPayment());
    EXPECT_EQ(prompts.asked().last().kind, QStringLiteral("pin"));
    EXPECT_TRUE(snacks.isEmpty());
    EXPECT_FALSE(state->feedback().text.has_value());
    // The page is not shown in this test, so isVisible would be false for the label in any case.
    // isHidden tells whether the label itself was hidden, which is what matters here.
    EXPECT_TRUE(test::WindowProbe(page).find<QLabel>(QStringLiteral("detail-notice"))->isHidden());
    EXPECT_EQ(test::countOf(db(), "SELECT COUNT(*) FROM paymentCorrections"), 0);
}

TEST_F(DocumentFlowsTest, APrintOrExportTheUserCancelledIsToldAndLeavesNoTrace) {
    const Receipt receipt = storedReceipt();
    // The invoice is made directly through the store operations, so no dialog is asked and no
    // queued answer is used up.
    const Json invoice = CustomerDocumentOperations(*store).convertToInvoice(
        receipt.id, customer(QStringLiteral("factura"), QStringLiteral("B1")).customer,
        QStringLiteral("factura"), QStringLiteral("op-1"));
    const QString invoiceId = jsonTextForm(invoice["id"]);
    // No printer set up: the system dialog opens and the user cancels it.
    DocumentDetailPage invoicePage(*state, invoiceId, {}, {});
    test::awaitTask(invoicePage.reprint());
    EXPECT_EQ(snacks.last(), QStringLiteral("Impresión cancelada. El documento queda en Tickets."));

    DocumentDetailPage receiptPage(*state, receipt.id, {}, {});
    // Reads the print records again on each call and counts those with the purpose "export", so it
    // can be compared before and after an export.
    const auto exports = [this, &receipt] {
        int count = 0;
        for (const DocumentPrint& print : DocumentPrinting(*store).documentPrints(receipt.id))
            count += print.purpose == QStringLiteral("export") ? 1 : 0;
        return count;
    };
    QTemporaryDir folder;
    // An empty answer to the question of where to save cancels the export. It runs before the
    // successful one so that both the record count and the folder can be checked while still
    // empty.
    prompts.script(QVariant());
    test::awaitTask(receiptPage.exportPdf());
    EXPECT_EQ(exports(), 0);
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
    const QString path = folder.filePath(QStringLiteral("T-000010.pdf"));
    // With a path given, the same action writes the file and leaves exactly one export record.
    prompts.script(path);
    test::awaitTask(receiptPage.exportPdf());
    EXPECT_EQ(exports(), 1);
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(state->feedback().text, QStringLiteral("PDF guardado: ") + path);
}

TEST_F(DocumentFlowsTest, ARecoveryWhosePaperIsCancelledIsKeptOnceAndSaysSo) {
    const Receipt receipt = storedReceipt(3000, 2000, 1000);
    // No printer set up: the system dialog opens and the user cancels it.
    DocumentDetailPage page(*state, receipt.id, {}, {});
    // The receipt was left with 1000 unpaid, and the recovery below is for that whole amount.
    prompts.script(QVariant::fromValue(PaymentInput(1000, 0, 2000, 0, false, QString(), true)));
    test::awaitTask(page.recoverWriteOff(receipt, 1000));
    // The recovery is recorded even though its paper was cancelled. That is why the sentence warns
    // against charging again: a second charge would collect the same debt twice.
    EXPECT_EQ(test::countOf(db(), "SELECT COUNT(*) FROM moneyAdjustments WHERE kind = 'writeOffRecovery'"),
              1);
    EXPECT_EQ(snacks.last(), QStringLiteral("Cobro guardado. Impresión cancelada; no vuelvas a cobrar."));
}

TEST_F(DocumentFlowsTest, ACashRefundOpensTheDrawerBeforeTheHandingOverAndSaysSoOnTheRefund) {
    test::FakePrinter printer(test::FakePrinter::Mode::ready);
    printerFor(QStringLiteral("ticket"), printer.port(), true);
    option(option::abrirCajonEfectivo, true);
    const Receipt receipt = storedReceipt();
    // A QPointer turns null when its page is destroyed, so the test can tell a live page from one
    // already deleted.
    QList<QPointer<DocumentDetailPage>> opened;
    // Stands in for the real opener and only collects the pages. They are not shown and stay
    // alive, so the test deletes them itself at the end.
    state->wiring().pageOpener = [&opened](QWidget* page) -> QCoro::Task<void> {
        opened.append(qobject_cast<DocumentDetailPage*>(page));
        co_return;
    };
    DocumentDetailPage page(*state, receipt.id, {}, {});
    // ESC and p begin the ESC/POS command that opens a cash drawer. Only these two bytes are
    // searched for, whatever parameters follow them.
    const QByteArray pulse("\x1b\x70", 2);
    // Gives an empty text both when there is no label and when it is hidden, since in either case
    // the user reads nothing.
    const auto notice = [](QWidget& shown) {
        auto* label = shown.findChild<QLabel*>(QStringLiteral("detail-notice"));
        return label && !label->isHidden() ? label->text().toStdString() : std::string();
    };

    // This covers the four sheets up to the confirmation. The later one about handing over the
    // money has no answer queued, so the flow stops on it and the drawer can be checked at that
    // moment.
    scriptRefund(1);
    auto flow = page.refund();
    ASSERT_EVENTUALLY_WITHIN(prompts.waiting(), 20000);
    // Asked to refund before the write; the handing over only once the drawer has opened.
    const QList<ScriptedPrompts::Asked> asked = prompts.asked();
    // Guards the two positions read from the end of the list, which would be out of range with
    // fewer sheets.
    ASSERT_GE(asked.size(), 2);
    EXPECT_EQ(asked[asked.size() - 2].title, QStringLiteral("Confirmar devolución"));
    EXPECT_THAT(asked[asked.size() - 2].text.toStdString(), HasSubstr("¿Devolver este importe en efectivo?"));
    EXPECT_EQ(asked.last().title, QStringLiteral("Entrega el dinero"));
    EXPECT_THAT(asked.last().text.toStdString(),
                HasSubstr("Cajón abierto. Confirma que has devuelto el dinero al cliente."));
    EXPECT_EQ(asked.last().buttons, QStringList{QStringLiteral("Dinero entregado")});
    // The printer has already received the pulse and the drawer event is already stored while the
    // cashier is still being asked to hand over the money.
    EXPECT_EQ(printer.received().count(pulse), 1);
    EXPECT_EQ(sql::text(db(), "SELECT group_concat(kind) FROM drawerEvents"), QStringLiteral("cashRefund"));
    // The page of the refund has to wait until the cashier has confirmed the handing over.
    EXPECT_TRUE(opened.isEmpty());
    // The sheet has a single button, so there is nothing to choose and an empty answer is enough
    // to let the flow go on.
    prompts.answer(QVariant());
    test::awaitTask(std::move(flow));

    ASSERT_EQ(opened.size(), 1) << "the refund document opens over the sale's";
    ASSERT_TRUE(opened[0]);
    // The number of the refund is matched by its shape only; the amount is one unit of the three,
    // 3,33 €.
    EXPECT_THAT(notice(*opened[0]), testing::MatchesRegex("Devolución [A-Z]+-?[0-9]+ guardada: 3,33 € en "
                                                          "efectivo\\. Cajón abierto; dinero entregado "
                                                          "al cliente\\."));
    EXPECT_THAT(notice(*opened[0]), HasSubstr(opened[0]->model().title().toStdString()))
        << "the page opened is the refund the notice names";
    EXPECT_EQ(notice(page), std::string()) << "nothing is said on the page underneath";

    // By card the money goes back outside the terminal: confirmed before, no pulse, no word of the drawer.
    prompts.script(QVariant::fromValue(UnitsByLine{{QStringLiteral("0"), 1}}));
    // Position 1 is the card. The four answers are the whole flow this time, because no sheet
    // about the drawer follows the confirmation.
    prompts.script(1);
    prompts.script(QStringLiteral("Frío"));
    prompts.script(true);
    test::awaitTask(page.refund());
    EXPECT_EQ(prompts.asked().last().title, QStringLiteral("Confirmar salida de dinero"));
    EXPECT_THAT(prompts.asked().last().text.toStdString(),
                HasSubstr("Confirma que has devuelto el dinero al cliente."));
    ASSERT_EQ(opened.size(), 2);
    EXPECT_THAT(notice(*opened[1]), testing::MatchesRegex("Devolución [A-Z]+-?[0-9]+ guardada: 3,33 €\\."));
    // The count covers everything the printer has received since the start, so 1 means that the
    // card refund added no pulse to the one for cash.
    EXPECT_EQ(printer.received().count(pulse), 1);
    for (const QPointer<DocumentDetailPage>& shown : opened)
        delete shown.data();
}

TEST(WriteOffProofTest, NamesEveryMethodUsedAndTheRest) {
    // The figures agree with one another: 500 in cash plus 1000 by card make the 1500 collected,
    // and 2000 tendered against the 500 in cash leaves 1500 of change. Bizum is 0 and must not get
    // a line of its own.
    const Json result{{"number", "PR-000001"},
                      {"operationId", "op-7"},
                      {"at", "2026-05-15T10:30:00.000Z"},
                      {"employee", "Olga"},
                      {"amount", 1500},
                      {"methods", {{"cash", 500}, {"card", 1000}, {"bizum", 0}}},
                      {"tendered", 2000},
                      {"change", 1500},
                      {"remaining", 250},
                      {"legend", "FISCAL NO CONECTADO · CONTROL INTERNO"}};
    // The time is given in UTC and printed in local time, so the expected text uses the same
    // formatter and the test holds in whatever time zone it runs.
    EXPECT_EQ(writeOffProofText(result),
              QStringLiteral("Ticket original: PR-000001\nReferencia: op-7\n") +
                  formatLocalDateTime(QStringLiteral("2026-05-15T10:30:00.000Z")) +
                  QStringLiteral(" · Olga\nCobrado: 15,00 €\nEfectivo: 5,00 €\nTarjeta: 10,00 €\n"
                                 "Entregado: 20,00 € · Cambio: 15,00 €\nPendiente: 2,50 €\n"
                                 "Justificante de cobro. No es una nueva venta.\n"
                                 "FISCAL NO CONECTADO · CONTROL INTERNO"));
}

// 9,10 € paid with a 10 € note: the cashier is told the change to hand back.
TEST(WriteOffProofTest, TheNoticeSaysTheChangeAndWhatIsStillUnpaid) {
    // The debt is 910 in all four cases, amount plus remaining. The change is named when it is
    // above zero. What is still unpaid is left out only when there is change and nothing remains,
    // as in the first case; with no change it is stated even when it is 0,00 €.
    const struct {
        qint64 amount, tendered, change, remaining;
        const char* notice;
    } cases[] = {
        {910, 1000, 90, 0, "Impago recuperado: 9,10 €. Cambio: 0,90 €."},
        {500, 1000, 500, 410, "Impago recuperado: 5,00 €. Cambio: 5,00 €. Pendiente: 4,10 €."},
        {910, 910, 0, 0, "Impago recuperado: 9,10 €. Pendiente: 0,00 €."},
        {300, 0, 0, 610, "Impago recuperado: 3,00 €. Pendiente: 6,10 €."},
    };
    // The expected texts are plain char literals with a euro sign, so they have to be decoded as
    // UTF-8 to compare equal.
    for (const auto& c : cases)
        EXPECT_EQ(writeOffRecoveredNotice({{"amount", c.amount},
                                           {"tendered", c.tendered},
                                           {"change", c.change},
                                           {"remaining", c.remaining}}),
                  QString::fromUtf8(c.notice));
}

TEST_F(DocumentFlowsTest, TheReceiptDialogOpensTheDocumentOnlyForWhoMaySeeIt) {
    const Receipt receipt = storedReceipt();
    QStringList opened;
    // The opener receives the page and has to dispose of it. Only its object name is kept, because
    // the page no longer exists when the check runs.
    state->wiring().pageOpener = [&opened](QWidget* page) -> QCoro::Task<void> {
        opened.append(page->objectName());
        delete page;
        co_return;
    };
    prompts.script(true); // "Ver ficha"
    test::awaitTask(flows().receiptDialog(receipt));
    EXPECT_EQ(opened, QStringList{QStringLiteral("document-detail-page")});

    // Takes the history right away from the waiter role before the waiter signs in, so the second
    // dialog is built for someone who may not see documents.
    StaffOperations(*store).saveStaffPermissions(StaffRole::waiter, Json{{"history", false}});
    signInAs(waiterId);
    prompts.script(false);
    test::awaitTask(flows().receiptDialog(receipt));
    // Without the right the button that opens the document is not offered at all, instead of being
    // offered and then refused.
    EXPECT_EQ(prompts.asked().last().buttons,
              (QStringList{QStringLiteral("Cerrar"), QStringLiteral("Imprimir ticket")}));
    EXPECT_EQ(opened.size(), 1);
}

TEST(ReceiptSheetTest, PrintRunsOnceAtATimeOutlivesTheDialogAndClosesItOncePrinted) {
    // Holding the print action on a prompt lets the test decide when it ends, and so look at the
    // button while a print is under way.
    ScriptedPrompts gate; // each run waits for an answer here
    int runs = 0;
    bool fail = false;
    bool printed = false;
    ReceiptRequest request;
    request.title = QStringLiteral("Cobro T-1");
    // The run is counted before the wait, so the counter tells how many prints were started and
    // not how many finished. The flags are read after the wait, so they can be set at any time
    // before the answer.
    request.print = [&]() -> QCoro::Task<bool> {
        ++runs;
        ConfirmRequest wait;
        co_await gate.confirm(std::move(wait));
        if (fail)
            throw PosException(QStringLiteral("Sin papel."));
        co_return printed;
    };
    auto* sheet = new ReceiptSheet(request);
    // The request carries a title and a print action and nothing for opening a document, so that
    // button is missing.
    EXPECT_FALSE(test::WindowProbe(*sheet).find<QPushButton>(QStringLiteral("receipt-open")));
    OnceButton* print = sheet->printButton();
    ASSERT_TRUE(print);
    EXPECT_EQ(print->objectName(), QStringLiteral("receipt-print"));

    print->click();
    EXPECT_FALSE(print->isEnabled());
    // This second run finishes without any answer at the gate and without starting a print. If it
    // did start one, it would wait here for an answer that nobody gives.
    test::awaitTask(print->run()); // a second tap while printing
    EXPECT_EQ(runs, 1);
    // printed is still false, so this run ends without paper. The events are processed so that the
    // button's state is settled before it is checked.
    gate.answer(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(print->isEnabled()) << "nothing printed: offered again";
    EXPECT_FALSE(sheet->answered());

    // An exception from the print action must free the button as well. run is called directly
    // instead of clicking, so that the test holds the task and the exception reaches it.
    fail = true;
    QCoro::Task<void> failing = print->run();
    gate.answer(true);
    EXPECT_THROW(test::awaitTask(std::move(failing)), PosException);
    EXPECT_TRUE(print->isEnabled());

    fail = false;
    printed = true;
    // With printed set, the action returns true, and that is the one outcome that closes the
    // sheet.
    print->click();
    gate.answer(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(sheet->answered()) << "printed: the dialog goes";
    // The sheet answers false when it closes after printing: the user printed and did not ask to
    // open the document.
    EXPECT_EQ(sheet->result().result(), QVariant(false));

    // A second sheet from the same request is deleted in the middle of a print. The run must not
    // touch the destroyed button when it resumes.
    auto* other = new ReceiptSheet(request);
    other->printButton()->click();
    delete other; // closed while printing: the print still ends
    gate.answer(true);
    QCoreApplication::processEvents();
    // Four prints were started: the one without paper, the one that failed, the one that succeeded
    // and the one that outlived its sheet. The second tap adds none.
    EXPECT_EQ(runs, 4);
    delete sheet;
}

TEST(InvoiceDialogTest, AnswersTheChosenKindAndEveryFieldTrimmed) {
    // The request asks for an albarán so that choosing factura later is a real change and shows
    // that the two buttons exclude each other.
    InvoiceDialog dialog(
        InvoiceRequest{Receipt{QStringLiteral("r1"), QStringLiteral("T-1"), QString(), 1250, {}},
                       QStringLiteral("albaran")});
    EXPECT_EQ(dialog.model().title(), QStringLiteral("Convertir T-1 · 12,50 €"));
    const test::WindowProbe ui{dialog};
    // The usual discount says, where it is typed, that it changes no amount.
    auto* discountNote = ui.find<QLabel>(QStringLiteral("invoice-discount-note"));
    ASSERT_TRUE(discountNote);
    EXPECT_TRUE(discountNote->text().contains(QStringLiteral("no cambia el importe")));
    auto* factura = ui.find<QPushButton>(QStringLiteral("invoice-kind-factura"));
    auto* albaran = ui.find<QPushButton>(QStringLiteral("invoice-kind-albaran"));
    ASSERT_TRUE(factura && albaran);
    EXPECT_TRUE(albaran->property("chosen").toBool());
    EXPECT_FALSE(factura->property("chosen").toBool());
    // Choosing the factura also changes what the form demands: from here on the NIF is required,
    // so the first accept below is refused.
    factura->click();
    EXPECT_TRUE(factura->property("chosen").toBool());
    EXPECT_FALSE(albaran->property("chosen").toBool());
    // The spaces are typed on purpose, to tell the text kept in the field from the trimmed text in
    // the answer.
    dialog.entry(QStringLiteral("name"))->field()->setText(QStringLiteral("  Bar Sol "));
    // Blanks replace the country that the dialog offers by default. The answer must then be empty
    // and must not fall back to that default.
    dialog.entry(QStringLiteral("country"))->field()->setText(QStringLiteral("   "));
    auto* accept = ui.find<QPushButton>(QStringLiteral("invoice-accept"));
    accept->click();
    // An invoice without the NIF is refused in the dialog, which keeps what was typed.
    auto* refusal = ui.find<QLabel>(QStringLiteral("invoice-refusal"));
    ASSERT_TRUE(refusal);
    EXPECT_FALSE(dialog.answered());
    EXPECT_FALSE(refusal->isHidden());
    EXPECT_EQ(refusal->text(), QStringLiteral("Completa la razón social y, para factura, el NIF."));
    // A refusal leaves the field as typed, outer spaces included. Trimming applies to the answer
    // and does not rewrite what the user sees.
    EXPECT_EQ(dialog.entry(QStringLiteral("name"))->text(), QStringLiteral("  Bar Sol "));
    // Changing the text is enough to hide the refusal, before accept is pressed again. The
    // trailing space checks the trimming of this field too.
    dialog.entry(QStringLiteral("taxId"))->field()->setText(QStringLiteral("B12345678 "));
    EXPECT_TRUE(refusal->isHidden()) << "the next change hides it";
    accept->click();

    ASSERT_TRUE(dialog.answered());
    const InvoiceInput input = dialog.result().result().value<InvoiceInput>();
    EXPECT_EQ(input.kind, QStringLiteral("factura"));
    // All nine fields are in the answer, including those left empty, so a blank field is present
    // with an empty value and not missing.
    EXPECT_EQ(input.customer.size(), 9);
    EXPECT_EQ(input.customer.value(QStringLiteral("name")), QStringLiteral("Bar Sol"));
    EXPECT_EQ(input.customer.value(QStringLiteral("country")), QString());
    EXPECT_EQ(input.customer.value(QStringLiteral("taxId")), QStringLiteral("B12345678"));
}

TEST(InvoiceDialogTest, UntouchedItOffersSpainAsTheCountry) {
    // The model is used without a dialog, so its result is what the form would answer if the user
    // typed nothing. The country is the only field with a starting value.
    InvoiceDialogModel model(InvoiceRequest{Receipt{}, QStringLiteral("factura")});
    const InvoiceInput input = model.result();
    for (const InvoiceField& field : InvoiceDialogModel::fields())
        EXPECT_EQ(input.customer.value(field.key),
                  field.key == QStringLiteral("country") ? QStringLiteral("España") : QString())
            << field.key.toStdString();
}

} // namespace
