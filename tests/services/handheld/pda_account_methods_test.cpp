/*
 * Drives a running PdaServer through a test client, as a waiter's phone would, and checks both the
 * answers and what reaches the database. Accounts are opened, filled, sent to preparation,
 * corrected and charged, with the same operation id repeated to stand for a lost answer.
 * PrintHooks replaces the terminal's printing with counters that can fail or be held, except in
 * one test that prints to loopback printers. A plain send is answered before its print has
 * finished, so tests wait for the hook's count, while a charge waits for its round and reports the
 * outcome.
 */
#include "pda_methods_fixture.h"

#include "data/printing/print_job_operations.h"
#include "data/printing/printer_operations.h"
#include "data/settings/tpv_operations.h"
#include "services/printing/print_service.h"
#include "support/fake_printer.h"

namespace norvan::test {
namespace {

// Takes base by value, so the caller's arguments stay intact for other cases. Keys in changes
// overwrite those of the same name.
Json changedArgs(Json base, const Json& changes) {
    base.update(changes);
    return base;
}

// The answer to a send, the same whether the print later works or fails, since it is given before
// the outcome is known.
const QString kSaved =
    QStringLiteral("Guardada en el TPV. Comprueba allí la impresión; no se confirma papel desde la PDA.");

// The main screen's two print hooks as counters: a preparation print may fail or be held; one that
// succeeds leaves the account's tickets sent and unconfirmed, as a printer that takes them does.
struct PrintHooks {
    int preparations = 0;
    int receipts = 0;
    bool failPreparation = false;
    // When set, a preparation print stops at this point until the test completes it.
    std::optional<PdaCompletion> hold;
    // The actor's id for each preparation print, or an empty string when the session has none. It
    // is taken after the hold, so it shows who the print runs as once it resumes.
    QStringList printedAs;
    QStringList terminalTold; // rounds that did not print, as the terminal hears of them

    // The callbacks capture this, so the PrintHooks must stay in place for as long as the server
    // can call them.
    void install(PdaServerOptions& options) {
        options.onPreparation = [this](PosStore& store, QString orderId) -> QCoro::Task<void> {
            // Counted before the hold and before a failure, so a test can wait for a print to have
            // begun even if it never ends well.
            ++preparations;
            if (hold) {
                // The coroutine waits on its own copy, and complete() called on the member
                // releases it. The copy therefore stays valid even if the member is reset during
                // the wait.
                const PdaCompletion wait = *hold;
                co_await wait;
            }
            printedAs.append(store.session().actor ? store.session().actor->id : QString());
            // Throws before any job is claimed, so a failed round leaves its jobs pending.
            if (failPreparation)
                throw PosException(QStringLiteral("Revisa los destinos pendientes en Impresión."));
            PrintJobOperations jobs(store);
            for (const PrintJob& job : jobs.printJobs()) {
                // Skips other accounts, and jobs that an earlier round has already dealt with, so
                // that a job is never submitted twice.
                if (job.orderId != orderId || job.status != QLatin1String("pending"))
                    continue;
                // The claim comes first because the outcome is recorded against a claimed job.
                jobs.claimPrintJob(job.id, false);
                jobs.recordClaimedOutcome(job.id, QStringLiteral("submitted"), QStringLiteral("Recibido."));
            }
        };
        options.onRoundUnprinted = [this](QString sentence) { terminalTold.append(sentence); };
        options.onReceipt = [this](PosStore&, Receipt) -> QCoro::Task<QString> {
            ++receipts;
            co_return QStringLiteral(
                "Entregado a Barra. Comprueba el papel; el móvil no confirma salida física.");
        };
    }
};

class PdaAccountMethodsTest : public PdaMethodsTest {
protected:
    // Starts the server with the counting hooks in place. Switches such as failPreparation can
    // still be changed afterwards, because the callbacks read them on each call.
    PdaServer& serve() {
        PdaServerOptions made = options();
        made.onChanged = [this] { ++changes; };
        hooks.install(made);
        return startServer(std::move(made));
    }
    // Opens an account without a table and returns its id. With the default operation id a second
    // call is a retry and gives the same account, so a test that wants several accounts must pass
    // its own ids.
    QString openBar(PdaTestClient& client, const char* operation = "open-000001") {
        return text(dataOf(act(client, QStringLiteral("open"), {{"operationId", operation}}))["id"]);
    }

