#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

namespace norvan {

// One printer the system offers.
struct SystemPrinter {
    QString identifier;  // what the old per-target settings name
    QString displayName; // what a configured device names as its queue
    bool available = false;
    bool operator==(const SystemPrinter&) const = default;
};

// Print queues of the system: raw ESC/POS jobs and PDF documents for a named printer. Every call
// blocks, so callers run it on a background worker and hand it only values.
class RawPrintQueue {
public:
    // Result codes of a raw job.
    static constexpr int accepted = 0;
    static constexpr int notSent = 1;    // the queue or the document was refused before any byte
    static constexpr int incomplete = 2; // a document was started and then something failed

    // The document name every job carries.
    static constexpr const char* documentName = "Norvan Vantela";

    virtual ~RawPrintQueue() = default;

    // One job of data type RAW with the bytes unchanged.
    virtual int writeRaw(const QString& queueName, const QByteArray& bytes) const = 0;
    // A PDF document for roll paper of the given width; the height follows the document.
    // True when the queue accepted the whole job.
    virtual bool printPdf(const QString& printerName, const QByteArray& pdf, double widthPoints,
                          double marginPoints) const = 0;
    // Every printer the system knows, available or not.
    virtual QList<SystemPrinter> printers() const = 0;
};

// The queues of this platform: the Windows spooler on Windows, CUPS elsewhere.
std::shared_ptr<const RawPrintQueue> systemPrintQueue();

} // namespace norvan
