#include "services/printing/escpos_connection.h"

#include "domain/platform_sentences.h"

#include <QCoro/QCoroSignal>
#include <QDeadlineTimer>
#include <QFutureWatcher>
#include <QTcpSocket>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <coroutine>

namespace norvan {

namespace {

constexpr char dle = 0x10;
constexpr char eot = 0x04;

// One TCP connection to a printer and the reader of its replies. Every socket event wakes the one
// flow that waits on the link; the replies queue up in arrival order, one byte each.
class PrinterLink : public QObject {
public:
    PrinterLink() {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, &PrinterLink::wake);
        connect(&m_socket, &QTcpSocket::connected, this, &PrinterLink::wake);
        connect(&m_socket, &QIODevice::bytesWritten, this, &PrinterLink::wake);
        connect(&m_socket, &QIODevice::readyRead, this, [this] {
            // Nothing is kept before the reader starts.
            const QByteArray chunk = m_socket.readAll();
            if (m_reading)
                m_pending += chunk;
            wake();
        });
        connect(&m_socket, &QAbstractSocket::errorOccurred, this, &PrinterLink::end);
        connect(&m_socket, &QAbstractSocket::disconnected, this, &PrinterLink::end);
    }

    // Ends the connection at once (no orderly close); nothing that happens afterwards is seen.
    ~PrinterLink() override {
        m_timer.stop();
        m_socket.disconnect(this);
        m_socket.abort();
    }

    bool ended() const { return m_ended; }

    QCoro::Task<bool> open(const QString& host, int port, std::chrono::milliseconds limit) {
        m_socket.connectToHost(host, static_cast<quint16>(port));
        const bool connected =
            co_await waitFor([this] { return m_socket.state() == QAbstractSocket::ConnectedState; }, limit);
        m_reading = connected;
        co_return connected;
    }

    // Hands every byte to the system within the limit.
    QCoro::Task<bool> writeAll(const QByteArray& bytes, std::chrono::milliseconds limit) {
        if (m_ended || m_socket.write(bytes) != bytes.size())
            co_return false;
        const bool flushed = co_await waitFor([this] { return m_socket.bytesToWrite() == 0; }, limit);
        co_return flushed;
    }

    // The next reply byte, or none when nothing came within the limit or the connection ended.
    QCoro::Task<std::optional<int>> next(std::chrono::milliseconds limit) {
        co_await waitFor([this] { return !m_pending.isEmpty(); }, limit);
        if (m_pending.isEmpty())
            co_return std::nullopt;
        const int byte = static_cast<unsigned char>(m_pending.front());
        m_pending.remove(0, 1);
        co_return byte;
    }

private:
    // Suspends the flow until the next socket event or the timer, whichever comes first. Resuming
    // happens directly: nothing stays queued for a wait that is already over.
    struct Wake {
        PrinterLink* link;
        std::chrono::milliseconds limit;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter) {
            link->m_waiter = waiter;
            link->m_timer.start(std::max(limit, std::chrono::milliseconds(0)));
        }
        void await_resume() const noexcept {}
    };

    void wake() {
        if (const auto waiter = std::exchange(m_waiter, {})) {
            m_timer.stop();
            waiter.resume();
        }
    }

    void end() {
        m_ended = true;
        wake();
    }

    // True once ready() holds; false when the connection ends first or the limit passes.
    template <typename Ready> QCoro::Task<bool> waitFor(Ready ready, std::chrono::milliseconds limit) {
        const QDeadlineTimer deadline(limit);
        while (!ready()) {
            if (m_ended || deadline.hasExpired())
                co_return false;
            co_await Wake{this, std::chrono::milliseconds(deadline.remainingTime())};
        }
        co_return true;
    }

    QTcpSocket m_socket;
    QTimer m_timer;
    std::coroutine_handle<> m_waiter;
    QByteArray m_pending;
    bool m_reading = false;
    bool m_ended = false;
};

// The link is deleted from the event loop, never from inside one of its socket's signals.
struct LaterDelete {
    void operator()(QObject* object) const { object->deleteLater(); }
};
using LinkHandle = std::unique_ptr<PrinterLink, LaterDelete>;

QByteArray statusRequest(int n) {
    const char request[] = {dle, eot, static_cast<char>(n)};
    return QByteArray(request, sizeof request);
}

} // namespace

EscPosConnection::EscPosConnection(EscPosLimits limits, std::shared_ptr<const RawPrintQueue> queue)
    : m_limits(limits), m_queue(std::move(queue)) {}

