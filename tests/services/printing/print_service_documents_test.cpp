/*
 * Runs the print service end to end on a temporary store: receipts, invoices, pre-bills and free
 * texts go out to a fake network printer, the print dialog or a PDF file. The fixture signs in an
 * owner, replaces the system queue and the dialog, and offers helpers to change designs, assign a
 * printer and issue a receipt. Checks then read both ends, the bytes the printer received and the
 * rows left in documentPrints and drawerEvents. A receipt takes the design in force when issue is
 * called, so design changes have to come before or after it on purpose. The last two tests print
 * documents for people to look at.
 */
#include "data/cash/cash_operations.h"
#include "data/cash/drawer_operations.h"
#include "data/documents/customer_documents.h"
#include "data/documents/document_header.h"
#include "data/documents/document_header_internal.h"
#include "data/printing/print_job_operations.h"
#include "data/printing/printer_operations.h"
#include "data/printing/ticket_designs.h"
#include "data/sale/line_operations.h"
#include "data/sale/payment_correction_operations.h"
#include "data/sale/payment_operations.h"
#include "data/sale/write_off_operations.h"
#include "data/sale/write_off_recoveries.h"
#include "data/settings/tpv_operations.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "domain/cash_report_text.h"
#include "domain/instant.h"
#include "domain/pos_exception.h"
#include "domain/receipt.h"
#include "services/printing/pdf_renderer.h"
#include "services/printing/print_service.h"
#include "services/printing/ticket_layout.h"
#include "support/await_task.h"
#include "support/fake_printer.h"
#include "support/qt_printers.h"
#include "support/seeds.h"
#include "support/store_fixture.h"
#include "support/temp_database.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gmock/gmock.h>

using namespace norvan;
using namespace norvan::test;
using namespace std::chrono_literals;

