/*
 * Runs PosPrintService against fake printers on loopback ports and in-memory print queues, and
 * compares the exact Spanish sentences, received bytes and stored job rows that result. The first
 * group hands target printers straight to the service with renderers whose bytes name the paper
 * width, which shows who received what. The second group goes through a store: a job is enqueued
 * for a destination, submitted, then read back as status, attempts and error. Both turn on one
 * rule: a job may move to the backup or return to the queue only while nothing can have reached
 * the paper.
 */
#include "data/printing/print_job_operations_internal.h"
#include "data/store/pos_store_internal.h"
#include "services/printing/print_service.h"

#include "data/printing/print_job_operations.h"
#include "data/printing/printer_operations.h"
#include "data/settings/tpv_operations.h"
#include "data/store/pos_store.h"
#include "data/store/sql.h"
#include "domain/pos_exception.h"
#include "support/await_task.h"
#include "support/fake_printer.h"
#include "support/qt_printers.h"
#include "support/store_fixture.h"
#include "support/store_test.h"
#include "support/temp_database.h"

#include <QBuffer>
#include <QImage>
#include <QTcpServer>
#include <gmock/gmock.h>

using namespace norvan;
using namespace norvan::test;
using namespace std::chrono_literals;

namespace {

using Mode = FakePrinter::Mode;

// The width defaults to 80 mm, so a test that must tell two printers apart by their bytes passes
// another width for one of them.
PrinterDevice networkPrinter(const char* id, const char* name, int port, int width = 80) {
    PrinterDeviceOptions options;
    options.width = width;
    return PrinterDevice(QString::fromLatin1(id), QString::fromLatin1(name), QStringLiteral("127.0.0.1"),
                         port, false, options);
}

// A queue that takes raw jobs and lists no printer.
class RecordingQueue : public RawPrintQueue {
public:
    // Jobs are appended with no separator between them, so comparing m_seen with a single
    // "queue|bytes" string also proves that exactly one job was written. Latin-1 maps each byte to
    // one character, so no byte is lost.
    int writeRaw(const QString& queueName, const QByteArray& bytes) const override {
        m_seen += queueName + QLatin1Char('|') + QString::fromLatin1(bytes);
        return accepted;
    }
    bool printPdf(const QString&, const QByteArray&, double, double) const override { return false; }
    QList<SystemPrinter> printers() const override { return {}; }
    // Mutable because the interface declares writeRaw const, yet the call has to be recorded.
    mutable QString m_seen;
};

// A clock that tests move by hand.
struct ManualClock {
    // Starts at the clock's epoch and stands still until a test adds to it, so a test of minutes
    // takes no real time.
    std::chrono::steady_clock::time_point now{};
};

// The default argument builds a new clock on each call, which gives callers that pass none a time
// that never moves. The lambda holds the shared pointer by value, so the clock lives as long as
// any copy of these options.
PrintServiceOptions fastOptions(std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>()) {
    PrintServiceOptions options;
    options.limits = EscPosLimits{1000ms, 2000ms, 150ms};
    options.queue = std::make_shared<RecordingQueue>();
    options.monotonic = [clock] { return clock->now; };
    return options;
}

// Bytes that tell which paper they were laid out for.
PrintRenderers paperRenderers() {
    // The text is built from the device passed in, not from a fixed width: a 58 mm backup yields
    // "ticket 58 mm" only if the service renders again for it instead of reusing the primary's
    // bytes.
    PrintRenderers renderers;
    renderers.escpos = [](const PrinterDevice& device) -> QByteArray {
        return QByteArray("ticket ") + QByteArray::number(device.width()) + " mm";
    };
    renderers.pdf = [](const PrinterDevice&) { return QByteArray("%PDF"); };
    return renderers;
}

// The delivery text, or the type and sentence of the refusal.
QString outcomeOf(PosPrintService& service, std::optional<TargetPrinters> printers) {
    // Success and refusal are folded into one string so that a table row can hold either. The
    // device id in brackets shows which printer took the job.
    try {
        const PrintDelivery delivery = awaitTask(service.route(std::move(printers), paperRenderers()));
        return delivery.text + QStringLiteral(" [") + delivery.device.id() + QLatin1Char(']');
    } catch (const PosException& refusal) {
        // The type name is part of the text because callers must tell PrintUncertain, where paper
        // may have come out, from a plain PosException, where nothing was printed.
        return QString::fromLatin1(refusal.typeName()) + QStringLiteral(": ") + refusal.message();
    }
}

// A primary that reports no paper or cannot be reached lets the backup take over. One that hangs
// up during sending does not, because the ticket may already be printed and a second copy would
// follow.
TEST(PosPrintService, RoutesToThePrimaryThenTheBackupOnlyWhenNothingReachedThePrimary) {
    PosPrintService service(fastOptions());
    const int refused = closedPort();
    const QString notConnected =
        QStringLiteral("No conecta con Caja (127.0.0.1:%1). No se ha enviado nada.").arg(refused);
    // Each row gives the primary's behaviour, whether its port answers, the backup if there is
    // one, and the expected text. When both printers fail, the message joins the two reasons and
    // ends by saying that nothing was printed.
    const struct {
        Mode primary;
        bool primaryReachable;
        std::optional<Mode> backup;
        QString outcome;
        bool backupGetsBytes;
    } cases[] = {
        {Mode::ready, true, Mode::ready, "Recibido por la impresora · Caja [p1]", false},
        {Mode::paperEnd, true, Mode::ready,
         "RESPALDO (Caja: Problema: sin papel.): Recibido por la impresora · Barra [p2]", true},
        {Mode::closeAfterRead, true, Mode::ready,
         "PrintUncertain: La impresora cortó la conexión durante el envío. Comprueba el papel: reintenta o "
         "imprime en PDF.",
         false},
        {Mode::ready, false, Mode::offline,
         "PosException: " + notConnected + " Barra: Problema: fuera de línea. No se ha impreso nada.", false},
        {Mode::ready, false, std::nullopt, "PosException: " + notConnected + " No se ha impreso nada.",
         false},
    };
    for (const auto& c : cases) {
        FakePrinter primary(c.primary);
        FakePrinter backup(c.backup.value_or(Mode::ready));
        // An unreachable primary keeps its id and name and only gets the closed port, so the
        // message still names Caja.
        TargetPrinters pair{networkPrinter("p1", "Caja", c.primaryReachable ? primary.port() : refused),
                            std::nullopt};
        // The backup is 58 mm against the primary's 80 mm, which is what makes the byte check
        // below able to detect a ticket laid out for the wrong paper.
        if (c.backup)
            pair.backup = networkPrinter("p2", "Barra", backup.port(), 58);
        // A new service per row, so that nothing remembered about p1 in one row affects the next,
        // since the rows reuse the same ids.
        PosPrintService fresh(fastOptions());
        EXPECT_EQ(outcomeOf(fresh, pair), c.outcome);
        // The backup's own paper, and nothing at all after an uncertain primary.
        EXPECT_EQ(backup.received().contains("ticket 58 mm"), c.backupGetsBytes) << c.outcome.toStdString();
        // Looks for any ticket at all, whatever its width. The offline backup may still be asked
        // for its status; it just must not receive a ticket.
        if (!c.backupGetsBytes && c.backup) {
            EXPECT_FALSE(backup.received().contains("ticket")) << c.outcome.toStdString();
        }
    }
    // No target at all and a target with neither printer set are refused with the same sentence.
    EXPECT_EQ(outcomeOf(service, std::nullopt),
              "PosException: No hay impresora asignada. No se ha impreso nada.");
    EXPECT_EQ(outcomeOf(service, TargetPrinters{}),
              "PosException: No hay impresora asignada. No se ha impreso nada.");
}

// Connections are counted to see the hidden status query: a print that asks first costs two, a
// print that skips the question costs one.
TEST(PosPrintService, APrinterOfUnknownStatusIsNotAskedAgainForTenMinutes) {
    const auto clock = std::make_shared<ManualClock>();
    PosPrintService service(fastOptions(clock));
    FakePrinter silent(Mode::silent);
    const PrinterDevice device = networkPrinter("p1", "Caja", silent.port());
    const auto print = [&] {
        return awaitTask(service.route(TargetPrinters{device, {}}, paperRenderers())).text;
    };

    // Asked once (no answer), then printed: a connection each.
    EXPECT_EQ(print(), "Enviado por red (la impresora no confirma la recepción) · Caja");
    EXPECT_EQ(silent.connections(), 2);
    // One second short of ten minutes the silence is still remembered, so the count goes from 2 to
    // 3.
    clock->now += 9min + 59s;
    print();
    EXPECT_EQ(silent.connections(), 3);
    // Now exactly ten minutes have passed since the first question. The limit is inclusive: the
    // printer is asked again and the count goes from 3 to 5.
    clock->now += 1s;
    print();
    EXPECT_EQ(silent.connections(), 5);

    // A known status read by the printers page makes the next print ask again at once.
    print();
    EXPECT_EQ(silent.connections(), 6);
    FakePrinter ready(Mode::ready);
    // This device has the same id, name and host as the silent one but another port. That its
    // answer clears the remembered silence shows that the memory does not depend on the port; the
    // next print to the silent printer then adds two connections, 6 to 8.
    EXPECT_TRUE(awaitTask(service.printerStatus(networkPrinter("p1", "Caja", ready.port()))).known);
    print();
    EXPECT_EQ(silent.connections(), 8);

    // A queue printer is never asked.
    PrinterDeviceOptions queued;
    queued.connection = QStringLiteral("windows");
    queued.windowsName = QStringLiteral("TM-T20");
    const auto queue = std::make_shared<RecordingQueue>();
    PrintServiceOptions options = fastOptions(clock);
    options.queue = queue;
    PosPrintService queueService(options);
    // The host is empty because delivery goes by windowsName. No width is set, so the "80 mm"
    // expected below is the default of PrinterDeviceOptions.
    const PrinterDevice queuePrinter(QStringLiteral("q1"), QStringLiteral("Barra"), QString(), 9100, false,
                                     queued);
    EXPECT_EQ(awaitTask(queueService.route(TargetPrinters{queuePrinter, {}}, paperRenderers())).text,
              "Entregado a la cola del sistema (RAW) · Barra");
    EXPECT_EQ(queue->m_seen, "TM-T20|ticket 80 mm");
}

TEST(PosPrintService, DrawerPulsesReportTransportFailuresAndTheDemoTouchesNothing) {
    TempDatabase temp;
    const std::unique_ptr<PosStore> store = PosStore::open(temp.path());
    PosPrintService service(fastOptions());
    const int refused = closedPort();
    // An unreachable printer does not raise here: the pulse resolves to a text that starts with
    // "failed: " and carries the reason. Only the demo refusals further down are thrown.
    EXPECT_EQ(
        awaitTask(service.pulseDrawer(*store, networkPrinter("p1", "Caja", refused))),
        QStringLiteral("failed: No conecta con Caja (127.0.0.1:%1). No se ha enviado nada.").arg(refused));
    FakePrinter ready(Mode::ready);
    EXPECT_EQ(awaitTask(service.pulseDrawer(*store, networkPrinter("p1", "Caja", ready.port()))), "sent");
    // ESC p is the ESC/POS command that pulses the cash drawer.
    EXPECT_TRUE(ready.received().contains(QByteArray("\x1b\x70", 2)));

    PrintServiceOptions demo = fastOptions();
    demo.demoOnly = true;
    PosPrintService demoService(demo);
    FakePrinter untouched(Mode::ready);
    const PrinterDevice device = networkPrinter("p1", "Caja", untouched.port());
    const QString demoSentence =
        QStringLiteral("La demo no imprime en papel ni conecta hardware. Consulta la vista previa.");
    // Takes any task type, since the three operations return different results, and moves it
    // because a QCoro task cannot be copied. A call that is not refused yields "<passed>", which
    // shows up as a readable mismatch.
    const auto refusal = [](auto task) {
        try {
            awaitTask(std::move(task));
        } catch (const PosException& refused) {
            return refused.message();
        }
        return QStringLiteral("<passed>");
    };
    EXPECT_EQ(refusal(demoService.printTestPage(*store, device)), demoSentence);
    EXPECT_EQ(refusal(demoService.printerStatus(device)), demoSentence);
    EXPECT_EQ(refusal(demoService.pulseDrawer(*store, device)), demoSentence);
    // Zero connections proves that the refusal comes before any socket is opened, even for a
    // status query.
    EXPECT_EQ(untouched.connections(), 0);
    // With the store itself in public demo mode its own sentence is raised instead, although
    // demoOnly is still set, so the store's check takes precedence.
    store->setPublicDemo(true);
    EXPECT_THAT(refusal(demoService.printTestPage(*store, device)).toStdString(),
                testing::StartsWith("La demo solo usa datos ficticios"));
}

// The width is a percentage of the paper's dots, held between 10 and 100. For 576 dots at 50
// percent that is 288, wider than the 200-pixel source, so the logo is also scaled up.
TEST(PosPrintService, TheLogoIsDrawnAtItsShareOfThePaperOrLeftOut) {
    QImage image(200, 80, QImage::Format_RGB32);
    image.fill(Qt::black);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    EXPECT_EQ(PosPrintService::logoBitmap(png, 576, 50)->width, 288);
    // 5 percent is raised to 10: 384 dots give 38.4, cut to 38. Without the lower bound it would
    // be 19.
    EXPECT_EQ(PosPrintService::logoBitmap(png, 384, 5)->width, 38);
    // 150 percent is lowered to 100, so the logo never exceeds the paper.
    EXPECT_EQ(PosPrintService::logoBitmap(png, 384, 150)->width, 384);
    EXPECT_EQ(PosPrintService::logoBitmap(std::nullopt, 576, 50), std::nullopt);
    // Data that cannot be decoded gives no logo rather than an exception, so a bad image does not
    // stop a ticket.
    EXPECT_EQ(PosPrintService::logoBitmap(QByteArray("\x89PNG not really"), 576, 50), std::nullopt);
}

TEST(PosPrintService, TicketPaperFollowsTheOldSettingWhenThereIsOne) {
    TempDatabase temp;
    const std::unique_ptr<PosStore> store = PosStore::open(temp.path());
    // These two checks must come before the loop, because a stored option overrides the width
    // passed in. Without one, 58 stays 58 and 76 becomes 80.
    EXPECT_EQ(PosPrintService::ticketWidth(*store, 58), 58);
    EXPECT_EQ(PosPrintService::ticketWidth(*store, 76), 80);
    // Only the exact text "58" selects the narrow paper. "57" and " 58" both give 80, even though
    // the width passed in is 58.
    for (const auto& [stored, width] : {std::pair{"58", 58}, {"80", 80}, {"57", 80}, {" 58", 80}}) {
        setOption(*store, "printer_width_ticket", QString::fromLatin1(stored));
        EXPECT_EQ(PosPrintService::ticketWidth(*store, 58), width) << stored;
    }
    // Points are millimetres times 72 / 25.4, so 58 mm gives about 164.41.
    EXPECT_DOUBLE_EQ(PosPrintService::paper(58).widthPoints, 164.40944881889766);
    EXPECT_DOUBLE_EQ(PosPrintService::paper(58).marginPoints, 0);
    // 76 is laid out as an 80 mm page, about 226.77 points, with a margin of 5 mm, about 14.17
    // points. The 58 mm page has none.
    EXPECT_DOUBLE_EQ(PosPrintService::paper(76).widthPoints, 226.7716535433071);
    EXPECT_DOUBLE_EQ(PosPrintService::paper(76).marginPoints, 14.173228346456694);
}

} // namespace

