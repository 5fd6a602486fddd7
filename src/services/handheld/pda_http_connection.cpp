/*
 * Speaks the server's side of HTTP on one TCP socket, one request at a time. Bytes go from the
 * socket into m_buffer and on into the parser, and m_phase decides who may act next: parse() stops
 * after a head and calls onHead, the owner calls readBody() or refuse(), and the end of the body
 * completes m_bodyRead. answer() then returns to reading heads or closes. One timer bounds the
 * head, the body and the idle wait in turn.
 */
#include "services/handheld/pda_http_connection.h"

#include <QHostAddress>
#include <boost/asio/buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/error.hpp>
#include <limits>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

namespace norvan {

namespace http = boost::beast::http;

namespace {

// What one read takes from the socket; the socket itself buffers no more than this either.
constexpr qint64 kReadChunk = 16 * 1024;

QByteArray reason(int status) {
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 413:
        return "Payload Too Large";
    case 429:
        return "Too Many Requests";
    case 503:
        return "Service Unavailable";
    default:
        return "Error";
    }
}

QByteArray statusLine(int status) {
    return QByteArray("HTTP/1.1 ") + QByteArray::number(status) + ' ' + reason(status) + "\r\n";
}

} // namespace

PdaHttpConnection::PdaHttpConnection(QTcpSocket* socket, const PdaServerLimits& limits, QObject* parent)
    : QObject(parent), m_limits(limits), m_socket(socket) {
    socket->setParent(this);
    // Once this much is waiting, Qt stops taking bytes from the system, so a client that sends
    // while the connection is not reading is held back by TCP.
    socket->setReadBufferSize(kReadChunk);
    const QHostAddress peer = socket->peerAddress();
    // Kept now because the socket forgets its peer address once it has disconnected.
    m_address = peer.isNull() ? QStringLiteral("unknown") : peer.toString();
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        if (m_phase == Phase::body) {
            // Ended before the drop so that the waiter finds `timedOut`; close() on its own would
            // record `dropped`.
            endBody(BodyOutcome::timedOut);
            drop();
        } else if (m_phase == Phase::head) {
            drop();
        }
    });
    connect(socket, &QTcpSocket::readyRead, this, &PdaHttpConnection::readAvailable);
    connect(socket, &QTcpSocket::disconnected, this, &PdaHttpConnection::close);
    connect(socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        if (m_phase != Phase::answering)
            close();
    });
    startHead();
    m_deadline.start(m_limits.headTime);
}

PdaHttpConnection::~PdaHttpConnection() {
    // A coroutine may still be waiting on m_bodyRead; without this it would never resume.
    if (m_outcome == BodyOutcome::reading) {
        m_outcome = BodyOutcome::dropped;
        m_bodyRead.complete();
    }
}

void PdaHttpConnection::startHead() {
    m_phase = Phase::head;
    m_tooLarge = false;
    // A Beast parser serves one message only, so each request gets a new one. m_buffer is left
    // alone: it may already hold the start of the next request.
    m_parser.emplace();
    m_scanned = 0;
    m_parser->header_limit(std::uint32_t(m_limits.headBytes));
    // Checked against the announced length once the head is in (an empty optional would refuse
    // every length here); the body's own limit is set when its read begins.
    m_parser->body_limit(std::numeric_limits<std::uint64_t>::max());
    m_outcome = BodyOutcome::reading;
    m_bodyRead = PdaCompletion();
}

void PdaHttpConnection::readAvailable() {
    if (!m_socket || (m_phase != Phase::head && m_phase != Phase::body))
        return;
    if (m_phase == Phase::head && m_buffer.isEmpty() && m_socket->bytesAvailable() > 0 &&
        m_deadline.interval() != int(m_limits.headTime.count()))
        m_deadline.start(m_limits.headTime); // a kept connection's next head has begun
    m_buffer += m_socket->read(kReadChunk);
    parse();
}

void PdaHttpConnection::parse() {
    while (m_phase == Phase::head || m_phase == Phase::body) {
        // Tested before the empty buffer, since a request without a body has no further bytes to
        // offer and would otherwise wait until the deadline.
        if (m_phase == Phase::body && m_parser->is_done()) {
            endBody(BodyOutcome::complete);
            return;
        }
        if (m_buffer.size() <= m_scanned)
            return;
        boost::beast::error_code error;
        const std::size_t used =
            m_parser->put(boost::asio::buffer(m_buffer.constData(), std::size_t(m_buffer.size())), error);
        m_buffer.remove(0, qsizetype(used));
        m_scanned = 0;
        if (error == http::error::need_more) {
            // With 100 bytes of an unfinished head and nothing taken, m_scanned becomes 100; the
            // parser is called again only when the buffer has grown, say to 120.
            if (used == 0) {
                m_scanned = m_buffer.size();
                return;
            }
            continue;
        }
        if (m_phase == Phase::body && error == http::error::body_limit) {
            endBody(BodyOutcome::tooLarge);
            return;
        }
        if (error) {
            if (m_phase == Phase::body)
                endBody(BodyOutcome::dropped);
            fail();
            return;
        }
        if (m_phase == Phase::head && m_parser->is_header_done()) {
            m_deadline.stop();
            // Set before onHead, which may call readBody() and so run a nested parse(), or refuse
            // the request. Nothing may follow the callback here but the return.
            m_phase = Phase::admitting;
            const auto length = m_parser->content_length();
            // A chunked body announces no length and passes here; the limits applied while it is
            // read catch it.
            m_tooLarge = length && *length > std::uint64_t(m_limits.bodyBytes);
            if (onHead)
                onHead(*this);
            return;
        }
        if (m_phase == Phase::body && m_parser->get().body().size() > std::size_t(m_limits.bodyBytes)) {
            endBody(BodyOutcome::tooLarge);
            return;
        }
    }
}

