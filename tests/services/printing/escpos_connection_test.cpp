/*
 * Checks sending and status queries against a fake printer on the loopback address and a fake
 * print queue. Most send outcomes are reduced to one string by failureOf, which shows the split
 * between EscPosNotSent, where nothing was sent, and EscPosUncertain, where paper may already have
 * been printed. Status is checked twice: over a socket, and directly on reply bytes given to
 * PrinterStatus::parse.
 */
#include "services/printing/escpos_connection.h"
#include "services/printing/printer_status.h"
#include "support/await_task.h"
#include "support/fake_printer.h"
#include "support/qt_printers.h"

#include <QHash>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <gmock/gmock.h>

using namespace norvan;
using namespace std::chrono_literals;
using norvan::test::closedPort;
using norvan::test::FakePrinter;

namespace {

const EscPosLimits shortLimits{1000ms, 2000ms, 150ms};

PrinterDevice networkDevice(int port) {
    return PrinterDevice(QStringLiteral("p1"), QStringLiteral("Caja"), QStringLiteral("127.0.0.1"), port,
                         false);
}

// Carries no network address: the connection kind and the queue name decide where its bytes go.
PrinterDevice queueDevice(const QString& queueName) {
    PrinterDeviceOptions options;
    options.connection = QStringLiteral("windows");
    options.windowsName = queueName;
    return PrinterDevice(QStringLiteral("p2"), QStringLiteral("Barra"), QString(), 9100, false, options);
}

// What a failed send threw: its type and sentence.
QString failureOf(const EscPosConnection& connection, const PrinterDevice& device, const QByteArray& bytes) {
    // Success gets the prefix "sent: ", so one comparison tells a returned sentence from a thrown
    // one. Only EscPosFailure is caught; an exception of another type escapes and fails the test.
    try {
        return QStringLiteral("sent: ") + test::awaitTask(connection.send(device, bytes));
    } catch (const EscPosFailure& failure) {
        return QString::fromLatin1(failure.typeName()) + QStringLiteral(": ") + failure.message();
    }
}

TEST(EscPosConnection, AReadyPrinterGetsEveryByteThenOneStatusRequest) {
    FakePrinter printer(FakePrinter::Mode::ready);
    const EscPosConnection connection(shortLimits);
    // The length 7 is explicit and counts ESC, @, four letters and the newline. With 200,000 more
    // bytes the ticket is 200,007 long, too much to count on a single socket write taking it all.
    const QByteArray ticket = QByteArray("\x1b@Hola\n", 7) + QByteArray(200000, 'x');
    EXPECT_EQ(test::awaitTask(connection.send(networkDevice(printer.port()), ticket)),
              "Recibido por la impresora");
    // The three bytes are DLE EOT 1, the real-time status request, and must follow the whole
    // ticket: 200,010 bytes in total.
    EXPECT_EQ(printer.received(), ticket + QByteArray("\x10\x04\x01", 3));
}

TEST(EscPosConnection, SendOutcomesSplitNotSentFromUncertain) {
    const EscPosConnection connection(shortLimits);
    const int refused = closedPort();
    EXPECT_EQ(failureOf(connection, networkDevice(refused), "x"),
              QStringLiteral("EscPosNotSent: No conecta con Caja (127.0.0.1:%1). No se ha enviado nada.")
                  .arg(refused));

    FakePrinter closing(FakePrinter::Mode::closeAfterRead);
    EXPECT_EQ(failureOf(connection, networkDevice(closing.port()), "ticket"),
              "EscPosUncertain: La impresora cortó la conexión durante el envío.");

    FakePrinter silent(FakePrinter::Mode::silent);
    // Silence after a complete send isn't a failure: the sentence changes, but nothing is thrown.
    EXPECT_EQ(failureOf(connection, networkDevice(silent.port()), "ticket"),
              "sent: Enviado por red (la impresora no confirma la recepción)");
    EXPECT_EQ(silent.received(), QByteArray("ticket\x10\x04\x01"));

    // A web server at the printer's address answers, but not with a status byte.
    FakePrinter talker(FakePrinter::Mode::talker);
    EXPECT_EQ(failureOf(connection, networkDevice(talker.port()), "ticket"),
              "sent: Enviado por red (la impresora no confirma la recepción)");
}

TEST(EscPosConnection, StatusOverTheWire) {
    const EscPosConnection connection(shortLimits);
    const struct {
        FakePrinter::Mode mode;
        const char* label;
    } cases[] = {
        {FakePrinter::Mode::ready, "Lista."},
        {FakePrinter::Mode::offline, "Problema: fuera de línea."},
        {FakePrinter::Mode::paperEnd, "Problema: sin papel."},
        {FakePrinter::Mode::coverOpen, "Problema: tapa abierta."},
        {FakePrinter::Mode::silent, "Estado desconocido: la impresora no lo informa."},
    };
    for (const auto& c : cases) {
        FakePrinter printer(c.mode);
        const PrinterStatus status = test::awaitTask(connection.status(networkDevice(printer.port())));
        EXPECT_EQ(status.label(), QString::fromUtf8(c.label));
        // A printer that does not answer the first request is not asked again.
        EXPECT_EQ(printer.received().size(), c.mode == FakePrinter::Mode::silent ? 3 : 9) << c.label;
    }
    // Asking for status doesn't throw when the connection is refused; it yields an unknown status.
    // A queue device gives the default-constructed value.
    EXPECT_FALSE(test::awaitTask(connection.status(networkDevice(closedPort()))).known);
    EXPECT_EQ(test::awaitTask(connection.status(queueDevice(QStringLiteral("EPSON")))), PrinterStatus{});
}

TEST(PrinterStatus, ParsesTheRepliesAndLabelsThem) {
    // r1, r2 and r4 are the replies to DLE EOT 1, 2 and 4, empty when none came. A valid reply has
    // bits 1 and 4 set (0x12), and trouble adds to it. In r1, 0x1E has bit 3 for offline. In r2,
    // 0x32 adds 0x20 for no paper, 0x16 adds 0x04 for an open cover and 0x52 adds 0x40 for an
    // error. In r4, 0x1E adds 0x0C for low paper and 0x72 adds 0x60 for none.
    const struct {
        std::optional<int> r1, r2, r4;
        PrinterStatus status;
        const char* label;
    } cases[] = {
        {0x16, 0x12, 0x12, {true, false, false, false, false, false}, "Lista."},
        {0x1E, 0x12, 0x12, {true, true, false, false, false, false}, "Problema: fuera de línea."},
        {0x16, 0x32, 0x12, {true, false, false, true, false, false}, "Problema: sin papel."},
        {0x16, 0x16, 0x12, {true, false, true, false, false, false}, "Problema: tapa abierta."},
        {0x16, 0x52, 0x12, {true, false, false, false, false, true}, "Problema: error de la impresora."},
        {0x1E,
         0x76,
         0x7E,
         {true, true, true, true, true, true},
         "Problema: sin papel, tapa abierta, error de la impresora."},
        {0x16, 0x12, 0x1E, {true, false, false, false, true, false}, "Lista · queda poco papel."},
        // Bit 7 set or bit 4 clear: not a status reply.
        {0xFF, 0xFF, 0xFF, {}, "Estado desconocido: la impresora no lo informa."},
        {0x08, std::nullopt, std::nullopt, {}, "Estado desconocido: la impresora no lo informa."},
        {std::nullopt, std::nullopt, 0x72, {true, false, false, true, false, false}, "Problema: sin papel."},
    };
    for (const auto& c : cases) {
        // Offline and low paper drop out of the label once a more specific problem is known: the
        // 0x1E, 0x76, 0x7E case sets all six fields but names three causes. One valid reply is
        // enough for a known status.
        const PrinterStatus status = PrinterStatus::parse(c.r1, c.r2, c.r4);
        EXPECT_EQ(status, c.status) << c.label;
        EXPECT_EQ(status.label(), QString::fromUtf8(c.label));
    }
}

// A print queue that answers a fixed code, throws, or takes its time.
class FakeQueue : public RawPrintQueue {
public:
    explicit FakeQueue(int code, std::chrono::milliseconds delay = 0ms) : m_code(code), m_delay(delay) {}
    int writeRaw(const QString& queueName, const QByteArray& bytes) const override {
        QThread::msleep(static_cast<unsigned long>(m_delay.count()));
        if (m_code < 0)
            throw std::runtime_error("spooler crashed");
        m_seen = queueName + QLatin1Char('|') + QString::fromLatin1(bytes);
        return m_code;
    }
    bool printPdf(const QString&, const QByteArray&, double, double) const override { return false; }
    QList<SystemPrinter> printers() const override { return {}; }
    mutable QString m_seen;

private:
    int m_code;
    std::chrono::milliseconds m_delay;
};

TEST(EscPosConnection, RawQueueResultCodes) {
    const QString name = QStringLiteral("Caja «1»");
    const struct {
        int code;
        std::chrono::milliseconds delay;
        QString outcome;
    } cases[] = {
        {0, 0ms, QStringLiteral("sent: Entregado a la cola del sistema (RAW)")},
        {1, 0ms,
         QStringLiteral(
             "EscPosNotSent: El sistema no encuentra la impresora «Caja «1»». No se ha enviado nada.")},
        {2, 0ms,
         QStringLiteral("EscPosUncertain: El sistema de impresión no aceptó todo el trabajo para «Caja «1»». "
                        "Comprueba el papel antes "
                        "de repetir.")},
        {7, 0ms,
         QStringLiteral("EscPosUncertain: El sistema de impresión no aceptó todo el trabajo para «Caja «1»». "
                        "Comprueba el papel antes "
                        "de repetir.")},
        {-1, 0ms,
         QStringLiteral("EscPosUncertain: El sistema de impresión no confirmó el envío a «Caja «1»» a "
                        "tiempo. Puede seguir en cola. "
                        "Comprueba el papel antes de repetir.")},
        {0, 1000ms,
         QStringLiteral("EscPosUncertain: El sistema de impresión no confirmó el envío a «Caja «1»» a "
                        "tiempo. Puede seguir en cola. "
                        "Comprueba el papel antes de repetir.")},
    };
    for (const auto& c : cases) {
        const auto queue = std::make_shared<FakeQueue>(c.code, c.delay);
        // The 1000 ms sleep outlasts the 100 ms limit, which produces the timeout case; with no
        // delay the result code decides. Code 1 means not sent, 2 and 7 share the uncertain
        // sentence, and a thrown error reads like a timeout.
        const EscPosConnection connection(EscPosLimits{1000ms, 100ms, 150ms}, queue);
        EXPECT_EQ(failureOf(connection, queueDevice(name), "ticket"), c.outcome);
        // m_seen is read only when the write has finished: a slow one may still be running, and a
        // throwing one never sets it.
        if (c.code >= 0 && c.delay == 0ms) {
            EXPECT_EQ(queue->m_seen, name + QStringLiteral("|ticket"));
        }
    }
}

} // namespace