namespace {

// A system printer list and PDF queue whose answers each test sets.
class ScriptedQueue : public RawPrintQueue {
public:
    int writeRaw(const QString&, const QByteArray&) const override { return notSent; }
    // The throw is tested first, so a row that sets both flags simulates a crash and not an
    // acceptance.
    bool printPdf(const QString&, const QByteArray&, double, double) const override {
        if (throws)
            throw std::runtime_error("driver crashed");
        return accepts;
    }
    QList<SystemPrinter> printers() const override { return listed; }
    QList<SystemPrinter> listed;
    bool accepts = true;
    bool throws = false;
};

// Holds a signed-in owner, an open order and a scripted system queue, plus helpers that reduce
// each submission to two strings: what the caller saw and what the job row says.
class PreparationJobsTest : public StoreTest {
protected:
    void SetUp() override {
        // Must run first: the store and database used below come from the base fixture.
        StoreTest::SetUp();
        addEmployee(db(), QStringLiteral("o1"), StaffRole::owner);
        signIn(*store, QStringLiteral("o1"));
        addOpenOrder(db(), QStringLiteral("a1"), QStringLiteral("o1"));
        TpvOperations(*store).setTpvOption(QStringLiteral("imprimirComandas"), true);
        options.limits = EscPosLimits{1000ms, 2000ms, 150ms};
        // The options share this queue object, so answers changed by a test later still reach
        // services built from them.
        options.queue = queue;
        // Reads the flags through this when it is called, so each case can change them after
        // SetUp. Signing out here places the loss of the actor between the choice of printer and
        // the recording of the result.
        options.chooser = [this](QByteArray, PrintPageFormat) -> QCoro::Task<bool> {
            if (signOutWhileChoosing)
                store->setActor(std::nullopt);
            co_return chooserPrints;
        };
    }