void PdaHttpConnection::readBody() {
    if (m_phase != Phase::admitting)
        return;
    m_phase = Phase::body;
    m_parser->body_limit(std::uint64_t(m_limits.bodyBytes));
    if (!m_parser->is_done()) {
        const auto expect = m_parser->get()[http::field::expect];
        if (boost::beast::iequals(expect, "100-continue") && m_socket)
            m_socket->write(QByteArray(statusLine(100) + "\r\n"));
        m_deadline.start(m_limits.bodyTime);
    }
    // Part or all of the body may have come with the head, so the buffer goes first. Bytes that
    // reached the socket during admission have already had their readyRead, hence the explicit
    // read afterwards.
    parse();
    if (m_phase == Phase::body)
        readAvailable();
}

QByteArray PdaHttpConnection::takeBody() {
    std::string& body = m_parser->get().body();
    QByteArray taken(body.data(), qsizetype(body.size()));
    // The swap frees the body's memory, which clear() need not do; a second call returns an empty
    // array.
    std::string().swap(body);
    return taken;
}

void PdaHttpConnection::endBody(BodyOutcome outcome) {
    m_deadline.stop();
    // The first outcome stands: refusing a body already found `tooLarge` does not turn it into
    // `dropped`.
    if (m_outcome != BodyOutcome::reading)
        return;
    m_outcome = outcome;
    if (m_phase == Phase::body)
        m_phase = Phase::answering;
    m_bodyRead.complete();
}

void PdaHttpConnection::answer(int status, const QByteArray& json, bool persistent) {
    if (!m_socket || m_phase == Phase::closed)
        return;
    QByteArray head = statusLine(status);
    head += "Content-Type: application/json; charset=utf-8\r\nCache-Control: no-store\r\nContent-Length: ";
    head += QByteArray::number(json.size());
    head += persistent ? "\r\nConnection: keep-alive\r\n\r\n" : "\r\nConnection: close\r\n\r\n";
    m_socket->write(QByteArray(head + json));
    if (!persistent) {
        m_phase = Phase::closed;
        m_socket->disconnectFromHost();
        QTimer::singleShot(m_limits.refusalFlush, this, &PdaHttpConnection::drop);
        return;
    }
    startHead();
    m_deadline.start(m_limits.keptIdle);
    // Requests sent ahead sit in m_buffer and cause no new readyRead, so they are parsed at once
    // under the head's deadline.
    if (!m_buffer.isEmpty()) {
        m_deadline.start(m_limits.headTime);
        parse();
    } else {
        readAvailable();
    }
}

void PdaHttpConnection::refuse(int status) {
    if (!m_socket || m_phase == Phase::closed)
        return;
    endBody(BodyOutcome::dropped);
    m_phase = Phase::closed;
    QByteArray head = statusLine(status);
    if (status == 503)
        head += "Retry-After: 2\r\n";
    head += "Content-Length: 0\r\nConnection: close\r\n\r\n";
    m_socket->write(head);
    // Tries to send now, so that the check below can find nothing left to write and end only our
    // side.
    m_socket->flush();
    QTimer::singleShot(m_limits.refusalFlush, this, &PdaHttpConnection::drop);
    // Closing with the client's bytes unread would reset the connection and could lose the status
    // on the way: end our side, and let a little of what still comes in fall away meanwhile.
    if (m_socket->bytesToWrite() == 0 && m_socket->socketDescriptor() != -1) {
        ::shutdown(int(m_socket->socketDescriptor()), 1);
        connect(m_socket, &QTcpSocket::readyRead, this, &PdaHttpConnection::discard);
        discard();
    } else {
        m_socket->disconnectFromHost();
    }
}

void PdaHttpConnection::discard() {
    if (!m_socket)
        return;
    m_discarded += m_socket->readAll().size();
    if (m_discarded > m_limits.refusalRead)
        drop(); // a client still sending after its refusal gets nothing more read
}

void PdaHttpConnection::fail() {
    refuse(400);
}

void PdaHttpConnection::drop() {
    if (m_socket)
        m_socket->abort();
    close();
}

// May run more than once, as abort() can itself signal the disconnection. Deletion is deferred
// because callers such as parse() may still be on the stack.
void PdaHttpConnection::close() {
    if (m_phase == Phase::body)
        endBody(BodyOutcome::dropped);
    if (m_outcome == BodyOutcome::reading && m_phase == Phase::admitting) {
        m_outcome = BodyOutcome::dropped;
        m_bodyRead.complete();
    }
    m_deadline.stop();
    m_phase = Phase::closed;
    deleteLater();
}

} // namespace norvan