    PrintHooks hooks;
    int changes = 0;
};

TEST_F(PdaAccountMethodsTest, AWaiterOpensAddsSendsAndChargesABarAccount) {
    serve();
    PdaTestClient client(server->port());
    const Json opened = act(client, QStringLiteral("open"), {{"operationId", "open-000001"}});
    ASSERT_EQ(codeOf(opened), QStringLiteral("ok")) << opened.dump();
    const Json account = dataOf(opened);
    EXPECT_EQ(account["label"], "Barra PDA");
    EXPECT_EQ(account["lines"], Json::array());
    EXPECT_EQ(account["personal"], Json({{"favorites", Json::array()}, {"recent", Json::array()}}));
    EXPECT_EQ(account["onlineLinked"], false);
    const std::string order = account["id"].get<std::string>();

    const Json added =
        dataOf(act(client, QStringLiteral("add"),
                   {{"order", order}, {"product", "cafe"}, {"quantity", 2}, {"operationId", "add-0000001"}}));
    ASSERT_EQ(added["lines"].size(), 1u) << added.dump();
    // Two coffees at 1625 cents each. Nothing has been sent yet, so kitchenSent is still 0.
    EXPECT_EQ(added["total"], 3250);
    EXPECT_EQ(added["lines"][0]["kitchenSent"], 0);

    const Json sent =
        dataOf(act(client, QStringLiteral("send"), {{"order", order}, {"operationId", "send-000001"}}));
    EXPECT_EQ(sent["queuedUnits"], 2) << sent.dump();
    EXPECT_EQ(text(sent["delivery"]), kSaved);
    // The send is answered while its print may still be running. Waiting here lets that round
    // finish before the charge, which then has no unsent units to report in its delivery text.
    ASSERT_EVENTUALLY(hooks.preparations == 1);

    // The expected amounts say what the phone was showing when the waiter charged. Cash covers the
    // whole 3250, and 5000 tendered gives the 1750 of change checked below.
    const Json pay = {{"order", order},
                      {"print", true},
                      {"expectedTotal", 3250},
                      {"expectedPending", 3250},
                      {"cash", 3250},
                      {"card", 0},
                      {"bizum", 0},
                      {"tendered", 5000},
                      {"operationId", "pay-0000001"}};
    const Json paid = dataOf(act(client, QStringLiteral("pay"), pay));
    EXPECT_EQ(paid["closed"], true) << paid.dump();
    EXPECT_FALSE(paid.contains("lines"));
    EXPECT_EQ(paid["change"], 1750);
    EXPECT_EQ(paid["paymentSaved"], true);
    const QString number = text(paid["receiptNumber"]);
    ASSERT_FALSE(number.isEmpty());
    EXPECT_EQ(text(paid["delivery"]),
              QStringLiteral("Cobro ") + number +
                  QStringLiteral(" guardado en el TPV. Entregado a Barra. Comprueba el papel; "
                                 "el móvil no confirma salida física."));

    // The answer was lost: the same operation again records nothing and prints nothing.
    const Json again = dataOf(act(client, QStringLiteral("pay"), pay));
    EXPECT_EQ(text(again["delivery"]),
              QStringLiteral("Cobro ") + number +
                  QStringLiteral(
                      " guardado en el TPV. No se repite la impresión al recuperar el cobro. Comprueba el "
                      "papel y Tickets en el TPV."));
    // The change is the first answer's and is not worked out again, though the account is closed
    // by now. One receipt and one payment show that the repeat only read what was saved.
    EXPECT_EQ(again["change"], 1750);
    EXPECT_EQ(hooks.receipts, 1);
    EXPECT_EQ(countOf(db(), "SELECT count(*) FROM payments"), 1);

    const Json closed = act(client, QStringLiteral("order"), {{"order", order}});
    EXPECT_EQ(codeOf(closed), QStringLiteral("closed"));
    EXPECT_EQ(messageOf(closed), QStringLiteral("La cuenta ya no está abierta. Compruébala en el TPV."));
    // One notification at least for each of the four writes: open, add, send and pay. The retry
    // and the refused read are not counted on, so the check is a lower bound.
    EXPECT_GE(changes, 4);
}

// A phone cannot ask whether unsent units were served: its payment, a part too, sends them, prints
// the round and says how the paper went, so a dish paid for is always cooked or its failure seen.
TEST_F(PdaAccountMethodsTest, AChargeSendsWhatWasNotSentAndSaysHowItsPaperWent) {
    const QString sent = QStringLiteral("2 unidades enviadas a preparación al cobrar. ");
    const QString failed = QStringLiteral("Revisa los destinos pendientes en Impresión.");
    const QString unseen = QStringLiteral("Comprueba el papel; el móvil no confirma salida física.");
    // Three outcomes of one charge on two unsent coffees: closed with the paper sent, closed with
    // the print failing, and 1000 of the 3250 paid, which leaves the account open. A failed print
    // changes only the sentence; the payment is kept.
    const struct {
        const char* name;
        qint64 card;
        bool failing;
        QString delivery; // after the receipt's number
    } cases[] = {
        {"closing", 3250, false, QStringLiteral(" guardado en el TPV. ") + sent + unseen},
        {"closingWithTheKitchenOff", 3250, true, QStringLiteral(" guardado en el TPV. ") + sent + failed},
        {"aPart", 1000, false,
         QStringLiteral("Cobro parcial guardado. La cuenta sigue abierta; el ticket se emite al terminar. ") +
             sent + unseen},
    };
    serve();
    PdaTestClient client(server->port());
    int account = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++account;
        hooks.failPreparation = c.failing;
        hooks.terminalTold.clear();
        // The hooks are shared by all the cases, so the count is compared with its value at the
        // start of the case.
        const int printed = hooks.preparations;
        const QString order =
            openBar(client, QStringLiteral("open-00000%1").arg(account).toUtf8().constData());
        act(client, QStringLiteral("add"),
            {{"order", order.toStdString()},
             {"product", "cafe"},
             {"quantity", 2},
             {"operationId", QStringLiteral("add-000000%1").arg(account).toStdString()}});
        const Json paid =
            dataOf(act(client, QStringLiteral("pay"),
                       {{"order", order.toStdString()},
                        {"print", false},
                        {"expectedTotal", 3250},
                        {"expectedPending", 3250},
                        {"cash", 0},
                        {"card", c.card},
                        {"bizum", 0},
                        {"tendered", 0},
                        {"operationId", QStringLiteral("pay-000000%1").arg(account).toStdString()}}));
        // Compares the end only, because a closing charge begins with a receipt number that the
        // test does not know beforehand.
        EXPECT_TRUE(text(paid["delivery"]).endsWith(c.delivery)) << paid.dump();
        EXPECT_EQ(paid.value("closed", false), c.card == 3250);
        // No waiting here: a charge reports how its paper went, so the hook must have run before
        // the answer arrived.
        EXPECT_EQ(hooks.preparations, printed + 1);
        // A charge's failure goes to both places, the phone in its answer and the terminal through
        // onRoundUnprinted.
        EXPECT_EQ(hooks.terminalTold, c.failing ? QStringList{failed} : QStringList());
        // No unit may remain unsent, even where printing failed: the units count as sent and only
        // the paper is pending. COALESCE turns the NULL that SUM gives for no rows into 0.
        EXPECT_EQ(
            countOf(db(), "SELECT COALESCE(SUM(quantity - sent), 0) FROM lines WHERE orderId = ?", order), 0);
    }
}

// The phone retries a charge whose answer it lost: the repeat says what the first answer said of
// the round it sent, whether its paper failed or went to printers that never confirm it, and prints
// nothing again. The print is the terminal's own, on loopback printers.
TEST_F(PdaAccountMethodsTest, ARepeatedChargeSaysWhatTheFirstSaidOfItsRound) {
    PrintServiceOptions printOptions;
    // Short limits keep the test quick, since the silent printers never answer and each attempt
    // runs until it times out.
    printOptions.limits = {std::chrono::milliseconds(500), std::chrono::seconds(2),
                           std::chrono::milliseconds(100)};
    PosPrintService printing(printOptions);
    // Built from options() and not through serve(), because the real print service takes the place
    // of the counting hook. Attempts to print are counted by the printers' connections instead.
    PdaServerOptions made = options();
    made.onPreparation = [&printing](PosStore& store, QString orderId) -> QCoro::Task<void> {
        const QStringList unprinted = co_await printing.submitPreparation(store, orderId);
        // submitPreparation returns what could not be printed and does not throw for it. Turning
        // that list into an exception is how the server learns that the round failed, and its
        // sentence becomes part of the charge's answer.
        if (!unprinted.isEmpty())
            throw PosException(PrintJobOperations(store).unprintedSentence(unprinted));
    };
    startServer(std::move(made));
    PdaTestClient client(server->port());

    FakePrinter bar(FakePrinter::Mode::silent);
    FakePrinter kitchen(FakePrinter::Mode::silent);
    const int nobody = closedPort();
    // The sentence after the round's, when the terminal prints its tickets.
    const struct {
        const char* name;
        int barPort;
        int kitchenPort;
        bool printing;
        QString paper;
        qint64 submitted;
    } cases[] = {
        {"unreachable", nobody, nobody, true,
         QStringLiteral(" No se pudieron imprimir las comandas de Barra y Cocina. Siguen pendientes en "
                        "Impresión: revisa las impresoras y vuelve a enviarlas."),
         0},
        {"silent", bar.port(), kitchen.port(), true,
         QStringLiteral(" Comprueba el papel; el móvil no confirma salida física."), 2},
        {"tickets kept on screen", bar.port(), kitchen.port(), false, QString(), 0},
    };
    int account = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++account;
        TpvOperations(*terminal).setTpvOption(QStringLiteral("imprimirComandas"), c.printing);
        PrinterOperations printers(*terminal);
        // Each case saves new devices under names of its own and points both destinations at them,
        // so a round cannot go to the ports of the case before.
        for (const auto& [destination, port] : {std::pair{"barra", c.barPort}, {"cocina", c.kitchenPort}}) {
            const QString name =
                QString::fromLatin1(destination) + QLatin1Char(' ') + QString::fromLatin1(c.name);
            const QString id = printers.savePrinterDevice(
                PrinterDevice(QString(), name, QStringLiteral("127.0.0.1"), port, false, {}));
            printers.savePrinterAssignment(QString::fromLatin1(destination), id, std::nullopt);
        }
        const std::string order =
            openBar(client, QStringLiteral("open-00000%1").arg(account).toUtf8().constData()).toStdString();
        // The coffees belong to the bar and the soup to the kitchen, so the round needs both
        // printers. The total is 3250 + 900 = 4150 for 3 units.
        for (const auto& [product, quantity] : {std::pair{"cafe", 2}, {"sopa", 1}})
            act(client, QStringLiteral("add"),
                {{"order", order},
                 {"product", product},
                 {"quantity", quantity},
                 {"operationId", QStringLiteral("add-%1-%2").arg(product).arg(account).toStdString()}});
        const Json pay = {{"order", order},
                          {"print", false},
                          {"expectedTotal", 4150},
                          {"expectedPending", 4150},
                          {"cash", 0},
                          {"card", 4150},
                          {"bizum", 0},
                          {"tendered", 0},
                          {"operationId", QStringLiteral("pay-000000%1").arg(account).toStdString()}};
        const Json first = dataOf(act(client, QStringLiteral("pay"), pay));
        // The printers count connections across the whole test, so the retry is judged by whether
        // this sum grows, not by its value.
        const int reached = bar.connections() + kitchen.connections();
        const Json again = dataOf(act(client, QStringLiteral("pay"), pay));

        const QString number = text(first["receiptNumber"]);
        ASSERT_FALSE(number.isEmpty()) << first.dump();
        EXPECT_EQ(text(first["delivery"]),
                  QStringLiteral("Cobro ") + number +
                      QStringLiteral(" guardado en el TPV. 3 unidades enviadas a preparación al cobrar.") +
                      c.paper);
        // The whole sentence must be equal, including the part about paper, so the outcome of the
        // first round has to be recalled without printing again.
        EXPECT_EQ(again["delivery"], first["delivery"]);
        EXPECT_EQ(again["receiptNumber"], first["receiptNumber"]);
        EXPECT_EQ(bar.connections() + kitchen.connections(), reached);
        EXPECT_EQ(countOf(db(), "SELECT count(*) FROM printJobs WHERE orderId = ? AND status = 'submitted'",
                          QString::fromStdString(order)),
                  c.submitted);
    }
    // Six charge requests were made, two for each case, but only the first of each pair may record
    // a payment.
    EXPECT_EQ(countOf(db(), "SELECT count(*) FROM payments"), 3);
}