    QString enqueue(const QString& text = QStringLiteral("1 x Filete")) {
        return internal(*store).transaction([&](SQLite::Database& transaction) {
            return PrintJobOperationsInternal(*store).enqueue(transaction, QStringLiteral("cocina"), text,
                                                              QStringLiteral("a1"));
        });
    }
    // The destination's printers, saved again in place on every call.
    void assign(int primaryPort, std::optional<int> backupPort = std::nullopt) {
        PrinterOperations printers(*store);
        // The id from the first save is passed back on the next one, so a later call moves the
        // same device to a new port instead of adding another.
        primaryId = printers.savePrinterDevice(PrinterDevice(
            primaryId, QStringLiteral("Cocina"), QStringLiteral("127.0.0.1"), primaryPort, false));
        // Stays empty when no port is given, so saving the assignment also removes a backup left
        // by an earlier call. backupId is kept for the next call that wants one.
        std::optional<QString> backup;
        if (backupPort) {
            backupId = printers.savePrinterDevice(PrinterDevice(
                backupId, QStringLiteral("Respaldo"), QStringLiteral("127.0.0.1"), *backupPort, false));
            backup = backupId;
        }
        printers.savePrinterAssignment(QStringLiteral("cocina"), primaryId, backup);
    }
    PrintJob job(const QString& id) {
        for (const PrintJob& found : PrintJobOperations(*store).printJobs()) {
            if (found.id == id)
                return found;
        }
        // An unknown id gives a default job, so the comparison fails with readable text.
        return {};
    }
    // status · attempts · error
    QString outcome(const QString& id) {
        const PrintJob found = job(id);
        return found.status + QStringLiteral(" · ") + QString::number(found.attempts) +
               QStringLiteral(" · ") + found.error;
    }
    // "<printed>" only means that no PosException was raised. A cancelled choice and an
    // unconfirmed print return it too, so the outcome has to be checked as well. Other exception
    // types are not caught and fail the test.
    QString submit(const QString& id, bool confirmed = false, bool choose = false) {
        // A new service per call starts without any remembered printer status.
        PosPrintService service(options);
        try {
            awaitTask(service.submitJob(*store, job(id), confirmed, choose));
        } catch (const PosException& refusal) {
            return refusal.message();
        }
        return QStringLiteral("<printed>");
    }

