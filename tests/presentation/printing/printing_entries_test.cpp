/*
 * Runs the reprint and confirmation of print jobs on a real store, with scripted answers in place
 * of the person. Rows are written straight into printJobs with the status a test needs, then
 * printJob, submitJob or confirmPrinted is awaited. Results are read in two places, the stored
 * status and the bytes the printer received, so a job marked but not sent, or sent twice, shows
 * up. A last test covers the names of destinations.
 */
#include "data/catalogue/catalogue_operations.h"
#include "data/printing/print_job_operations.h"
#include "data/printing/printer_operations.h"
#include "presentation/main/signed_in_state.h"
#include "presentation/printing/print_jobs_model.h"
#include "presentation/printing/printing_entries.h"
#include "services/printing/print_service.h"
#include "support/fake_printer.h"

using namespace norvan;
using namespace std::chrono_literals;

namespace {

// As the printer's code page spells it, up to the first letter outside ASCII.
const QByteArray kReprint = "REIMPRESI";

// The kitchen's jobs go to a fake printer on loopback.
class PrintJobStateTest : public test::SignedInState {
protected:
    void SetUp() override {
        test::SignedInState::SetUp();
        // The same order-1 is written as the orderId of the jobs addJob inserts.
        openAccount(QStringLiteral("order-1"), QStringLiteral("Mesa 1"));
    }

    // Saves a device on the fake printer's own port, assigns it to cocina, the destination addJob
    // writes, and puts a print service with limits of two seconds or less in the state. Call it
    // before a job is sent, or the send would go through the earlier service.
    void useKitchenPrinter(test::FakePrinter& printer) {
        PrinterOperations printers(*store);
        const QString id = printers.savePrinterDevice(PrinterDevice(
            QString(), QStringLiteral("Cocina"), QStringLiteral("127.0.0.1"), printer.port(), false));
        printers.savePrinterAssignment(QStringLiteral("cocina"), id);
        PrintServiceOptions options;
        options.limits = EscPosLimits{1000ms, 2000ms, 400ms};
        state->wiring().printService = std::make_shared<PosPrintService>(options);
    }
    // Plain SQL lets a test begin from any status, even sending, without a send having taken
    // place. The content ends in the id, "1 x Bravas a" for job a, which is the text tickets()
    // looks for. The insert bypasses the state, hence the reload before the row is read.
    PrintJob addJob(const QString& id, const QString& status, int attempts) {
        sql::exec(
            db(),
            "INSERT INTO printJobs(id, destination, content, orderId, status, attempts, error, createdAt) "
            "VALUES (?, 'cocina', ?, 'order-1', ?, ?, '', '2026-12-15T05:00:00.000Z')",
            id, QStringLiteral("1 x Bravas ") + id, status, qint64(attempts));
        reload();
        return row(id);
    }
    // Reads the store anew on each call, so a status changed by a send is seen. An id that is not
    // found gives a default PrintJob, not an error.
    PrintJob row(const QString& id) {
        for (const PrintJob& job : PrintJobOperations(*store).printJobs())
            if (job.id == id)
                return job;
        return {};
    }
    // Counts over all the bytes received so far, so a reprint raises the figure from 1 to 2. An id
    // that begins another job's id would count that job's tickets too; the tests use single,
    // different letters.
    static int tickets(const test::FakePrinter& printer, const QString& id) {
        return int(printer.received().count((QStringLiteral("Bravas ") + id).toUtf8()));
    }
};

} // namespace

TEST_F(PrintJobStateTest, APendingJobPrintsAtOnceAndALeftOneOnlyAfterTheDuplicateQuestion) {
    test::FakePrinter printer(test::FakePrinter::Mode::ready);
    useKitchenPrinter(printer);
    test::awaitTask(printJob(*state, addJob(QStringLiteral("a"), QStringLiteral("pending"), 0), false));
    EXPECT_TRUE(prompts.asked().isEmpty());
    EXPECT_EQ(row(QStringLiteral("a")).status, QStringLiteral("submitted"));
    EXPECT_EQ(tickets(printer, QStringLiteral("a")), 1);
    EXPECT_FALSE(printer.received().contains(kReprint));

    // The job is now submitted, so printing it again asks first. A refusal must leave the count at
    // 1.
    prompts.script(false);
    test::awaitTask(printJob(*state, row(QStringLiteral("a")), false));
    ASSERT_EQ(prompts.asked().size(), 1);
    EXPECT_EQ(prompts.asked().last().title, QStringLiteral("Posible duplicado"));
    EXPECT_EQ(tickets(printer, QStringLiteral("a")), 1);

    prompts.script(true);
    test::awaitTask(printJob(*state, row(QStringLiteral("a")), false));
    EXPECT_EQ(tickets(printer, QStringLiteral("a")), 2);
    const QByteArray received = printer.received();
    // The search for the ticket starts at the reprint mark, so the first copy, printed without a
    // mark, cannot satisfy it.
    EXPECT_GT(received.indexOf("Bravas a", received.indexOf(kReprint)), 0);
    EXPECT_FALSE(state->busy());
}

TEST_F(PrintJobStateTest, AWaiterWithoutTheReprintRightIsAuthorisedByAManager) {
    test::FakePrinter printer(test::FakePrinter::Mode::ready);
    useKitchenPrinter(printer);
    const PrintJob submitted = addJob(QStringLiteral("b"), QStringLiteral("submitted"), 1);
    // The right is taken from the whole waiter role, before the waiter signs in.
    StaffOperations(*store).saveStaffPermissions(StaffRole::waiter, Json{{"reprint", false}});
    signInAs(waiterId);
    const int marta = managerChoice();
    // Answers are used in the order queued: yes to the first question, then the manager's place in
    // the list for the authorisation, then the manager's code.
    prompts.script(true);
    prompts.script(marta);
    prompts.script(QStringLiteral("246802"));
    test::awaitTask(printJob(*state, submitted, false));
    ASSERT_GE(prompts.asked().size(), 2);
    EXPECT_EQ(prompts.asked().at(1).title, QStringLiteral("Autorizar: Reimprimir"));
    EXPECT_EQ(tickets(printer, QStringLiteral("b")), 1);
    EXPECT_EQ(row(QStringLiteral("b")).status, QStringLiteral("submitted"));
}

