#pragma once

#include "data/printing/printer_device.h"
#include "os/raw_print_queue.h"
#include "services/printing/escpos_failure.h"
#include "services/printing/printer_status.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <exception>
#include <memory>
#include <string>

namespace norvan {

// How long the transport waits; tests shorten them.
struct EscPosLimits {
    std::chrono::milliseconds connecting{3000}; // each TCP connection attempt
    std::chrono::milliseconds writing{15000};   // each flush, and a whole raw queue job
    std::chrono::milliseconds reply{1500};      // each reply byte
};

// What a network printer answered to a job, as the delivery text starts (after a backup's note):
// received, confirmed by its status reply; or taken with no reply, which proves nothing.
QString receivedByPrinter();
QString sentUnconfirmed();

// Carries finished ESC/POS bytes to a printer over TCP or as a raw queue job, and reads a network
// printer's real-time status. Every send or query has a connection or job of its own.
class EscPosConnection {
public:
    explicit EscPosConnection(EscPosLimits limits = {},
                              std::shared_ptr<const RawPrintQueue> queue = systemPrintQueue());

    const EscPosLimits& limits() const { return m_limits; }

    // The delivery text; fails with EscPosNotSent or EscPosUncertain. The device's mode is not
    // looked at: the caller decided that the bytes are ESC/POS.
    QCoro::Task<QString> send(PrinterDevice device, QByteArray bytes) const;
    // Never fails: anything that goes wrong is an unknown status.
    QCoro::Task<PrinterStatus> status(PrinterDevice device) const;

private:
    static QCoro::Task<QString> sendNetwork(PrinterDevice device, QByteArray bytes, EscPosLimits limits);
    static QCoro::Task<QString> sendToQueue(QString queueName, QByteArray bytes,
                                            std::shared_ptr<const RawPrintQueue> queue,
                                            std::chrono::milliseconds limit);
    static QCoro::Task<PrinterStatus> queryStatus(QString host, int port, EscPosLimits limits);

    EscPosLimits m_limits;
    std::shared_ptr<const RawPrintQueue> m_queue;
};

} // namespace norvan