    std::shared_ptr<ScriptedQueue> queue = std::make_shared<ScriptedQueue>();
    PrintServiceOptions options;
    bool chooserPrints = true;
    bool signOutWhileChoosing = false;
    QString primaryId;
    QString backupId;
};

// An attempt counts once the job may have reached a printer: the uncertain row ends at 1, while
// the refused connection goes back to pending at 0 and can be sent again without a warning.
TEST_F(PreparationJobsTest, RoutedJobsEndSubmittedUncertainOrBackInTheQueue) {
    const QString uncertainJob = QStringLiteral(
        "Comanda guardada; impresión incierta. Comprueba el papel en Impresión antes de reintentar.");
    const int refused = closedPort();
    const struct {
        Mode primary;
        bool reachable;
        std::optional<Mode> backup;
        QString raised;
        QString outcome;
    } cases[] = {
        {Mode::ready, true, std::nullopt, "<printed>",
         "submitted · 1 · Recibido por la impresora · Cocina. Comprueba el papel."},
        {Mode::paperEnd, true, Mode::ready, "<printed>",
         "submitted · 1 · RESPALDO (Cocina: Problema: sin papel.): Recibido por la impresora · Respaldo. "
         "Comprueba el papel."},
        {Mode::closeAfterRead, true, Mode::ready, uncertainJob,
         "uncertain · 1 · La impresora cortó la conexión durante el envío. Comprueba el papel: reintenta o "
         "imprime en PDF. No se reenvía sola."},
        {Mode::ready, false, std::nullopt,
         QStringLiteral("No conecta con Cocina (127.0.0.1:%1). No se ha enviado nada. No se ha impreso nada.")
             .arg(refused),
         QStringLiteral("pending · 0 · No conecta con Cocina (127.0.0.1:%1). No se ha enviado nada. No se ha "
                        "impreso nada.")
             .arg(refused)},
    };
    for (const auto& c : cases) {
        FakePrinter primary(c.primary);
        FakePrinter backup(Mode::ready);
        assign(c.reachable ? primary.port() : refused,
               c.backup ? std::optional<int>(backup.port()) : std::nullopt);
        const QString id = enqueue();
        EXPECT_EQ(submit(id), c.raised);
        EXPECT_EQ(outcome(id), c.outcome);
        // Closes the job directly in the table, so that no open job from this row is left when the
        // next one starts.
        sql::exec(db(), "UPDATE printJobs SET status = 'confirmed' WHERE id = ?", id);
    }
}

TEST_F(PreparationJobsTest, APreparationRunNotesWhatFailedAndTheRetryWarnsTheKitchen) {
    const int refused = closedPort();
    assign(refused);
    const QString id = enqueue(QStringLiteral("1 x Filete\nEN ESPERA"));
    PosPrintService service(options);
    // The run returns the job's id and does not raise although the printer was unreachable. The
    // reason goes into the job row, with an added sentence that the other destinations were tried.
    EXPECT_EQ(awaitTask(service.submitPreparation(*store, QStringLiteral("a1"))), QStringList{id});
    EXPECT_EQ(
        outcome(id),
        QStringLiteral("pending · 0 · No conecta con Cocina (127.0.0.1:%1). No se ha enviado nada. No se "
                       "ha impreso nada. Los demás destinos se han intentado.")
            .arg(refused));

    // The first attempt may have printed: the second says so above the dishes.
    FakePrinter hangsUp(Mode::closeAfterRead);
    assign(hangsUp.port());
    // The job is still pending after the refused connection, so a second run picks it up again,
    // this time at a printer that hangs up.
    awaitTask(service.submitPreparation(*store, QStringLiteral("a1")));
    EXPECT_EQ(job(id).status, "uncertain");
    // An uncertain job is refused until the caller confirms having looked at the paper; the same
    // call with confirmed set goes through below.
    EXPECT_EQ(submit(id), "Comprueba el papel y confirma la reimpresión antes de continuar.");
    FakePrinter ready(Mode::ready);
    assign(ready.port());
    EXPECT_EQ(submit(id, true), "<printed>");
    // Two, not four: the refused connection and the unconfirmed call do not count.
    EXPECT_EQ(job(id).attempts, 2);
    const QByteArray printed = ready.received();
    // The word is cut before its accented letter, so the match does not depend on how that letter
    // is encoded for the printer.
    EXPECT_TRUE(printed.contains("REIMPRESI")) << printed.toStdString();
    EXPECT_TRUE(printed.contains("COCINA")) << printed.toStdString();
    // indexOf gives -1 for missing text, which would make this pass without the warning; the
    // contains check above rules that out.
    EXPECT_LT(printed.indexOf("REIMPRESI"), printed.indexOf("1 x Filete"));
}

TEST_F(PreparationJobsTest, SystemPrinterJobsRecordTheirOutcome) {
    const QString uncertainJob = QStringLiteral(
        "Comanda guardada; impresión incierta. Comprueba el papel en Impresión antes de reintentar.");
    // No printer device is assigned in this test, so the destination is served by the system
    // printer named in this option.
    setOption(*store, "printer_cocina", "TM-T20");

    const QString none = enqueue();
    // The name is configured but the queue lists no printer yet, so the job stays pending with no
    // attempt and no error text.
    EXPECT_EQ(submit(none),
              "No hay impresora disponible. La comanda sigue pendiente; configura una o elige impresora.");
    EXPECT_EQ(outcome(none), "pending · 0 · ");
    sql::exec(db(), "UPDATE printJobs SET status = 'confirmed' WHERE id = ?", none);

    queue->listed = {SystemPrinter{QStringLiteral("TM-T20"), QStringLiteral("TM-T20"), true}};
    // A queue that declines and a driver that throws both leave the job uncertain, but only the
    // throw reaches the caller as an error. Cancelling the choice returns the job to pending with
    // no attempt. In the last row the user signs out during the choice, and the result must still
    // be recorded.
    const struct {
        bool accepts;
        bool throws;
        bool choose;
        bool chooserPrints;
        bool signOut;
        QString raised;
        QString outcome;
    } cases[] = {
        {true, false, false, true, false, "<printed>",
         "submitted · 1 · Entregada al sistema de impresión; comprueba el papel."},
        {false, false, false, true, false, "<printed>",
         "uncertain · 1 · El sistema de impresión no confirmó la impresión. Comprueba el papel antes de "
         "reintentar."},
        {true, true, false, true, false, uncertainJob,
         "uncertain · 1 · Resultado incierto. No se reenvía al respaldo: comprueba el papel antes de "
         "reimprimir."},
        {true, false, true, false, false, "<printed>", "pending · 0 · Impresión cancelada."},
        {true, false, true, true, true, "<printed>",
         "submitted · 1 · Entregada al sistema de impresión; comprueba el papel."},
    };
    for (const auto& c : cases) {
        // Restores the actor that a signing-out row removes, so rows do not depend on their order.
        signIn(*store, QStringLiteral("o1"));
        queue->accepts = c.accepts;
        queue->throws = c.throws;
        chooserPrints = c.chooserPrints;
        signOutWhileChoosing = c.signOut;
        const QString id = enqueue();
        EXPECT_EQ(submit(id, false, c.choose), c.raised);
        EXPECT_EQ(outcome(id), c.outcome);
        sql::exec(db(), "UPDATE printJobs SET status = 'confirmed' WHERE id = ?", id);
    }
    // Two jobs in this test end up pending, the one without a printer and the cancelled one, yet
    // only one release is audited.
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM audit WHERE action = 'printReleased'"), 1);
}

} // namespace