namespace {

using Mode = FakePrinter::Mode;

// These prefixes are searched for in the raw stream, so the count of each is the number of pulses,
// logos or partial cuts the printer got. The lengths are given so that the byte count does not
// hang on a terminator.
const QByteArray kDrawerPulse("\x1b\x70", 2);
const QByteArray kRaster("\x1d\x76\x30", 3);
const QByteArray kPartialCut("\x1d\x56\x01", 3);

QByteArray pngLogo() {
    // A black bar of 100 by 20 on white, in a format without alpha: it has real dark dots, so a
    // printed logo shows up as raster data.
    QImage image(120, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int x = 10; x < 110; ++x)
        for (int y = 10; y < 30; ++y)
            image.setPixel(x, y, qRgb(0, 0, 0));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// A system print queue without printers whose dialog answers as the test says.
class NoSystemPrinters : public RawPrintQueue {
public:
    // Nothing is taken by the system queue: no bytes are written, no PDF is printed and no printer
    // is listed. A print can succeed only through the fake network printer or the dialog.
    int writeRaw(const QString&, const QByteArray&) const override { return 0; }
    bool printPdf(const QString&, const QByteArray&, double, double) const override { return false; }
    QList<SystemPrinter> printers() const override { return {}; }
};

// Each test gets its own store with an owner, o1, signed in and a shift seeded for that owner.
// Tests build their PosPrintService from options, after changing them if they need to.
class DesignedPrintTest : public testing::Test {
protected:
    void SetUp() override {
        addEmployee(db(), QStringLiteral("o1"), StaffRole::owner);
        addEmployee(db(), QStringLiteral("w1"), StaffRole::waiter);
        signIn(*store, QStringLiteral("o1"));
        seed(db(), ShiftSeed{.employeeId = QStringLiteral("o1")});
        options.limits = EscPosLimits{1000ms, 2000ms, 150ms};
        options.queue = std::make_shared<NoSystemPrinters>();
        // The dialog's answer is read when the dialog is called, not when the service is made, so
        // a test can flip dialogPrints between two prints. The PDF is kept in chosen even when the
        // answer is no.
        options.chooser = [this](QByteArray pdf, PrintPageFormat) -> QCoro::Task<bool> {
            chosen = pdf;
            co_return dialogPrints;
        };
    }

    SQLite::Database& db() { return internal(*store).database(); }

    // Only the given top-level keys change and the rest of the ticket design stays. A nested value
    // such as qr is replaced as a whole, not merged.
    void design(const Json& changes) {
        Json current = TicketDesigns(*store).ticketDesign(QStringLiteral("ticket"));
        for (const auto& [key, value] : changes.items())
            current[key] = value;
        TicketDesigns(*store).saveTicketDesign(current);
    }
    void logo(const QByteArray& bytes) {
        DesignerChanges changes;
        changes.logo = bytes;
        changes.logoChanged = true;
        TicketDesigns(*store).saveDesignerChanges(changes);
    }
    // The printer of the receipt target, with a drawer.
    PrinterDevice assign(int port, bool drawer = true, int width = 80) {
        // The device is saved first because the assignment needs the id that saving returns. It is
        // then read back through the assignment, so callers get the device with its stored id,
        // which drawerEvents looks for.
        PrinterDeviceOptions deviceOptions;
        deviceOptions.width = width;
        PrinterOperations printers(*store);
        const QString id = printers.savePrinterDevice(PrinterDevice(
            QString(), QStringLiteral("Caja"), QStringLiteral("127.0.0.1"), port, drawer, deviceOptions));
        printers.savePrinterAssignment(QStringLiteral("ticket"), id, std::nullopt);
        return *printers.printerFor(QStringLiteral("ticket"))->primary;
    }
    // A receipt of o1 issued now on the current design (or on none: a legacy receipt).
    Receipt issue(const QString& id, bool frozen = true, const Json& extra = Json::object()) {
        // Two units at 180 cents make 360, the same amount as the cash payment, the stored receipt
        // and the returned one. Change one of them and the others have to follow.
        Json snapshot{
            {"employeeId", "o1"},
            {"employee", "Olga"},
            {"legend", "FISCAL NO CONECTADO · CONTROL INTERNO"},
            {"createdAt", instantText(QDateTime::currentDateTimeUtc())},
            {"lines", {Json{{"name", "Caña"}, {"quantity", 2}, {"unitCents", 180}, {"total", 360}}}},
            {"payments", {Json{{"id", "p1"}, {"method", "cash"}, {"amount", 360}}}}};
        // Freezing ties the receipt to the design of this moment. Without a designId the receipt
        // stands for one issued before designs were kept.
        if (frozen)
            snapshot["designId"] = internal(*store).transaction([&](SQLite::Database& transaction) {
                return freezeDesign(*store, transaction, QStringLiteral("ticket"));
            });
        // Applied last, so an extra key such as lines or payments replaces the default one
        // entirely. The totals below do not follow it.
        for (const auto& [key, value] : extra.items())
            snapshot[key] = value;
        // The paid order goes in before the receipt that refers to it. Both use the same id, so
        // each receipt id can be issued once per test.
        seed(db(), OrderSeed{.id = id, .employeeId = QStringLiteral("o1"), .status = QStringLiteral("paid")});
        seed(db(), ReceiptSeed{.id = id,
                               .orderId = id,
                               .number = QStringLiteral("PR-") + id,
                               .total = 360,
                               .snapshot = compactJson(snapshot),
                               .createdAt = instantText(QDateTime::currentDateTimeUtc()),
                               .shiftId = QStringLiteral("s1")});
        // Built by hand with the same id, number, total and snapshot as the seeded row, not read
        // back from the store.
        Receipt receipt;
        receipt.id = id;
        receipt.number = QStringLiteral("PR-") + id;
        receipt.label = QStringLiteral("Barra");
        receipt.total = 360;
        receipt.snapshot = snapshot;
        return receipt;
    }
    // status · detail of the latest print-log row
    QString lastLog() {
        // The highest rowid is the newest row, so a test should look right after the print it
        // means. With no row at all the result is an empty string.
        const auto row =
            sql::row(db(), "SELECT status, detail FROM documentPrints ORDER BY rowid DESC LIMIT 1");
        return row ? rowText(*row, "status") + QStringLiteral(" · ") + rowText(*row, "detail") : QString();
    }
    qint64 drawerEvents(const QString& printerId) {
        return countOf(db(), "SELECT COUNT(*) FROM drawerEvents WHERE kind = 'ticketPrint' AND printerId = ?",
                       printerId);
    }

    // Declared before the store, whose initializer needs the path. Members are destroyed in
    // reverse order, so the store closes before its database goes away.
    TempDatabase temp;
    std::unique_ptr<PosStore> store = PosStore::open(temp.path());
    PrintServiceOptions options;
    bool dialogPrints = true;
    QByteArray chosen;
};

TEST_F(DesignedPrintTest, ALoggedPrintClosesItsRowWithItsOutcome) {
    const Receipt receipt = issue(QStringLiteral("r1"));
    PosPrintService service(options);
    // Makes an action that ends without an exception, as delivered or as not printed. The captures
    // of a coroutine lambda live in the lambda itself, so it has to outlive the task; the cases
    // array takes care of that here.
    const auto printed = [](bool ok, const char* delivery) {
        return [ok, delivery]() -> QCoro::Task<DesignedPrint> {
            DesignedPrint result;
            result.printed = ok;
            result.delivery = QString::fromUtf8(delivery);
            co_return result;
        };
    };
    // outcome is what the caller sees and log what the row keeps, and the two can differ. A plain
    // runtime_error reaches the caller unchanged as boom, while the row says uncertain with a text
    // fit for staff, because paper may already have come out.
    const struct {
        const char* name;
        std::function<QCoro::Task<DesignedPrint>()> action;
        const char* outcome; // what the caller got
        const char* log;
    } cases[] = {
        {"delivered", printed(true, "Enviado · Caja"), "true", "submitted · Enviado · Caja"},
        {"dialog cancelled", printed(false, ""), "false",
         "cancelled · Cancelada en el diálogo de impresión."},
        {"uncertain",
         []() -> QCoro::Task<DesignedPrint> {
             throw PrintUncertain(QStringLiteral("No se sabe."));
             // Not reached, but it makes the lambda a coroutine, so the exception travels inside
             // the task instead of leaving the call itself.
             co_return {};
         },
         "PrintUncertain: No se sabe.", "uncertain · No se sabe."},
        {"refused",
         []() -> QCoro::Task<DesignedPrint> {
             throw PosException(QStringLiteral("No hay."));
             co_return {};
         },
         "PosException: No hay.", "failed · No hay."},
        {"renderer failed",
         []() -> QCoro::Task<DesignedPrint> {
             throw std::runtime_error("boom");
             co_return {};
         },
         "boom", "uncertain · Error al imprimir: no se sabe si salió papel."},
    };
    for (const auto& c : cases) {
        // Each case opens a row of its own for the same receipt; logged then closes that row with
        // the outcome of the action.
        const DocumentPrintTicket ticket = DocumentPrinting(*store).beginDocumentPrint(receipt.id);
        QString outcome;
        try {
            const DesignedPrint result = awaitTask(service.logged(*store, ticket, c.action));
            outcome = result.printed ? QStringLiteral("true") : QStringLiteral("false");
            EXPECT_EQ(result.label, service.lastPrintLabel()) << c.name;
        } catch (const PosException& refusal) {
            // One handler takes both PosException and PrintUncertain; typeName tells which was
            // thrown, so the test notices when an uncertain print turns into a plain refusal.
            outcome = QString::fromLatin1(refusal.typeName()) + QStringLiteral(": ") + refusal.message();
        } catch (const std::exception& failure) {
            outcome = QString::fromUtf8(failure.what());
        }
        EXPECT_EQ(outcome, QString::fromUtf8(c.outcome)) << c.name;
        EXPECT_EQ(lastLog(), QString::fromUtf8(c.log)) << c.name;
    }

    const struct {
        const char* purpose;
        bool copy;
        const char* label;
    } labels[] = {{"original", false, "original"},
                  {"retry", false, "reintento"},
                  {"retry", true, "reintento como copia"},
                  {"reprint", true, "copia"},
                  {"export", true, "PDF (copia)"}};
    for (const auto& l : labels) {
        // Only the purpose and the copy flag are set, since the label is derived from these two. A
        // retry, for one, reads reintento, or reintento como copia when the flag is set.
        DocumentPrintTicket ticket;
        ticket.purpose = QString::fromLatin1(l.purpose);
        ticket.copy = l.copy;
        // The action is a temporary, which lives until the end of the full expression, and
        // awaitTask finishes the task within it.
        EXPECT_EQ(awaitTask(service.logged(*store, ticket, printed(true, "x"))).label,
                  QString::fromUtf8(l.label));
        EXPECT_EQ(service.lastPrintLabel(), QString::fromUtf8(l.label));
    }
}

TEST_F(DesignedPrintTest, OnlyAnOriginalOpensTheDrawerAndItIsJournaled) {
    FakePrinter printer(Mode::ready);
    const PrinterDevice device = assign(printer.port());
    const Receipt receipt = issue(QStringLiteral("r1"));
    PosPrintService service(options);

    // The last argument asks for the drawer. Being the first print of r1 this is the original, so
    // one pulse goes to the printer and one event is journaled under its id.
    const DesignedPrint first = awaitTask(service.printStoredReceipt(*store, receipt, 1, true));
    EXPECT_TRUE(first.printed);
    EXPECT_EQ(first.label, QStringLiteral("original"));
    EXPECT_THAT(first.delivery.toStdString(), testing::EndsWith("Caja"));
    EXPECT_EQ(lastLog(), QStringLiteral("submitted · ") + first.delivery);
    EXPECT_EQ(printer.received().count(kDrawerPulse), 1);
    EXPECT_EQ(drawerEvents(device.id()), 1);

    // The very same request again, drawer included. The first print was delivered, so this one is
    // a copy, marked COPIA on paper, and the drawer stays shut.
    const DesignedPrint copy = awaitTask(service.printStoredReceipt(*store, receipt, 1, true));
    EXPECT_EQ(copy.label, QStringLiteral("copia"));
    // The received bytes cover both prints, so a count still at 1 means that the copy added no
    // pulse.
    EXPECT_EQ(printer.received().count(kDrawerPulse), 1);
    EXPECT_EQ(printer.received().count("COPIA"), 1);
    EXPECT_EQ(drawerEvents(device.id()), 1);
}

TEST_F(DesignedPrintTest, TheDrawerEventSurvivesOtherPrintsAndASignOutDuringTheWait) {
    FakePrinter printer(Mode::ready);
    const PrinterDevice device = assign(printer.port());
    FakePrinter kitchen(Mode::ready);
    PrinterOperations printers(*store);
    // The kitchen printer has no drawer, and its delivery must not be taken for the receipt's when
    // the drawer event is written.
    const QString kitchenId = printers.savePrinterDevice(PrinterDevice(
        QString(), QStringLiteral("Cocina"), QStringLiteral("127.0.0.1"), kitchen.port(), false));
    printers.savePrinterAssignment(QStringLiteral("cocina"), kitchenId, std::nullopt);
    const Receipt first = issue(QStringLiteral("r1"));
    const Receipt second = issue(QStringLiteral("r2"));
    PosPrintService service(options);

    // A kitchen ticket delivered while the receipt waits on its printer.
    auto receiptPrint = service.printStoredReceipt(*store, first, 1, true);
    // The kitchen target is routed directly with its own renderers, without a stored document. It
    // finishes while the receipt task is still open, which changes the service's last delivery in
    // between.
    TargetPrinters kitchenOnly;
    kitchenOnly.primary = printers.printerFor(QStringLiteral("cocina"))->primary;
    PrintRenderers plain;
    plain.escpos = [](const PrinterDevice&) { return QByteArray("comanda\n"); };
    plain.pdf = [](const PrinterDevice&) { return QByteArray(); };
    EXPECT_THAT(awaitTask(service.route(kitchenOnly, plain)).text.toStdString(), testing::EndsWith("Cocina"));
    EXPECT_TRUE(awaitTask(std::move(receiptPrint)).printed);
    // The event is under the receipt's printer, although the service delivered to Cocina in the
    // meantime.
    EXPECT_EQ(drawerEvents(device.id()), 1);

    // The terminal locks right after the charge: the pulse still goes on record for who charged.
    auto locked = service.printStoredReceipt(*store, second, 1, true);
    // The task has already started when the actor is cleared, since a QCoro task runs up to its
    // first wait as soon as it is called. Whoever charged has to be known by then; asking the
    // store after the wait would find nobody.
    store->setActor(std::nullopt);
    EXPECT_TRUE(awaitTask(std::move(locked)).printed);
    EXPECT_EQ(drawerEvents(device.id()), 2);
    // Both events name o1, the one whose actor was gone included.
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM drawerEvents WHERE employeeId = 'o1'"), 2);
    EXPECT_EQ(printer.received().count(kDrawerPulse), 2);
}

TEST_F(DesignedPrintTest, NothingReachedTheRoutingSentenceFailsTheRow) {
    // Nothing listens on this port, so the connection fails before any byte is sent. That makes
    // the failure certain: the row ends as failed and not as uncertain.
    assign(closedPort());
    const Receipt receipt = issue(QStringLiteral("r1"));
    PosPrintService service(options);
    try {
        awaitTask(service.printStoredReceipt(*store, receipt));
        ADD_FAILURE() << "printed";
    } catch (const PosException& refusal) {
        EXPECT_THAT(refusal.message().toStdString(), testing::EndsWith("No se ha impreso nada."));
        // The row keeps the whole message the caller got, not just its ending.
        EXPECT_EQ(lastLog(), QStringLiteral("failed · ") + refusal.message());
    }
}

TEST_F(DesignedPrintTest, TheDialogPrintsWhenAskedAndItsCancelIsNoFailure) {
    FakePrinter printer(Mode::ready);
    assign(printer.port());
    const Receipt receipt = issue(QStringLiteral("r1"));
    PosPrintService service(options);
    dialogPrints = false;
    // The fifth argument sends the print to the dialog although a printer is assigned; the zero
    // connections below prove that the printer is left alone.
    const DesignedPrint cancelled = awaitTask(service.printStoredReceipt(*store, receipt, 1, true, true));
    EXPECT_FALSE(cancelled.printed);
    // The PDF is rendered before the dialog answers, so it is there even though the print was
    // cancelled.
    EXPECT_TRUE(chosen.startsWith("%PDF"));
    EXPECT_EQ(lastLog(), QStringLiteral("cancelled · Cancelada en el diálogo de impresión."));
    EXPECT_EQ(printer.connections(), 0);
    // Reads without an order, which works because the receipt has just this one row so far.
    EXPECT_EQ(sql::text(db(), "SELECT channel FROM documentPrints"), QStringLiteral("windows"));
    dialogPrints = true;
    // A cancelled original was not printed, so the next attempt counts as a retry and not as a
    // copy.
    const DesignedPrint retried = awaitTask(service.printStoredReceipt(*store, receipt, 1, false, true));
    EXPECT_TRUE(retried.printed);
    EXPECT_EQ(retried.label, QStringLiteral("reintento"));
    EXPECT_EQ(lastLog(), QStringLiteral("submitted · Entregado al sistema de impresión"));
}

TEST_F(DesignedPrintTest, IssuedDocumentsPrintTheirFrozenDesign) {
    FakePrinter printer(Mode::ready);
    assign(printer.port());
    // The order of the next steps is the point of the test: design A and its logo are saved, r1
    // freezes them, r2 is issued without a design, and only then does B replace the title.
    design(Json{{"title", "DISEÑO A"}, {"showLogo", true}});
    logo(pngLogo());
    const Receipt onA = issue(QStringLiteral("r1"));
    const Receipt legacy = issue(QStringLiteral("r2"), false);
    // Only the title changes. The logo stays switched on, so its absence from the old receipt
    // cannot come from this step.
    design(Json{{"title", "DISEÑO B"}});
    PosPrintService service(options);

    awaitTask(service.printStoredReceipt(*store, onA, 1));
    // Kept to mark where the first print ends, since the printer's bytes accumulate; the second
    // print is what follows a.size().
    const QByteArray a = printer.received();
    // A hex escape runs on as long as hex digits follow. The O after a5 is none, so the escape
    // stops there.
    EXPECT_TRUE(a.contains("DISE\xa5O A")) << "cp858 Ñ";
    EXPECT_FALSE(a.contains("DISE\xa5O B"));
    EXPECT_EQ(a.count(kRaster), 1);

    awaitTask(service.printStoredReceipt(*store, legacy, 1));
    const QByteArray old = printer.received().mid(a.size());
    // A receipt without a design falls back neither to A nor to B: it carries the plain TICKET
    // title and no logo, although the current design shows one.
    EXPECT_TRUE(old.contains("TICKET"));
    EXPECT_FALSE(old.contains(kRaster));
}

TEST_F(DesignedPrintTest, AnUndecodableLogoIsLeftOutOnPaperAndInThePdf) {
    FakePrinter printer(Mode::ready);
    assign(printer.port());
    design(Json{{"showLogo", true}});
    // The bytes start with the PNG signature, so a look at the header alone would accept them;
    // they fail only when decoded.
    logo(QByteArray("\x89PNG\r\n\x1a\n but not a picture"));
    const Receipt receipt = issue(QStringLiteral("r1"));
    PosPrintService service(options);
    EXPECT_TRUE(awaitTask(service.printStoredReceipt(*store, receipt, 1)).printed);
    EXPECT_FALSE(printer.received().contains(kRaster));

    QByteArray saved;
    // The saver gets the finished PDF and decides where it goes, here into a variable. When it
    // returns without throwing, the row is closed as submitted.
    awaitTask(service.exportStoredReceipt(*store, receipt, [&saved](const QByteArray& pdf) { saved = pdf; }));
    EXPECT_TRUE(saved.startsWith("%PDF"));
    EXPECT_EQ(service.lastDelivery(), QStringLiteral("PDF guardado"));
    EXPECT_EQ(lastLog(), QStringLiteral("submitted · PDF guardado"));
}

TEST_F(DesignedPrintTest, ADeliveryNoteUsesTheInvoiceDesignAndItsOwnCopies) {
    FakePrinter printer(Mode::ready);
    assign(printer.port());
    // The note and the invoice get different copy counts, 3 and 1, so the number of cuts tells
    // which option was used.
    TpvOperations(*store).setTpvOption(QStringLiteral("copiasMaximo"), 5);
    TpvOperations(*store).setTpvOption(QStringLiteral("copiasAlbaran"), 3);
    TpvOperations(*store).setTpvOption(QStringLiteral("copiasFactura"), 1);
    issue(QStringLiteral("r1"));
    DesignerChanges invoiceDesign;
    // Only the factura design is changed, and it has to be saved before the note freezes its
    // design below.
    invoiceDesign.designs = Json{{"factura", Json{{"header", {Json{{"text", "CABECERA DE FACTURAS"}}}}}}};
    TicketDesigns(*store).saveDesignerChanges(invoiceDesign);
    // Asking for albaran freezes the design of factura: the header saved above turns up on each of
    // the three copies.
    const QString designId = internal(*store).transaction([&](SQLite::Database& transaction) {
        return freezeDesign(*store, transaction, QStringLiteral("albaran"));
    });
    const Json snapshot{{"documentType", "albaran"},
                        {"designId", designId},
                        {"documentMode", "interno"},
                        {"legend", "FISCAL NO CONECTADO · CONTROL INTERNO"},
                        {"label", "Mesa 1"}};
    seed(db(), CustomerDocumentSeed{.id = QStringLiteral("al1"),
                                    .number = QStringLiteral("AL-000001"),
                                    .kind = QStringLiteral("albaran"),
                                    .receiptId = QStringLiteral("r1"),
                                    .customer = QStringLiteral(R"({"name": "Ana"})"),
                                    .snapshot = compactJson(snapshot),
                                    .employeeId = QStringLiteral("o1"),
                                    .createdAt = instantText(QDateTime::currentDateTimeUtc())});
    // Read back through CustomerDocuments because printInvoice takes the document in that form,
    // not the seeded row.
    const std::optional<Json> note = CustomerDocuments(*store).customerDocument(QStringLiteral("al1"));
    ASSERT_TRUE(note);
    PosPrintService service(options);
    EXPECT_TRUE(awaitTask(service.printInvoice(*store, *note)).printed);
    // Each copy ends in one partial cut, so three cuts are three copies.
    EXPECT_EQ(printer.received().count(kPartialCut), 3);
    EXPECT_TRUE(printer.received().contains("ALBAR\xb5N")) << "cp858 Á";
    EXPECT_EQ(printer.received().count("CABECERA DE FACTURAS"), 3);
}

TEST_F(DesignedPrintTest, ExportsSaveWholeFilesOrSaySoAndWorkInADemo) {
    const Receipt receipt = issue(QStringLiteral("r1"));
    PosPrintService service(options);
    QTemporaryDir dir;
    // An ordinary file that stands where the export below expects a folder. A path under it cannot
    // be created, whatever rights the test runs with.
    QFile blocker(dir.filePath(QStringLiteral("archivo")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString underAFile = dir.filePath(QStringLiteral("archivo/ticket.pdf"));
    try {
        awaitTask(service.exportStoredReceipt(*store, receipt, PosPrintService::saveToFile(underAFile)));
        ADD_FAILURE() << "saved";
    } catch (const PosException& refusal) {
        EXPECT_EQ(refusal.message(), QStringLiteral("No se pudo guardar el PDF en esa carpeta. Elige otra."));
    }
    // A failed save closes the row as failed with the message shown to the user, so no row is left
    // open.
    EXPECT_EQ(lastLog(), QStringLiteral("failed · No se pudo guardar el PDF en esa carpeta. Elige otra."));

    // Set after the failed attempt, so the same receipt is exported again, now in demo mode, where
    // writing a file still has to work.
    store->setPublicDemo(true);
    const QString path = dir.filePath(QStringLiteral("ticket.pdf"));
    awaitTask(service.exportStoredReceipt(*store, receipt, PosPrintService::saveToFile(path)));
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().startsWith("%PDF"));
    EXPECT_EQ(service.lastPrintLabel(), QStringLiteral("PDF (copia)"));
    // The two files are the blocker and ticket.pdf; a leftover from the failed or the good save
    // would make it three.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2) << "no temporary file is left";
}

TEST_F(DesignedPrintTest, FreeTextsPreBillsAndSamplesLeaveNoLogRow) {
    PosPrintService service(options);
    // Without a ticket printer a free text goes through the print dialog.
    dialogPrints = true;
    const DesignedPrint viaDialog = awaitTask(
        service.printConfigured(*store, QStringLiteral("ARQUEO X"), QStringLiteral("Efectivo 10,00 €")));
    EXPECT_TRUE(viaDialog.printed);
    EXPECT_EQ(viaDialog.delivery, QStringLiteral("Entregado al sistema de impresión"));
    EXPECT_TRUE(chosen.startsWith("%PDF"));

    // From here on a printer is assigned, so the same call that went to the dialog above goes to
    // the network printer, without any change to the service.
    FakePrinter printer(Mode::ready);
    assign(printer.port());
    EXPECT_TRUE(awaitTask(service.printConfigured(*store, QStringLiteral("ARQUEO X"),
                                                  QStringLiteral("Efectivo 10,00 €"), 2))
                    .printed);
    // Two copies, each with the title once.
    EXPECT_EQ(printer.received().count("ARQUEO X"), 2);
    addProduct(db(), QStringLiteral("p"));
    addOpenOrder(db(), QStringLiteral("a1"), QStringLiteral("o1"));
    addLine(db(), QStringLiteral("l1"), QStringLiteral("a1"), QStringLiteral("p"), 2);
    EXPECT_TRUE(awaitTask(service.printPreBill(*store, QStringLiteral("a1"), 1)).printed);
    EXPECT_TRUE(printer.received().contains("PRE-CUENTA"));
    // The sample brings its own invented customer, so no invoice has to exist.
    EXPECT_TRUE(awaitTask(service.printDesignSample(*store, QStringLiteral("factura"))).printed);
    EXPECT_TRUE(printer.received().contains("Cliente de ejemplo S.L."));
    // Checked last, so it covers each way used above: dialog, free text, pre-bill and sample.
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM documentPrints"), 0);

    // A copy of the options, so that only demoService is limited. The refusal does not depend on a
    // printer being missing, as one is assigned by now.
    PrintServiceOptions demo = options;
    demo.demoOnly = true;
    PosPrintService demoService(demo);
    EXPECT_THROW(awaitTask(demoService.printTextWidth(QStringLiteral("X"), QStringLiteral("y"))),
                 PosException);
}

// Prints every kind of document. People look at them on a running fake printer:
// NORVAN_FAKE_PRINTER_PORT names its port (else a printer of the test's own takes them),
// NORVAN_FAKE_PRINTER_WIDTH its paper (80 or 58 mm) and NORVAN_LOOK_DIR where the PDF export goes.
TEST_F(DesignedPrintTest, LookAtTheDocumentsOnAFakePrinter) {
    // Filled only when no outside port is named, and held at this level so that the printer lives
    // until the test ends.
    std::optional<FakePrinter> own;
    // Gives 0 when the variable is unset or not a number, which selects the test's own printer.
    int port = qEnvironmentVariableIntValue("NORVAN_FAKE_PRINTER_PORT");
    if (port == 0)
        port = own.emplace(Mode::ready).port();
    // One copy of each kind keeps the paper short for whoever reads it.
    TpvOperations(*store).setTpvOption(QStringLiteral("copiasTicket"), 1);
    TpvOperations(*store).setTpvOption(QStringLiteral("copiasFactura"), 1);
    TpvOperations(*store).setTpvOption(QStringLiteral("copiasAlbaran"), 1);
    TpvOperations(*store).setTpvOption(QStringLiteral("copiasPreTicket"), 1);
    design(Json{
        {"showLogo", true},
        {"showRoundTimes", true},
        {"qr", Json{{"type", "web"}, {"value", "example.com/opina"}, {"caption", "Déjanos tu opinión"}}}});
    logo(pngLogo());
    {
        // Any value other than 58, unset included, means 80 mm.
        const int width = qEnvironmentVariableIntValue("NORVAN_FAKE_PRINTER_WIDTH") == 58 ? 58 : 80;
        assign(port, true, width);
        // The figures agree with each other: 12 x 10290 = 123480 plus 2 x 180 = 360 makes 123840,
        // which at 10 percent splits into 112582 net and 11258 tax. The long name, the four-digit
        // amounts and the correction from cash to card are there to strain the layout.
        const Json extra{
            {"business", "Bar Pepe"},
            {"businessTaxId", "B12345678"},
            {"businessAddress", "Calle Mayor 1, Madrid"},
            {"businessPhone", "910 000 000"},
            {"businessFooter", "¡Gracias por su visita!"},
            {"tariffLabel", "Terraza"},
            {"lines",
             {Json{{"name", "Ración de calamares a la romana"},
                   {"quantity", 12},
                   {"unitCents", 10290},
                   {"total", 123480},
                   {"details",
                    Json{{"round", 1}, {"roundAt", "2026-10-11T11:20:05.000Z"}, {"roundBy", "Olga"}}}},
              Json{{"name", "Caña"},
                   {"quantity", 2},
                   {"unitCents", 180},
                   {"total", 360},
                   {"details", Json{{"round", 2},
                                    {"roundAt", "2026-10-11T11:35:10.000Z"},
                                    {"roundBy", "Olga"},
                                    {"options", {Json{{"name", "Sin espuma"}}}}}},
                   {"note", "Muy fría"}}}},
            {"taxGroups", Json{{"10", Json{{"gross", 123840}, {"net", 112582}, {"vat", 11258}}}}},
            {"payments", {Json{{"id", "p1"}, {"method", "cash"}, {"amount", 123840}}}},
            {"paymentCorrections",
             {Json{{"paymentId", "p1"},
                   {"oldMethod", "cash"},
                   {"newMethod", "card"},
                   {"reason", "Se equivocó"}}}},
            {"paymentOperations", {Json{{"tendered", 130000}, {"cash", 123840}}}}};
        // The width goes into the ids and numbers, so that printed papers from an 80 mm and a 58
        // mm run can be told apart.
        Receipt receipt = issue(QStringLiteral("look%1").arg(width), true, extra);
        // issue returns 360 whatever lines it is given, so the total is brought in line with the
        // replaced snapshot before printing.
        receipt.total = 123840;
        PosPrintService service(options);
        EXPECT_TRUE(awaitTask(service.printStoredReceipt(*store, receipt, 1, true)).printed);
        // Seeded between two prints of the same receipt: the first is the original without a
        // refund, the second a copy made after a return of 3,60.
        seed(db(), RefundSeed{.id = QStringLiteral("dv%1").arg(width),
                              .receiptId = receipt.id,
                              .orderId = receipt.id,
                              .number = QStringLiteral("DV-0000%1").arg(width),
                              .total = -360});
        EXPECT_TRUE(awaitTask(service.printStoredReceipt(*store, receipt, 1)).printed);
        for (const char* kind : {"ticket", "preticket", "factura"})
            EXPECT_TRUE(awaitTask(service.printDesignSample(*store, QString::fromLatin1(kind))).printed);
        addProduct(db(), QStringLiteral("p"));
        addOpenOrder(db(), QStringLiteral("open%1").arg(width), QStringLiteral("o1"));
        addLine(db(), QStringLiteral("l%1").arg(width), QStringLiteral("open%1").arg(width),
                QStringLiteral("p"), 3);
        // A second round of the same product: one line on the pre-bill.
        addLine(db(), QStringLiteral("m%1").arg(width), QStringLiteral("open%1").arg(width),
                QStringLiteral("p"), 2);
        // A part payment of 2,00 on the open order, so that the pre-bill is printed for an order
        // with money already paid.
        seed(db(), PaymentSeed{.id = QStringLiteral("pay%1").arg(width),
                               .orderId = QStringLiteral("open%1").arg(width),
                               .shiftId = QStringLiteral("s1"),
                               .amount = 200,
                               .employeeId = QStringLiteral("o1")});
        EXPECT_TRUE(awaitTask(service.printPreBill(*store, QStringLiteral("open%1").arg(width), 1)).printed);
        // The invoice needs a frozen design of its own kind; the id replaces the ticket design
        // that comes along with the copied snapshot.
        const QString invoiceDesign = internal(*store).transaction([&](SQLite::Database& transaction) {
            return freezeDesign(*store, transaction, QStringLiteral("factura"));
        });
        // Starts as a copy of the receipt's snapshot, so lines, taxes and payments are the same on
        // both papers, and then gets the fields that make it an invoice.
        Json invoiceSnapshot = receipt.snapshot;
        invoiceSnapshot["documentType"] = "factura";
        invoiceSnapshot["designId"] = invoiceDesign;
        invoiceSnapshot["documentMode"] = "interno";
        invoiceSnapshot["sourceNumber"] = "AL-000001";
        invoiceSnapshot["receiptNumber"] = receipt.number.toStdString();
        seed(db(), CustomerDocumentSeed{
                       .id = QStringLiteral("f%1").arg(width),
                       .number = QStringLiteral("F-00000%1").arg(width),
                       .receiptId = receipt.id,
                       .customer = QStringLiteral(R"({"name": "Hostelería Ana S.L.", "taxId": "B11111111",
                                            "address": "Calle Real 3", "postcode": "28001", "city": "Madrid"})"),
                       .total = 123840,
                       .snapshot = compactJson(invoiceSnapshot),
                       .employeeId = QStringLiteral("o1"),
                       .createdAt = instantText(QDateTime::currentDateTimeUtc())});
        EXPECT_TRUE(awaitTask(service.printInvoice(*store, *CustomerDocuments(*store).customerDocument(
                                                               QStringLiteral("f%1").arg(width))))
                        .printed);
        // The switch is a free function and not a setting of this service, so it is turned off
        // again straight after the one sample; the prints that follow are not meant as training.
        setTrainingPrints(true);
        EXPECT_TRUE(awaitTask(service.printDesignSample(*store, QStringLiteral("ticket"))).printed);
        setTrainingPrints(false);
        // Without a folder in the environment the export is skipped, so an ordinary run writes no
        // PDF.
        if (!qEnvironmentVariableIsEmpty("NORVAN_LOOK_DIR"))
            awaitTask(service.exportStoredReceipt(
                *store, receipt,
                PosPrintService::saveToFile(qEnvironmentVariable("NORVAN_LOOK_DIR") +
                                            QStringLiteral("/export%1.pdf").arg(width))));
        // A QR of 900 bytes, too wide for the paper at the usual module.
        design(Json{{"qr", Json{{"type", "texto"},
                                {"value", QString(300, QChar(0x20AC)).toStdString()},
                                {"caption", "QR largo"}}}});
        // Samples use the design as it stands now, so the long QR shows at once. Its 300 euro
        // signs take three bytes each, 900 in all and 113 modules: five dots each make 565 of the
        // 576 on 80 mm, three make 339 of the 384 on 58 mm.
        EXPECT_TRUE(awaitTask(service.printDesignSample(*store, QStringLiteral("ticket"))).printed);
    }
}

// The X and the Z after a day of operations a manager authorised for a waiter (a void of a sent
// unit, a write-off, a payment correction, the collection of the written-off bill, a drawer opened
// without a sale). People look at them on a running fake printer: NORVAN_FAKE_PRINTER_PORT names
// its port (else a printer of the test's own takes them), NORVAN_FAKE_PRINTER_WIDTH its paper.
TEST_F(DesignedPrintTest, LookAtTheDayReportsNamingWhoAuthorised) {
    std::optional<FakePrinter> own;
    int port = qEnvironmentVariableIntValue("NORVAN_FAKE_PRINTER_PORT");
    if (port == 0)
        port = own.emplace(Mode::ready).port();
    // The device is kept because opening the drawer further down needs its id.
    const PrinterDevice printer =
        assign(port, true, qEnvironmentVariableIntValue("NORVAN_FAKE_PRINTER_WIDTH") == 58 ? 58 : 80);
    // Closes the fixture's shift directly in the database, so that openShift can start a new one
    // through the regular operation and the reports cover only what follows.
    db().exec("UPDATE shifts SET closedAt = '2026-01-01T11:00:00.000Z', counted = 0, expected = 0");
    CashOperations(*store).openShift(0);
    // The waiter lacks each of the five rights used below, so each step works only with an
    // authorization.
    addEmployee(db(), QStringLiteral("wl"), StaffRole::waiter,
                R"({"voidSent": false, "writeOff": false, "correctPayment": false, "recoverWriteOff": false,
                    "drawer": false})");
    addEmployee(db(), QStringLiteral("ml"), StaffRole::manager);
    // The names are set before the manager is read as an Employee further down; read earlier, the
    // authorizations would carry the old name and the last check would fail.
    db().exec("UPDATE employees SET name = 'Luis' WHERE id = 'wl'");
    db().exec("UPDATE employees SET name = 'Marta Gil' WHERE id = 'ml'");
    addProduct(db(), QStringLiteral("p"));
    // Two orders of two units at 705 cents, already sent to the kitchen: A is voided in part and
    // written off, B is paid in full.
    for (const char* account : {"A", "B"}) {
        addOpenOrder(db(), QString::fromLatin1(account), QStringLiteral("wl"));
        seed(db(), LineSeed{.id = QString::fromLatin1(account) + QStringLiteral("1"),
                            .orderId = QString::fromLatin1(account),
                            .quantity = 2,
                            .sent = 2,
                            .unitCents = 705});
    }
    const Employee manager = Employee::fromRow(*sql::row(db(), "SELECT * FROM employees WHERE id = 'ml'"));
    // The waiter signs in before the authorizations are made and stays the actor for the
    // operations, while the manager appears only as the one who authorised them.
    signIn(*store, QStringLiteral("wl"));
    const auto by = [&](const char* right) {
        return authorizationBy(*store, manager, QStringLiteral("wl"), QString::fromLatin1(right));
    };
    // One authorization for each right, held in named variables because the operations take them
    // by pointer.
    const OneOffAuthorization voiding = by("voidSent"), writeOff = by("writeOff"),
                              correct = by("correctPayment"), recover = by("recoverWriteOff"),
                              drawer = by("drawer");
    // Takes one of the two sent units off A, so 705 cents are left for the write-off that follows.
    LineOperations(*store).voidLine({.orderId = QStringLiteral("A"),
                                     .lineId = QStringLiteral("A1"),
                                     .reason = QStringLiteral("Se enfrió"),
                                     .scope = RemovalScope::sent,
                                     .units = 1},
                                    &voiding);
    // The returned receipt is kept, as collecting the debt later refers to it by id.
    const Receipt unpaid = WriteOffOperations(*store).writeOffOrder(
        QStringLiteral("A"), QStringLiteral("Se fue sin pagar"), &writeOff);
    // Two units at 705 make the 1410, paid in cash first so that there is a payment to correct to
    // card afterwards.
    PaymentOperations(*store).pay(QStringLiteral("B"), QStringLiteral("op-b"), 1410, 0, 1410);
    PaymentCorrectionOperations(*store).correctPaymentMethod(
        *sql::text(db(), "SELECT id FROM payments WHERE orderId = 'B'"), QStringLiteral("card"),
        QStringLiteral("Era tarjeta"), QStringLiteral("corr-1"), &correct);
    // Collects 500 of the 705 written off, so the reports show a recovery in part.
    WriteOffRecoveries(*store).collectWriteOff({unpaid.id, 500, 0, 500, 0, QStringLiteral("rec-1")},
                                               &recover);
    // The action stands in for the hardware and simply answers sent, so no pulse goes to the
    // printer; what matters here is the record with its reason and who authorised it.
    awaitTask(DrawerOperations(*store).openDrawer(
        QStringLiteral("Cambio"), []() -> QCoro::Task<QString> { co_return QStringLiteral("sent"); },
        QStringLiteral("drawer-1"), printer.id(), &drawer));

    // The owner takes over for the reports, so the X and Z are made by someone other than the
    // waiter and the manager.
    signIn(*store, QStringLiteral("o1"));
    PosPrintService service(options);
    // Taken before the day is closed, so both reports cover the same operations and can be
    // compared on paper.
    const Json x = CashOperations(*store).xReport();
    EXPECT_TRUE(awaitTask(service.printConfigured(*store, QStringLiteral("X · FISCAL NO CONECTADO"),
                                                  cashReportText(x)))
                    .printed);
    const Json z = CashOperations(*store).closeDay({}, QStringLiteral("z-look"));
    EXPECT_TRUE(awaitTask(service.printConfigured(*store, QStringLiteral("Z · FISCAL NO CONECTADO"),
                                                  cashReportText(z)))
                    .printed);
    // One mention for each authorised step: the void, the write-off, the correction, the recovery
    // and the drawer. The text is printed on failure, as a bare count would not show which one is
    // missing.
    EXPECT_EQ(cashReportText(z).count(QStringLiteral("autorizado por Marta")), 5)
        << cashReportText(z).toStdString();
}

} // namespace