TEST_F(PdaAccountMethodsTest, ARetriedWriteGetsItsFirstResultAndOneJournalRow) {
    serve();
    PdaTestClient client(server->port());
    const QString order = openBar(client);
    ASSERT_FALSE(order.isEmpty());
    // The second call uses the same default operation id, so it must return the first account and
    // not open another.
    EXPECT_EQ(openBar(client), order);
    const Json add = {{"order", order.toStdString()}, {"product", "sopa"}, {"operationId", "add-0000001"}};
    const Json first = dataOf(act(client, QStringLiteral("add"), add));
    EXPECT_EQ(dataOf(act(client, QStringLiteral("add"), add))["lines"], first["lines"]);
    const Json send = {{"order", order.toStdString()}, {"operationId", "send-000001"}};
    EXPECT_EQ(dataOf(act(client, QStringLiteral("send"), send))["queuedUnits"], 1);
    // By now nothing is left to send, so a send carried out afresh would say 0. The 1 shows that
    // the saved answer was returned.
    EXPECT_EQ(dataOf(act(client, QStringLiteral("send"), send))["queuedUnits"], 1);
    for (const char* id : {"open-000001", "add-0000001", "send-000001"})
        EXPECT_EQ(journalRows(QStringLiteral("pda:phone-0001:w1:") + QString::fromLatin1(id)), 1) << id;
    EXPECT_EQ(countOf(db(), "SELECT count(*) FROM lines"), 1);
}

