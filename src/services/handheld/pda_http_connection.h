#pragma once

#include "services/handheld/pda_completion.h"
#include "services/handheld/pda_server_limits.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <functional>
#include <optional>

namespace norvan {

// One socket of the handheld server. It reads through a bounded buffer into Beast's request
// parser, stops after each head until the server has admitted the request, then reads the body
// under one deadline; it answers at most once per request and never buffers more than one body.
class PdaHttpConnection : public QObject {
    Q_OBJECT
public:
    using Request = boost::beast::http::request<boost::beast::http::string_body>;
    enum class BodyOutcome { reading, complete, tooLarge, timedOut, dropped };

    PdaHttpConnection(QTcpSocket* socket, const PdaServerLimits& limits, QObject* parent);
    ~PdaHttpConnection() override;

    QString address() const { return m_address; }
    bool waitingForHead() const { return m_phase == Phase::head; }
    // Called once a head is parsed; the connection reads nothing more until `readBody`.
    std::function<void(PdaHttpConnection&)> onHead;

    const Request& request() const { return m_parser->get(); }
    // The head announced a body over the limit.
    bool announcedTooLarge() const { return m_tooLarge; }
    bool keepAliveAsked() const { return m_parser->keep_alive(); }

    // Reads the body (answering "Expect: 100-continue" first); `bodyRead` completes when done.
    void readBody();
    const PdaCompletion& bodyRead() const { return m_bodyRead; }
    BodyOutcome bodyOutcome() const { return m_outcome; }
    bool receiving() const { return m_outcome == BodyOutcome::reading; }
    QByteArray takeBody();

    // A sealed answer; the connection stays open for the next request when persistent.
    void answer(int status, const QByteArray& json, bool persistent);
    // A status without a body, then the connection goes with little more read.
    void refuse(int status);
    // Gone without a byte written.
    void drop();

private:
    enum class Phase { head, admitting, body, answering, closed };
    void readAvailable();
    void parse();
    void startHead();
    void endBody(BodyOutcome outcome);
    void discard();
    void fail();
    void close();

    const PdaServerLimits& m_limits;
    QPointer<QTcpSocket> m_socket;
    QString m_address;
    Phase m_phase = Phase::head;
    QByteArray m_buffer;
    // The buffer size at the parser's last "need more" that took nothing: the parser keeps what it
    // scanned of those bytes and must next see more of them, never the same ones again.
    qsizetype m_scanned = 0;
    std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> m_parser;
    bool m_tooLarge = false;
    BodyOutcome m_outcome = BodyOutcome::reading;
    PdaCompletion m_bodyRead;
    QTimer m_deadline;
    qint64 m_discarded = 0;
};

} // namespace norvan
