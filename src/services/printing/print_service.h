#pragma once

#include "data/printing/printer_device.h"
#include "data/printing/printer_operations.h"
#include "domain/print_job.h"
#include "platform/raw_print_queue.h"
#include "services/printing/escpos_connection.h"
#include "services/printing/mono_bitmap.h"
#include "services/printing/printer_driver.h"
#include "services/printing/printer_status.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace norvan {

class PosStore;
struct OneOffAuthorization;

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
    QCoro::Task<QString> openDrawerNoSale(PosStore& store, QString reason);
    // None when the option is off or there is no drawer printer.
    QCoro::Task<std::optional<QString>> cashSaleDrawer(PosStore& store, QString orderId);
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

    // The logo as a printer bitmap at `percent` (10..100) of `dots`; none when it cannot be drawn.
    static std::optional<MonoBitmap> logoBitmap(const std::optional<QByteArray>& logo, int dots, int percent);

    const PrinterDriver& driver() const { return m_driver; }

private:
    void refuseDemo() const;
    QCoro::Task<QString> deliverEscPos(PrinterDevice device, PrintRenderers renderers);
    QCoro::Task<QString> deliverPdf(PrinterDevice device, PrintRenderers renderers);
    QCoro::Task<void> submitRouted(PosStore& store, PrintJob job, TargetPrinters printers,
                                   bool retryConfirmed, const OneOffAuthorization* authorization);
    QCoro::Task<void> submitToSystem(PosStore& store, PrintJob job, bool retryConfirmed, bool choosePrinter,
                                     const OneOffAuthorization* authorization);

    PrintServiceOptions m_options;
    PrinterDriver m_driver;
    EscPosConnection m_connection;
    QString m_lastDelivery = QStringLiteral("Entregado a Windows");
    QHash<QString, std::chrono::steady_clock::time_point> m_unknownStatusSince;
};

} // namespace norvan