// Each refusal is checked twice: by its code and message, and by a data version that must be the
// same before and after. One soup is sent first, so that there is a line with a sent unit to
// correct.
TEST_F(PdaAccountMethodsTest, RefusalsWriteNothing) {
    serve();
    PdaTestClient client(server->port());
    const std::string order = openBar(client).toStdString();
    act(client, QStringLiteral("add"),
        {{"order", order}, {"product", "sopa"}, {"operationId", "add-0000001"}});
    act(client, QStringLiteral("send"), {{"order", order}, {"operationId", "send-000001"}});
    // The hook writes print outcomes to the database. Without a hold it has no point at which to
    // pause, so once it is counted those writes are done and cannot move the data version read
    // below.
    ASSERT_EVENTUALLY(hooks.preparations == 1);
    const QString line =
        *sql::text(db(), "SELECT id FROM lines WHERE orderId = ?", QString::fromStdString(order));
    const QString badData = QStringLiteral("Datos no válidos. Recarga la carta.");
    // Correct in every amount for one soup of 900 cents, so that when it is refused as it stands
    // the missing right is the reason. The "scope all" case changes a single field of it.
    const Json remove = {{"order", order},
                         {"scope", "sent"},
                         {"line", line.toStdString()},
                         {"reason", "Se enfrió"},
                         {"units", 1},
                         {"expectedTotal", 900},
                         {"expectedPending", 900},
                         {"expectedQuantity", 1},
                         {"expectedSent", 1},
                         {"operationId", "void-000001"}};
    const std::vector<PdaCallCase> cases = {
        {"unknown table",
         "open",
         {{"table", "t9"}, {"operationId", "open-000002"}},
         "rejected",
         "Mesa no disponible."},
        {"short operation id", "send", {{"order", order}, {"operationId", "send-0001"}}, "rejected", badData},
        {"selections not of lists",
         "add",
         {{"order", order},
          {"product", "cafe"},
          {"selections", {{"g", "o"}}},
          {"operationId", "add-0000002"}},
         "rejected",
         badData},
        {"format not text",
         "add",
         {{"order", order}, {"product", "cafe"}, {"format", 3}, {"operationId", "add-0000003"}},
         "rejected",
         badData},
        {"scope all", "remove", changedArgs(remove, {{"scope", "all"}}), "rejected", badData},
        {"sent units without the right", "remove", remove, "rejected",
         "Esta corrección necesita autorización en el TPV. No se ha quitado ninguna unidad. Pide el permiso "
         "correspondiente en Administración."},
        {"a line no longer there",
         "note",
         {{"order", order}, {"line", "gone"}, {"note", "sin sal"}, {"operationId", "note-000001"}},
         "rejected",
         "El artículo ya no está en la cuenta. Actualízala."},
    };
    for (const PdaCallCase& c : cases) {
        const qint64 before = dataVersion();
        const Json reply = act(client, c.method, c.args);
        EXPECT_EQ(codeOf(reply), c.code) << c.name << reply.dump();
        EXPECT_EQ(messageOf(reply), c.message) << c.name;
        EXPECT_EQ(dataVersion(), before) << c.name;
    }
    EXPECT_EQ(*sql::integer(db(), "SELECT quantity FROM lines WHERE id = ?", line), 1);

    // A waiter without the right to charge from a handheld.
    PdaTestClient other(server->port(), QStringLiteral("127.0.0.2"));
    // A first call as w2 comes before the version is read, so anything that signing in may write
    // is not blamed on the refused charge.
    act(other, QStringLiteral("messages"), Json::object(), kOther, QStringLiteral("w2"));
    const qint64 before = dataVersion();
    const Json refused = act(other, QStringLiteral("pay"),
                             {{"order", order},
                              {"print", false},
                              {"expectedTotal", 900},
                              {"expectedPending", 900},
                              {"cash", 900},
                              {"card", 0},
                              {"bizum", 0},
                              {"tendered", 900},
                              {"operationId", "pay-0000001"}},
                             kOther, QStringLiteral("w2"));
    // A missing right to charge answers "forbidden", unlike the "rejected" of the cases above,
    // including the removal of sent units. The amounts match the account, so they cannot be the
    // cause.
    EXPECT_EQ(codeOf(refused), QStringLiteral("forbidden"));
    EXPECT_EQ(messageOf(refused),
              QStringLiteral("Necesitas el permiso «Cobrar desde un comandero enlazado». Pídelo "
                             "en Administración del TPV."));
    EXPECT_EQ(dataVersion(), before);
}

