#pragma once

#include "os/raw_print_queue.h"
#include "services/printing/system_print_timeout.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <exception>
#include <memory>

class QWidget;

namespace norvan {

// The page that a system printer is asked for: a roll of this width, as long as the document.
struct PrintPageFormat {
    double widthPoints = 80 * 72.0 / 25.4;
    double marginPoints = 0;
    bool operator==(const PrintPageFormat&) const = default;
};

// Hands finished PDF bytes, unchanged, to a system printer or to the print dialog.
class PrinterDriver {
public:
    explicit PrinterDriver(std::shared_ptr<const RawPrintQueue> queue = systemPrintQueue(),
                           std::chrono::milliseconds limit = std::chrono::seconds(20));

    // True when the system accepted the job; no dialog. Fails with SystemPrintTimeout past the
    // limit, or with the failure of the system call.
    QCoro::Task<bool> send(QString printerName, QByteArray pdf, PrintPageFormat format) const;
    // The system's printers; fails with SystemPrintTimeout past the limit, or with the failure of
    // the system call.
    QCoro::Task<QList<SystemPrinter>> printers() const;
    // Opens the print dialog (needs a widget application); true when the user printed, false when
    // the dialog was cancelled or the chosen printer refused the job.
    QCoro::Task<bool> choose(QByteArray pdf, PrintPageFormat format, QWidget* parent = nullptr) const;

private:
    std::shared_ptr<const RawPrintQueue> m_queue;
    std::chrono::milliseconds m_limit;
};

} // namespace norvan
