#pragma once

#include "data/documents/document_header.h"
#include "data/documents/document_printing.h"
#include "data/printing/printer_device.h"
#include "data/printing/printer_operations.h"
#include "domain/platform_sentences.h"
#include "domain/print_job.h"
#include "os/raw_print_queue.h"
#include "services/printing/escpos_connection.h"
#include "services/printing/mono_bitmap.h"
#include "services/printing/printer_driver.h"
#include "services/printing/printer_status.h"
#include "services/printing/ticket_block.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace norvan {

class PosStore;
struct OneOffAuthorization;
struct Receipt;

// What one print service is built with; tests replace the queues, the limits and the clock.
struct PrintServiceOptions {
    // Every operation that would reach paper, a printer or the drawer refuses at once.
    bool demoOnly = false;
    std::shared_ptr<const RawPrintQueue> queue = systemPrintQueue();
    EscPosLimits limits{std::chrono::seconds(3), std::chrono::seconds(15), std::chrono::milliseconds(1500)};
    std::chrono::milliseconds systemLimit = std::chrono::seconds(20);
    // The print dialog for a job the user sends to a printer of their choice; true when printed.
    std::function<QCoro::Task<bool>(QByteArray pdf, PrintPageFormat format)> chooser;
    // Monotonic: a change of the wall clock must not stretch or cut the unknown-status pause.
    std::function<std::chrono::steady_clock::time_point()> monotonic = [] {
        return std::chrono::steady_clock::now();
    };
};

// The output for the device about to receive a print, so a backup gets bytes laid out for its own
// paper, code page, copies and drawer.
struct PrintRenderers {
    std::function<QByteArray(const PrinterDevice&)> escpos;
    std::function<QByteArray(const PrinterDevice&)> pdf;
};

// What a routed print reached: the delivery text the screens show and the device that took it.
struct PrintDelivery {
    QString text;
    PrinterDevice device;
};

// What one designed print did: whether it was printed (false: the print dialog was cancelled), the
// delivery text, the purpose label of a logged print, and the printer that pulsed the drawer.
struct DesignedPrint {
    bool printed = false;
    QString delivery;
    QString label;
    std::optional<PrinterDevice> drawerPrinter;
};

// The blocks of a document for a design, with or without the logo block.
using BlockBuilder = std::function<QList<TicketBlock>(const Json& design, bool hasLogo)>;

struct DesignedPrintOptions {
    std::optional<int> copies;
    bool comandero = false; // made for a handheld session
    std::optional<FrozenDesign> frozen;
    bool legacy = false; // issued before designs were frozen: the built-in design, no logo
    bool pulseDrawer = false;
    bool windows = false; // the print dialog, past the assigned and the old printers
};

// A save operation could not write the file; nothing half-written is left behind.
class PdfSaveFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Receives the PDF bytes of an export and writes them where the user chose.
using PdfSave = std::function<void(const QByteArray& pdf)>;

// The one way to paper and to the cash drawer: picks the primary printer of a target and then its
// backup, checks a network printer's status first, and tells prints of which nothing left (the
// backup may take them) from prints whose outcome is unknown (never repeated by itself).
class PosPrintService {
public:
    explicit PosPrintService(PrintServiceOptions options = {});

    bool demoOnly() const { return m_options.demoOnly; }
    // A mirror of the latest delivery, for screens that show it; callers use what `route` returns.
    const QString& lastDelivery() const { return m_lastDelivery; }

    // Primary, then backup. Fails with PrintUncertain when bytes may have reached a printer, or with
    // a PosException naming every printer that received nothing.
    QCoro::Task<PrintDelivery> route(std::optional<TargetPrinters> printers, PrintRenderers renderers);
    // One device; fails with EscPosNotSent, EscPosUncertain or a PosException.
    QCoro::Task<QString> deliver(PrinterDevice device, PrintRenderers renderers);

    // The roll a system printer is asked for.
    static PrintPageFormat paper(int width);
    // The paper of the old ticket printer setting, else the design's.
    static int ticketWidth(PosStore& store, int designWidth);
    // The system printer of the old ticket settings; none when they name none.
    QCoro::Task<std::optional<SystemPrinter>> ticketPrinter(PosStore& store);
    QCoro::Task<bool> sendTicket(SystemPrinter printer, QByteArray pdf, int width);

    QCoro::Task<PrinterStatus> printerStatus(PrinterDevice device);
    // "sent", or "failed: " / "uncertain: " and the reason; transport failures are never raised.
    QCoro::Task<QString> pulseDrawer(PosStore& store, PrinterDevice device);
    QCoro::Task<QString> openDrawerNoSale(PosStore& store, QString reason,
                                          const OneOffAuthorization* authorization = nullptr);
    // The pulse when cash is taken (cashSale) or paid back on a refund (cashRefund): none when the
    // option is off or there is no drawer printer.
    QCoro::Task<std::optional<QString>> cashSaleDrawer(PosStore& store, QString orderId);
    QCoro::Task<std::optional<QString>> cashRefundDrawer(PosStore& store, QString orderId);
    QCoro::Task<QString> printTestPage(PosStore& store, PrinterDevice device);