TEST_F(PrintJobStateTest, AJobASendStillHoldsIsNeitherMarkedNorSentAgain) {
    test::FakePrinter printer(test::FakePrinter::Mode::silent); // the status wait keeps the send going
    useKitchenPrinter(printer);
    const PrintJob pending = addJob(QStringLiteral("c"), QStringLiteral("pending"), 0);
    // A QCoro task runs as soon as it is called, up to its first wait, so the row already says
    // sending when submitJob returns. The task is kept and awaited further down, which leaves the
    // job in flight in between.
    QCoro::Task<void> first = state->printService().submitJob(*store, pending);
    const PrintJob sending = row(QStringLiteral("c"));
    ASSERT_EQ(sending.status, QStringLiteral("sending"));
    EXPECT_TRUE(PosPrintService::sending(QStringLiteral("c")));

    // The answer is yes, so a declined question cannot be the reason that nothing more is sent.
    prompts.script(true);
    test::awaitTask(printJob(*state, sending, false));
    EXPECT_TRUE(snacks.contains(QStringLiteral("Este trabajo ya se está enviando.")));
    EXPECT_EQ(row(QStringLiteral("c")).status, QStringLiteral("sending"));

    // The first send must finish before the test ends, since it works on the store and the
    // printer. One ticket in total shows that the second request added none.
    test::awaitTask(std::move(first));
    EXPECT_FALSE(PosPrintService::sending(QStringLiteral("c")));
    EXPECT_EQ(tickets(printer, QStringLiteral("c")), 1);
    EXPECT_EQ(row(QStringLiteral("c")).status, QStringLiteral("submitted"));
}

// Here the row says sending but no task holds it, unlike the job in the test above. It is
// therefore taken as uncertain and may be sent after the question.
TEST_F(PrintJobStateTest, AStaleSendingJobIsMarkedForReviewThenSentOnce) {
    test::FakePrinter printer(test::FakePrinter::Mode::ready);
    useKitchenPrinter(printer);
    prompts.script(true);
    test::awaitTask(printJob(*state, addJob(QStringLiteral("d"), QStringLiteral("sending"), 1), false));
    EXPECT_EQ(prompts.asked().first().title, QStringLiteral("Posible duplicado"));
    // The uncertain mark is only passed through: the row ends as submitted, so the audit entry is
    // where it can still be seen.
    EXPECT_EQ(test::countOf(db(),
                            "SELECT COUNT(*) FROM audit WHERE action = 'printAttempt' AND entity = 'd' AND "
                            "detail = 'uncertain · Revisión manual: comprobar papel antes de reimprimir.'"),
              1);
    EXPECT_EQ(tickets(printer, QStringLiteral("d")), 1);
    EXPECT_TRUE(printer.received().contains(kReprint));
    EXPECT_EQ(row(QStringLiteral("d")).status, QStringLiteral("submitted"));
    // Its card says what the printer answered, and not as a failure.
    const PrintJobCard card = PrintJobsModel({}, [](const QString&) {
                                  return QStringLiteral("Cocina");
                              }).card(row(QStringLiteral("d")));
    EXPECT_EQ(card.title, QStringLiteral("Cocina · Recibida por la impresora"));
    EXPECT_THAT(card.outcome.toStdString(), testing::StartsWith("Recibido por la impresora"));
    EXPECT_TRUE(card.error.isEmpty());
}

// No kitchen printer is set up, as a confirmation changes the status and prints nothing. A no
// leaves the job uncertain and a yes confirms it.
TEST_F(PrintJobStateTest, PaperSeenByAPersonConfirmsTheJob) {
    const PrintJob uncertain = addJob(QStringLiteral("e"), QStringLiteral("uncertain"), 1);
    prompts.script(false);
    test::awaitTask(confirmPrinted(*state, uncertain.id));
    EXPECT_EQ(row(QStringLiteral("e")).status, QStringLiteral("uncertain"));
    prompts.script(true);
    test::awaitTask(confirmPrinted(*state, uncertain.id));
    EXPECT_EQ(prompts.asked().last().title, QStringLiteral("Confirmar salida física"));
    // Taken from the state's data and not through row(), so this also checks that the state was
    // refreshed. It is the one job of the test, hence first().
    const PrintJob confirmed = state->data().printJobs.first();
    EXPECT_EQ(confirmed.status, QStringLiteral("confirmed"));
    EXPECT_EQ(confirmed.error, QStringLiteral("Comprobada por el empleado."));
}

// The first two destinations are asked for by fixed ids; the third by the id saveConfiguration
// just returned, whose name has to come from the store.
TEST_F(PrintJobStateTest, ATicketIsTitledWithTheNameItsDestinationPrints) {
    const QString own = CatalogueOperations(*store).saveConfiguration(
        QStringLiteral("destination"), QStringLiteral("Segunda barra"), Json::object());
    EXPECT_EQ(destinationName(*store, QStringLiteral("barra")), QStringLiteral("Barra"));
    EXPECT_EQ(destinationName(*store, QStringLiteral("postres")), QStringLiteral("Postres"));
    EXPECT_EQ(destinationName(*store, own), QStringLiteral("Segunda barra"));
}
