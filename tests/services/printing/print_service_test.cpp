#include "services/printing/print_service.h"

#include "data/store/pos_store.h"
#include "domain/pos_exception.h"
#include "support/await_task.h"
#include "support/fake_printer.h"
#include "support/qt_printers.h"
#include "support/temp_database.h"

#include <QTcpServer>
#include <gmock/gmock.h>

using namespace norvan;
using namespace norvan::test;
using namespace std::chrono_literals;

namespace {

using Mode = FakePrinter::Mode;

PrinterDevice networkPrinter(const char* id, const char* name, int port, int width = 80) {
    PrinterDeviceOptions options;
    options.width = width;
    return PrinterDevice(QString::fromLatin1(id), QString::fromLatin1(name), QStringLiteral("127.0.0.1"),
                         port, false, options);
}

// A queue that takes raw jobs and lists no printer.
class RecordingQueue : public RawPrintQueue {
public:
    int writeRaw(const QString& queueName, const QByteArray& bytes) const override {
        m_seen += queueName + QLatin1Char('|') + QString::fromLatin1(bytes);
        return accepted;
    }
    bool printPdf(const QString&, const QByteArray&, double, double) const override { return false; }
    QList<SystemPrinter> printers() const override { return {}; }
    mutable QString m_seen;
};

// A clock that tests move by hand.
struct ManualClock {
    std::chrono::steady_clock::time_point now{};
};

PrintServiceOptions fastOptions(std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>()) {
    PrintServiceOptions options;
    options.limits = EscPosLimits{1000ms, 2000ms, 150ms};
    options.queue = std::make_shared<RecordingQueue>();
    options.monotonic = [clock] { return clock->now; };
    return options;
}

// Bytes that tell which paper they were laid out for.
PrintRenderers paperRenderers() {
    PrintRenderers renderers;
    renderers.escpos = [](const PrinterDevice& device) -> QByteArray {
        return QByteArray("ticket ") + QByteArray::number(device.width()) + " mm";
    };
    renderers.pdf = [](const PrinterDevice&) { return QByteArray("%PDF"); };
    return renderers;
}

// The delivery text, or the type and sentence of the refusal.
QString outcomeOf(PosPrintService& service, std::optional<TargetPrinters> printers) {
    try {
        const PrintDelivery delivery = awaitTask(service.route(std::move(printers), paperRenderers()));
        return delivery.text + QStringLiteral(" [") + delivery.device.id() + QLatin1Char(']');
    } catch (const PosException& refusal) {
        return QString::fromLatin1(refusal.typeName()) + QStringLiteral(": ") + refusal.message();
    }
}

TEST(PosPrintService, RoutesToThePrimaryThenTheBackupOnlyWhenNothingReachedThePrimary) {
    PosPrintService service(fastOptions());
    const int refused = closedPort();
    const QString notConnected =
        QStringLiteral("No conecta con Caja (127.0.0.1:%1). No se ha enviado nada.").arg(refused);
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
        TargetPrinters pair{networkPrinter("p1", "Caja", c.primaryReachable ? primary.port() : refused),
                            std::nullopt};
        if (c.backup)
            pair.backup = networkPrinter("p2", "Barra", backup.port(), 58);
        PosPrintService fresh(fastOptions());
        EXPECT_EQ(outcomeOf(fresh, pair), c.outcome);
        // The backup's own paper, and nothing at all after an uncertain primary.
        EXPECT_EQ(backup.received().contains("ticket 58 mm"), c.backupGetsBytes) << c.outcome.toStdString();
        if (!c.backupGetsBytes && c.backup) {
            EXPECT_FALSE(backup.received().contains("ticket")) << c.outcome.toStdString();
        }
    }
    EXPECT_EQ(outcomeOf(service, std::nullopt),
              "PosException: No hay impresora asignada. No se ha impreso nada.");
    EXPECT_EQ(outcomeOf(service, TargetPrinters{}),
              "PosException: No hay impresora asignada. No se ha impreso nada.");
}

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
    clock->now += 9min + 59s;
    print();
    EXPECT_EQ(silent.connections(), 3);
    clock->now += 1s;
    print();
    EXPECT_EQ(silent.connections(), 5);

    // A known status read by the printers page makes the next print ask again at once.
    print();
    EXPECT_EQ(silent.connections(), 6);
    FakePrinter ready(Mode::ready);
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
    const PrinterDevice queuePrinter(QStringLiteral("q1"), QStringLiteral("Barra"), QString(), 9100, false,
                                     queued);
    EXPECT_EQ(awaitTask(queueService.route(TargetPrinters{queuePrinter, {}}, paperRenderers())).text,
              "Entregado a la cola de Windows (RAW) · Barra");
    EXPECT_EQ(queue->m_seen, "TM-T20|ticket 80 mm");
}

TEST(PosPrintService, DrawerPulsesReportTransportFailuresAndTheDemoTouchesNothing) {
    TempDatabase temp;
    const std::unique_ptr<PosStore> store = PosStore::open(temp.path());
    PosPrintService service(fastOptions());
    const int refused = closedPort();
    EXPECT_EQ(
        awaitTask(service.pulseDrawer(*store, networkPrinter("p1", "Caja", refused))),
        QStringLiteral("failed: No conecta con Caja (127.0.0.1:%1). No se ha enviado nada.").arg(refused));
    FakePrinter ready(Mode::ready);
    EXPECT_EQ(awaitTask(service.pulseDrawer(*store, networkPrinter("p1", "Caja", ready.port()))), "sent");
    EXPECT_TRUE(ready.received().contains(QByteArray("\x1b\x70", 2)));

    PrintServiceOptions demo = fastOptions();
    demo.demoOnly = true;
    PosPrintService demoService(demo);
    FakePrinter untouched(Mode::ready);
    const PrinterDevice device = networkPrinter("p1", "Caja", untouched.port());
    const QString demoSentence =
        QStringLiteral("La demo no imprime en papel ni conecta hardware. Consulta la vista previa.");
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
    EXPECT_EQ(untouched.connections(), 0);
    store->setPublicDemo(true);
    EXPECT_THAT(refusal(demoService.printTestPage(*store, device)).toStdString(),
                testing::StartsWith("La demo solo usa datos ficticios"));
}

TEST(PosPrintService, TicketPaperFollowsTheOldSettingWhenThereIsOne) {
    TempDatabase temp;
    const std::unique_ptr<PosStore> store = PosStore::open(temp.path());
    EXPECT_EQ(PosPrintService::ticketWidth(*store, 58), 58);
    EXPECT_EQ(PosPrintService::ticketWidth(*store, 76), 80);
    for (const auto& [stored, width] : {std::pair{"58", 58}, {"80", 80}, {"57", 80}, {" 58", 80}}) {
        store->database().exec(
            QStringLiteral(
                "INSERT OR REPLACE INTO settings(key, value) VALUES ('printer_width_ticket', '%1')")
                .arg(QString::fromLatin1(stored))
                .toStdString());
        EXPECT_EQ(PosPrintService::ticketWidth(*store, 58), width) << stored;
    }
    EXPECT_DOUBLE_EQ(PosPrintService::paper(58).widthPoints, 164.40944881889766);
    EXPECT_DOUBLE_EQ(PosPrintService::paper(58).marginPoints, 0);
    EXPECT_DOUBLE_EQ(PosPrintService::paper(76).widthPoints, 226.7716535433071);
    EXPECT_DOUBLE_EQ(PosPrintService::paper(76).marginPoints, 14.173228346456694);
}

} // namespace