QCoro::Task<QString> EscPosConnection::send(PrinterDevice device, QByteArray bytes) const {
    if (device.network()) {
        const QString delivered = co_await sendNetwork(std::move(device), std::move(bytes), m_limits);
        co_return delivered;
    }
    const QString delivered =
        co_await sendToQueue(device.windowsName(), std::move(bytes), m_queue, m_limits.writing);
    co_return delivered;
}

QString receivedByPrinter() {
    return QStringLiteral("Recibido por la impresora");
}

QString sentUnconfirmed() {
    return QStringLiteral("Enviado por red (la impresora no confirma la recepción)");
}

QCoro::Task<QString> EscPosConnection::sendNetwork(PrinterDevice device, QByteArray bytes,
                                                   EscPosLimits limits) {
    LinkHandle link(new PrinterLink);
    if (!co_await link->open(device.host(), device.port(), limits.connecting))
        throw EscPosNotSent(QStringLiteral("No conecta con ") + device.name() + QStringLiteral(" (") +
                            device.host() + QLatin1Char(':') + QString::number(device.port()) +
                            QStringLiteral("). No se ha enviado nada."));

    std::optional<int> reply;
    bool written = co_await link->writeAll(bytes, limits.writing);
    if (written)
        written = co_await link->writeAll(statusRequest(1), limits.writing);
    if (written)
        reply = co_await link->next(limits.reply);
    // Once the printer ended the connection, even after answering, nobody knows what it printed.
    if (link->ended())
        throw EscPosUncertain(QStringLiteral("La impresora cortó la conexión durante el envío."));
    if (!written)
        throw EscPosUncertain(QStringLiteral("Se cortó la conexión con ") + device.name() +
                              QStringLiteral(" durante el envío. Comprueba el papel antes de repetir."));
    // Only a byte with the fixed bits of a status reply is the printer's: any other peer that talks
    // (a web server at a wrong address) has not printed anything.
    const bool confirmed = reply && (*reply & 0x93) == 0x12;
    if (!confirmed)
        co_return sentUnconfirmed();
    co_return receivedByPrinter();
}

QCoro::Task<QString> EscPosConnection::sendToQueue(QString queueName, QByteArray bytes,
                                                   std::shared_ptr<const RawPrintQueue> queue,
                                                   std::chrono::milliseconds limit) {
    // The worker gets only the queue, its name and its own copy of the bytes.
    QFuture<int> job =
        QtConcurrent::run([queue, queueName, copy = QByteArray(bytes.constData(), bytes.size())] {
            return queue->writeRaw(queueName, copy);
        });
    QFutureWatcher<int> watcher;
    watcher.setFuture(job);
    if (!job.isFinished())
        co_await qCoro(&watcher, &QFutureWatcher<int>::finished, limit);

    const QString late = platformSentence(PlatformSentence::rawQueueLate).arg(queueName);
    if (!job.isFinished())
        throw EscPosUncertain(late);
    int code = RawPrintQueue::incomplete;
    try {
        code = job.result();
    } catch (...) {
        throw EscPosUncertain(late);
    }
    if (code == RawPrintQueue::accepted)
        co_return platformSentence(PlatformSentence::rawQueueDelivered);
    if (code == RawPrintQueue::notSent)
        throw EscPosNotSent(platformSentence(PlatformSentence::rawQueueMissing).arg(queueName));
    throw EscPosUncertain(platformSentence(PlatformSentence::rawQueuePartial).arg(queueName));
}

QCoro::Task<PrinterStatus> EscPosConnection::status(PrinterDevice device) const {
    // A print queue offers no real-time status here.
    if (!device.network())
        co_return PrinterStatus{};
    const PrinterStatus status = co_await queryStatus(device.host(), device.port(), m_limits);
    co_return status;
}

QCoro::Task<PrinterStatus> EscPosConnection::queryStatus(QString host, int port, EscPosLimits limits) {
    LinkHandle link(new PrinterLink);
    if (!co_await link->open(host, port, limits.connecting))
        co_return PrinterStatus{};
    std::optional<int> replies[3];
    const int requests[3] = {1, 2, 4};
    for (int i = 0; i < 3; ++i) {
        if (!co_await link->writeAll(statusRequest(requests[i]), limits.writing))
            co_return PrinterStatus{};
        replies[i] = co_await link->next(limits.reply);
        // A printer that does not answer the first request is not asked again.
        if (i == 0 && !replies[0])
            co_return PrinterStatus{};
    }
    co_return PrinterStatus::parse(replies[0], replies[1], replies[2]);
}

} // namespace norvan
