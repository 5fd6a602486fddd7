/*
 * Picks the print queue of the platform at compile time: a thin adapter over the spooler job on
 * Windows, the CUPS queue elsewhere.
 */
#include "os/raw_print_queue.h"

#ifdef _WIN32
#include "os/win32/raw_print_queue_win.h"

#include <QPrinterInfo>
#endif

namespace norvan {

#ifdef _WIN32

namespace {

class SpoolerQueue final : public RawPrintQueue {
public:
    int writeRaw(const QString& queueName, const QByteArray& bytes) const override {
        return win32::writeRawJob(queueName.toStdWString(), bytes.constData(),
                                  static_cast<std::size_t>(bytes.size()));
    }
    // The spooler takes no PDF by itself; such printers need a driver path of their own.
    bool printPdf(const QString&, const QByteArray&, double, double) const override { return false; }
    QList<SystemPrinter> printers() const override {
        QList<SystemPrinter> found;
        // One name serves as identifier and display name, and it is the name writeRaw expects
        // back. Only the error state makes a printer unavailable.
        for (const QPrinterInfo& info : QPrinterInfo::availablePrinters())
            found.append(
                SystemPrinter{info.printerName(), info.printerName(), info.state() != QPrinter::Error});
        return found;
    }
};

} // namespace

std::shared_ptr<const RawPrintQueue> systemPrintQueue() {
    return std::make_shared<SpoolerQueue>();
}

#else

// Declared here and not in a header; its definition must keep this exact signature, or the program
// does not link.
std::shared_ptr<const RawPrintQueue> cupsPrintQueue();

std::shared_ptr<const RawPrintQueue> systemPrintQueue() {
    return cupsPrintQueue();
}

#endif

} // namespace norvan