TEST_F(PdaAccountMethodsTest, AFailedPreparationPrintKeepsTheChangeAndSaysPaperIsUnconfirmed) {
    // Replaces the whole permissions value, so every right w1 should have must be listed. voidSent
    // is what lets the removal below go through, where RefusalsWriteNothing has it refused.
    db().exec("UPDATE employees SET permissions = '{\"pdaPay\": true, \"voidSent\": true}' WHERE id = 'w1'");
    serve();
    PdaTestClient client(server->port());
    const std::string order = openBar(client).toStdString();
    act(client, QStringLiteral("add"),
        {{"order", order}, {"product", "sopa"}, {"quantity", 2}, {"operationId", "add-0000001"}});
    act(client, QStringLiteral("send"), {{"order", order}, {"operationId", "send-000001"}});
    ASSERT_EVENTUALLY(hooks.preparations == 1);
    const std::string line =
        sql::text(db(), "SELECT id FROM lines WHERE orderId = ?", QString::fromStdString(order))
            ->toStdString();
    // Switched on only after the first round has printed, so that round leaves nothing pending and
    // tells the terminal nothing.
    hooks.failPreparation = true;

    // The soup is already with the kitchen, so its note needs a new print. The print fails, yet
    // the note must be saved and the answer must point to the terminal.
    const Json noted =
        dataOf(act(client, QStringLiteral("note"),
                   {{"order", order}, {"line", line}, {"note", "sin sal"}, {"operationId", "note-000001"}}));
    EXPECT_EQ(text(noted["delivery"]),
              QStringLiteral(
                  "Nota guardada. Revisa Impresión en el TPV: puede haber un aviso pendiente o incierto."));
    EXPECT_EQ(noted["lines"][0]["note"], "sin sal");
    const Json notes =
        dataOf(act(client, QStringLiteral("notes"),
                   {{"order", order}, {"notes", {"Celíaco"}}, {"operationId", "notes-00001"}}));
    EXPECT_EQ(notes["notes"], Json({"Celíaco"})) << notes.dump();
    EXPECT_TRUE(notes.contains("delivery"));

    // Two soups make 1800, and removing one leaves 900. The expected quantity and sent units
    // describe the line before the removal.
    const Json remove = {{"order", order},
                         {"scope", "sent"},
                         {"line", line},
                         {"reason", "Se enfrió"},
                         {"units", 1},
                         {"expectedTotal", 1800},
                         {"expectedPending", 1800},
                         {"expectedQuantity", 2},
                         {"expectedSent", 2},
                         {"operationId", "void-000001"}};
    const int before = hooks.preparations;
    const Json voided = dataOf(act(client, QStringLiteral("remove"), remove));
    EXPECT_EQ(text(voided["delivery"]),
              QStringLiteral("Anulación guardada. Impresión sin confirmar: comprueba cocina e "
                             "Impresión en el TPV. No repitas la anulación."));
    EXPECT_EQ(voided["total"], 900);
    // The repeat is the journal's answer: no second notice to the kitchen.
    const Json repeated = dataOf(act(client, QStringLiteral("remove"), remove));
    EXPECT_EQ(text(repeated["delivery"]),
              QStringLiteral("Anulación guardada en el TPV. Comprueba allí el aviso de preparación."));
    EXPECT_EQ(hooks.preparations, before + 1);

    // A round printed in the background has no answer to carry its failure: the terminal hears it.
    act(client, QStringLiteral("add"),
        {{"order", order}, {"product", "sopa"}, {"operationId", "add-0000002"}});
    const Json sent =
        dataOf(act(client, QStringLiteral("send"), {{"order", order}, {"operationId", "send-000002"}}));
    EXPECT_EQ(text(sent["delivery"]), kSaved);
    // Exactly one message, although the note, the account notes and the removal also failed to
    // print: those failures were carried by their own answers and must not be repeated to the
    // terminal.
    ASSERT_EVENTUALLY(hooks.terminalTold.size() == 1);
    EXPECT_EQ(hooks.terminalTold.first(), QStringLiteral("Revisa los destinos pendientes en Impresión."));
}