    // --- Preparation tickets -------------------------------------------------------------------
    // Prints the account's pending jobs one after another; returns the ids of those not printed.
    QCoro::Task<QStringList> submitPreparation(PosStore& store, QString orderId);
    // One job: routed to the destination's printers, else to the system printer of the old
    // settings or, with `choosePrinter`, to the one the user picks. Raises when nothing was printed
    // or the outcome is unknown; a job is never printed twice without `retryConfirmed`.
    QCoro::Task<void> submitJob(PosStore& store, PrintJob job, bool retryConfirmed = false,
                                bool choosePrinter = false,
                                const OneOffAuthorization* authorization = nullptr);

    // Whether a send in this process claimed the job and has not recorded how it went: the row
    // says "sending" then, and marking it "uncertain" to send it again would print it twice.
    static bool sending(const QString& jobId);

    // The logo as a printer bitmap at `percent` (10..100) of `dots`; none when it cannot be drawn.
    static std::optional<MonoBitmap> logoBitmap(const std::optional<QByteArray>& logo, int dots, int percent);

    const PrinterDriver& driver() const { return m_driver; }

    // --- Designed documents (print_service_documents.cpp) -------------------------------------
    // A mirror of the latest logged print's purpose: "original", "copia", "PDF (copia)"…
    const QString& lastPrintLabel() const { return m_lastPrintLabel; }

    QCoro::Task<DesignedPrint> printDesigned(PosStore& store, QString kind, BlockBuilder blocks,
                                             DesignedPrintOptions options = {});
    // Runs a print under its print-log row and closes the row with the outcome.
    QCoro::Task<DesignedPrint> logged(PosStore& store, DocumentPrintTicket ticket,
                                      std::function<QCoro::Task<DesignedPrint>()> print);
    // Only an original print opens the drawer; a reprint needs the reprint right.
    QCoro::Task<DesignedPrint> printStoredReceipt(PosStore& store, Receipt receipt,
                                                  std::optional<int> copies = std::nullopt,
                                                  bool pulseDrawer = false, bool windows = false,
                                                  const OneOffAuthorization* authorization = nullptr);
    QCoro::Task<DesignedPrint> printInvoice(PosStore& store, Json invoice,
                                            std::optional<int> copies = std::nullopt,
                                            const OneOffAuthorization* authorization = nullptr);
    QCoro::Task<DesignedPrint> printPreBill(PosStore& store, QString orderId, std::optional<int> copies);
    // The designer's test print of the stored design, marked as a test (`TicketLayout::testPrint`).
    QCoro::Task<DesignedPrint> printDesignSample(PosStore& store, QString kind);
    // A free text (cash movements, reports) on the ticket printer.
    QCoro::Task<DesignedPrint> printConfigured(PosStore& store, QString title, QString text,
                                               std::optional<int> copies = std::nullopt);
    // Through the print dialog.
    QCoro::Task<DesignedPrint> printTextWidth(QString title, QString text, int copies = 1,
                                              QString fontSize = QStringLiteral("normal"), int width = 80);
    QCoro::Task<void> exportStoredReceipt(PosStore& store, Receipt receipt, PdfSave save,
                                          const OneOffAuthorization* authorization = nullptr);
    QCoro::Task<void> exportStoredInvoice(PosStore& store, Json invoice, PdfSave save,
                                          const OneOffAuthorization* authorization = nullptr);
    // A save operation that writes through a temporary file and a rename; fails with PdfSaveFailed.
    static PdfSave saveToFile(const QString& path);

private:
    QCoro::Task<std::optional<QString>> cashDrawer(PosStore& store, QString orderId, QString kind);
    class SendingGuard;

    void refuseDemo() const;
    QCoro::Task<QString> deliverEscPos(PrinterDevice device, PrintRenderers renderers);
    QCoro::Task<QString> deliverPdf(PrinterDevice device, PrintRenderers renderers);
    QCoro::Task<void> submitRouted(PosStore& store, PrintJob job, TargetPrinters printers,
                                   bool retryConfirmed, const OneOffAuthorization* authorization);
    QCoro::Task<void> submitToSystem(PosStore& store, PrintJob job, bool retryConfirmed, bool choosePrinter,
                                     const OneOffAuthorization* authorization);
    QCoro::Task<bool> chooseAndPrint(QByteArray pdf, int width);
    DesignedPrint saveExport(const BlockBuilder& blocks, const Json& design,
                             const std::optional<QByteArray>& logo, const PdfSave& save);

    PrintServiceOptions m_options;
    PrinterDriver m_driver;
    EscPosConnection m_connection;
    QString m_lastDelivery = platformSentence(PlatformSentence::deliveredToSystem);
    QString m_lastPrintLabel;
    QHash<QString, std::chrono::steady_clock::time_point> m_unknownStatusSince;
};

} // namespace norvan