TEST_F(PdaAccountMethodsTest, ABackgroundPrintRunsAsItsSenderAndTheDrainWaitsForIt) {
    // Set before any send, so that the only round stops inside the hook and stays there through
    // the logout and the start of the drain.
    hooks.hold.emplace();
    serve();
    PdaTestClient client(server->port());
    const std::string order = openBar(client).toStdString();
    act(client, QStringLiteral("add"),
        {{"order", order}, {"product", "sopa"}, {"operationId", "add-0000001"}});
    const Json sent = act(client, QStringLiteral("send"), {{"order", order}, {"operationId", "send-000001"}});
    EXPECT_EQ(codeOf(sent), QStringLiteral("ok")) << sent.dump();
    ASSERT_EVENTUALLY(hooks.preparations == 1);
    // The sender leaves while the print is held. printedAs is filled in only after the release, so
    // it shows that the round keeps the actor it started with and does not take the session's
    // later state.
    EXPECT_EQ(codeOf(act(client, QStringLiteral("logout"))), QStringLiteral("ok"));

    bool drained = false;
    // The lambda has a name because its captures live in the lambda object and not in the
    // coroutine; a temporary would be gone when stopAndDrain resumes. For the same reason the
    // returned task is kept until the end.
    const auto drain = [&]() -> QCoro::Task<void> {
        co_await server->stopAndDrain();
        drained = true;
    };
    auto draining = drain();
    // Runs the event loop for a while, giving a drain that did not wait for the held print the
    // chance to finish and fail the next check.
    QTest::qWait(100);
    EXPECT_FALSE(drained);
    hooks.hold->complete();
    ASSERT_EVENTUALLY(drained);
    // One entry shows that the held round printed once, and did so as w1 after that waiter had
    // logged out.
    EXPECT_EQ(hooks.printedAs, QStringList{QStringLiteral("w1")});
}

} // namespace
} // namespace norvan::test
