/*
 * Runs the listener for the handheld devices and answers their sealed requests. accept() wraps the
 * sockets there is room for, admit() judges a request by its head, and serve() waits for the body,
 * opens it with the device's key, has handle() take it through the session's queue and seals the
 * reply. m_generation rises when a listener is taken into use and when the server halts; starts
 * and queued requests compare it after waiting and give up if it moved. m_serving, m_drained and
 * m_background let stopAndDrain() wait for work under way.
 */
#include "services/handheld/pda_server.h"

#include "data/handheld/pda_operations.h"
#include "domain/platform_sentences.h"
#include "domain/pos_exception.h"
#include "services/handheld/pda_http_connection.h"
#include "shared/pda_protocol/pda_cipher.h"
#include "shared/pda_protocol/pda_pairing.h"
#include "shared/pda_protocol/pda_protocol_error.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <algorithm>
#include <boost/beast/core/string.hpp>
#include <limits>
#include <set>
#include <stdexcept>
#include <utility>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

namespace norvan {

namespace http = boost::beast::http;

namespace {

const QString kStartBusy = QStringLiteral("El servidor está arrancando. Espera un momento.");
const QString kBadAddress =
    QStringLiteral("Elige una dirección privada disponible y un puerto de 1024 a 65535.");
const QString kCancelled = QStringLiteral("Arranque cancelado.");
const QString kPending = QStringLiteral(
    "Servidor pendiente de arrancar · revisa la red y la autorización en Comanderos. Se reintentará "
    "automáticamente.");
const QString kNotListening = QStringLiteral(
    "Servidor de comanderos detenido: este ordenador no admite más conexiones ahora; vuelve a encenderlo "
    "en Comanderos.");
const QString kClock = platformSentence(PlatformSentence::handheldClockSkew);

// Used when the options bring no bindServer. It never waits itself; it is a coroutine to fit that
// option. Port 0 leaves the choice to the system, so callers must ask the server which port it
// got.
QCoro::Task<std::unique_ptr<QTcpServer>> bindDefault(QString address, int port) {
    auto server = std::make_unique<QTcpServer>();
    if (!server->listen(QHostAddress(address), quint16(port)))
        throw PosException(QStringLiteral("No se puede escuchar en ") + address + u':' +
                           QString::number(port) +
                           QStringLiteral(". Comprueba que la dirección es de este ordenador y que el puerto "
                                          "está libre."));
    co_return server;
}

// Zero asks the system for a free port; otherwise the privileged ports below 1024 are out, so 80
// is refused and 8787 passes.
bool portAllowed(qint64 port) {
    return port == 0 || (port >= 1024 && port <= 65535);
}

Json refusal(const QString& id, const QString& code, const QString& message) {
    return Json{{"id", id.toStdString()},
                {"ok", false},
                {"code", code.toStdString()},
                {"message", message.toStdString()}};
}

// The "session" code is among those after which serve() does not keep the connection open.
PdaFailure sessionFailure(const QString& message) {
    return PdaFailure(QStringLiteral("session"), message);
}

// The device id of "/v1/<device>", a query ignored; none for any other path.
std::optional<QString> devicePath(boost::beast::string_view target) {
    QString path = QString::fromUtf8(target.data(), qsizetype(target.size()));
    // "/v1/abc?x=1" is cut to "/v1/abc" and splits into "", "v1" and "abc", giving "abc".
    // "/v1/abc/" has four parts and gives nothing.
    path = path.left(path.indexOf(u'?') < 0 ? path.size() : path.indexOf(u'?'));
    const QStringList parts = path.split(u'/');
    if (parts.size() != 3 || !parts[0].isEmpty() || parts[1] != QLatin1String("v1"))
        return std::nullopt;
    return parts[2];
}

// Compares the media type alone, without parameters, surrounding blanks or case: "Application/JSON
// ; charset=utf-8" passes. Without a semicolon the whole value is compared.
bool jsonMedia(boost::beast::string_view contentType) {
    const auto end = contentType.find(';');
    auto media = contentType.substr(0, end);
    while (!media.empty() && (media.back() == ' ' || media.back() == '\t'))
        media.remove_suffix(1);
    while (!media.empty() && (media.front() == ' ' || media.front() == '\t'))
        media.remove_prefix(1);
    return boost::beast::iequals(media, "application/json");
}

bool requestId(const Json& value) {
    static const QRegularExpression form(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]{10,80}")));
    // The type test comes first because get<std::string>() throws on any other kind of value. The
    // pattern is anchored, so one foreign character anywhere fails the id.
    return value.is_string() && form.match(toQString(value.get<std::string>())).hasMatch();
}

// Whether `at` lies within the tolerance of the arrival, without overflow at the 64-bit limits.
bool clockAgrees(qint64 arrivalMs, const Json& at, qint64 tolerance) {
    // An unsigned value above the signed maximum would turn negative in the conversion below.
    // Callers must already have checked that `at` is an integer.
    if (at.is_number_unsigned() && at.get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
        return false;
    qint64 difference = 0;
    if (__builtin_sub_overflow(arrivalMs, at.get<qint64>(), &difference))
        return false;
    // The tolerance counts both ways: with 5000, an `at` of 4000 against an arrival of 1000 gives
    // -3000 and agrees, while 7000 gives -6000 and does not.
    return difference >= -tolerance && difference <= tolerance;
}

// Owns the task until it ends and completes `done` on failure too; otherwise one failed print
// would keep stopAndDrain() waiting forever.
QCoro::Task<void> runBackground(QCoro::Task<void> task, PdaCompletion done) {
    try {
        co_await std::move(task);
    } catch (...) {
        // Reported by the print itself; the drain only waits for it.
    }
    done.complete();
}

} // namespace

// What one request carries from admission to reply. It is shared because admit() returns while
// serve() is still waiting, and it holds the connection weakly because that may be deleted during
// any wait.
struct PdaServer::Exchange {
    QPointer<PdaHttpConnection> connection;
    quint64 generation = 0;
    QString address;
    // The request's place in m_admission, empty when none was given. finish() gives it back.
    std::optional<quint64> ticket;
    QString device;
    QString key;
    std::shared_ptr<PdaDeviceSession> session;
    QDateTime arrival;
    // The HTTP status around the sealed reply. Most refusals by a method still travel as 200 with
    // `ok` false; exceeding the rate sets 429.
    int status = 200;
    // The data of a text method, spliced into the sealed reply.
    std::optional<std::string> dataText;
    bool persistent = false;
    bool finished = false;
};

QString handheldPaperUnconfirmed() {
    return QStringLiteral("Comprueba el papel; el móvil no confirma salida física.");
}

PdaServer::PdaServer(PosStore& store, PdaServerOptions options)
    : m_store(store), m_options(std::move(options)),
      m_admission(
          m_options.limits,
          m_options.stopwatch ? m_options.stopwatch : [this] { return m_started.elapsed(); }) {
    m_started.start();
    if (!m_options.bindServer)
        m_options.bindServer = bindDefault;
    // Nothing is being served yet, so the drain starts out complete; admit() replaces it when the
    // first request comes in.
    m_drained.complete();
    addPdaSessionMethods(m_methods);
    addPdaWaiterMethods(m_methods);
    addPdaAccountMethods(m_methods);
    addPdaKitchenMethods(m_methods);
    m_resumeAccepting.setSingleShot(true);
    connect(&m_resumeAccepting, &QTimer::timeout, this, [this] {
        if (m_listening)
            m_listening->resumeAccepting();
    });
}

PdaServer::~PdaServer() {
    m_retry.reset();
    if (m_listening)
        m_listening->close();
    // keys() returns a copy, so the loop does not depend on the map staying unchanged while
    // connections go.
    for (PdaHttpConnection* connection : m_connections.keys())
        connection->drop();
}

QString PdaServer::host() const {
    return m_listening ? m_listening->serverAddress().toString() : QString();
}

int PdaServer::port() const {
    return m_listening ? int(m_listening->serverPort()) : 8787;
}

std::optional<QDateTime> PdaServer::lastSeen(const QString& device) const {
    const auto found = m_lastSeen.constFind(device);
    return found == m_lastSeen.cend() ? std::nullopt : std::optional(*found);
}

void PdaServer::trackBackground(QCoro::Task<void> task) {
    // Every round a phone sends comes through here: the finished ones go, or a day's service piles up.
    m_background.removeIf([](const PdaCompletion& print) { return print.done(); });
    // The list and runBackground hold copies of one completion, which is how the drain learns that
    // the task has ended.
    PdaCompletion done;
    m_background.append(done);
    runBackground(std::move(task), done);
}

// --- Lifecycle --------------------------------------------------------------------------------

QCoro::Task<void> PdaServer::start(QString address, int port, bool testLoopback) {
    // m_starting is shared with the automatic start, so only one of the two can be binding at a
    // time.
    if (m_starting)
        throw PosException(kStartBusy);
    m_starting.emplace();
    PdaCompletion mark = *m_starting;
    const quint64 generation = m_generation;
    std::exception_ptr failure;
    try {
        m_store.requireExternalEffects();
        const CapturedSession owner = m_store.captureSession(true);
        if (running() || !pdaLocalAddress(address, testLoopback) || !portAllowed(port))
            throw PosException(kBadAddress);
        std::unique_ptr<QTcpServer> server = co_await m_options.bindServer(address, port);
        try {
            // stop() may have run while the bind was waiting. If the generation was 4 at the start
            // and is now 5, the new listener is closed and the caller hears of the cancellation.
            if (m_generation != generation)
                throw PosException(kCancelled);
            // Records the port the listener really has, which differs from the argument when that
            // was 0.
            PdaOperations(m_store).recordPdaServerStart(owner, address, int(server->serverPort()));
            if (m_generation != generation)
                throw PosException(kCancelled);
        } catch (...) {
            server->close();
            throw;
        }
        takeIntoUse(std::move(server));
    } catch (...) {
        failure = std::current_exception();
    }
    // Reached on success and failure alike, before the error is passed on, because stop() may be
    // waiting for this mark.
    mark.complete();
    m_starting.reset();
    if (failure)
        std::rethrow_exception(failure);
}

void PdaServer::takeIntoUse(std::unique_ptr<QTcpServer> server) {
    m_listening = std::move(server);
    ++m_generation;
    m_startupStatus.reset();
    // Released to deleteLater() rather than deleted: an automatic start can get here from within
    // the timer's own timeout.
    if (m_retry)
        m_retry.release()->deleteLater();
    m_acceptFailures = 0;
    connect(m_listening.get(), &QTcpServer::newConnection, this, &PdaServer::accept);
    connect(m_listening.get(), &QTcpServer::acceptError, this, &PdaServer::acceptFailed);
    // Picks up connections that arrived between listening and the connect above, whose signal
    // nobody heard.
    accept();
}

void PdaServer::halt() {
    if (m_retry)
        m_retry.release()->deleteLater();
    m_startupStatus.reset();
    m_resumeAccepting.stop();
    // Moved out first, so that accept() and acceptFailed() find no listener while the old one
    // closes.
    std::unique_ptr<QTcpServer> old = std::move(m_listening);
    ++m_generation;
    // Everyone has to sign in again after a halt. Requests under way keep their session through
    // the exchange, and m_recentIds is left as it is, so a halt does not make used request ids
    // valid again.
    m_sessions.clear();
    m_sessionOrder.clear();
    m_admission.forgetAddresses();
    if (old)
        old->close();
    for (PdaHttpConnection* connection : m_connections.keys())
        connection->drop();
}

// The halt takes effect at once; what is waited for is a start under way, which sees the new
// generation and closes its listener.
QCoro::Task<void> PdaServer::stop() {
    halt();
    if (m_starting) {
        const PdaCompletion starting = *m_starting;
        co_await starting;
    }
}

// The order matters: no new requests first, then those being served, and the background tasks
// last, since a request still in service may add one.
QCoro::Task<void> PdaServer::stopAndDrain() {
    co_await stop();
    if (m_serving > 0) {
        const PdaCompletion drained = m_drained;
        co_await drained;
    }
    // A copy, because the list can change while the loop waits.
    const QList<PdaCompletion> background = m_background;
    for (const PdaCompletion& print : background)
        co_await print;
    m_background.removeIf([](const PdaCompletion& print) { return print.done(); });
}

void PdaServer::enableAutomaticStartup() {
    if (m_retry || m_store.session().inTraining())
        return;
    m_retry = std::make_unique<QTimer>();
    m_retry->setInterval(m_options.limits.automaticRetry);
    connect(m_retry.get(), &QTimer::timeout, this, [this] { tryAutomaticStartup(); });
    // The timer exists before the first attempt, because that attempt may find automatic start
    // switched off and remove it.
    m_retry->start();
    tryAutomaticStartup();
}

QCoro::Task<void> PdaServer::tryAutomaticStartup() {
    if (m_starting || running() || m_store.session().inTraining())
        co_return;
    // Marks a start as under way, so a manual start() meanwhile is told the server is busy and
    // stop() has something to wait for.
    m_starting.emplace();
    PdaCompletion mark = *m_starting;
    co_await automaticAttempt();
    mark.complete();
    m_starting.reset();
}

QCoro::Task<void> PdaServer::automaticAttempt() {
    const quint64 generation = m_generation;
    try {
        const Json settings = PdaOperations(m_store).pdaStartupSettings();
        if (m_generation != generation)
            co_return;
        // Only a JSON true counts. A missing or different value ends the retries, not just this
        // attempt.
        if (settings.value("enabled", Json()) != true) {
            if (m_retry)
                m_retry.release()->deleteLater();
            co_return;
        }
        m_store.requireExternalEffects();
        const Json address = settings.value("address", Json());
        const Json port = settings.value("port", Json());
        // Port 0, which start() accepts, is refused here: the saved port has to be a definite one.
        if (!address.is_string() || !pdaLocalAddress(toQString(address.get<std::string>())) ||
            !port.is_number_integer() || port.get<qint64>() < 1024 || port.get<qint64>() > 65535)
            throw PosException(QStringLiteral("Revisa la red privada guardada en Comanderos."));
        std::unique_ptr<QTcpServer> server =
            co_await m_options.bindServer(toQString(address.get<std::string>()), int(port.get<qint64>()));
        // A halt during the bind ends the attempt quietly, with neither a status nor an exception.
        if (m_generation != generation) {
            server->close();
            co_return;
        }
        try {
            PdaOperations(m_store).recordAutomaticPdaStart(settings);
            if (m_generation != generation) {
                server->close();
                co_return;
            }
            m_store.requireExternalEffects();
        } catch (...) {
            server->close();
            throw;
        }
        takeIntoUse(std::move(server));
        if (m_options.onChanged)
            m_options.onChanged();
    } catch (...) {
        // An attempt overtaken by a halt or a successful start must not put its failure over the
        // newer state. Otherwise the status is set and the retry timer, still running, tries
        // again.
        if (m_generation == generation) {
            m_startupStatus = kPending;
            if (m_options.onChanged)
                m_options.onChanged();
        }
    }
}

// --- Connections and admission ------------------------------------------------------------------

int PdaServer::connectionBudget() const {
    if (m_options.limits.connections > 0)
        return m_options.limits.connections;
#ifdef Q_OS_UNIX
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        return int(std::min<rlim_t>(limit.rlim_cur / 2, 1 << 20));
#endif
    return 4096;
}

// Whether a new connection from the address may come in, making room for it when the address has
// proved a device key: what others hold while they send their heads never keeps a paired phone out.
bool PdaServer::makeRoom(const QString& address) {
    const PdaServerLimits& limits = m_options.limits;
    const bool known = m_admission.known(address);
    const int budget = connectionBudget();
    const int held = int(m_connections.size());
    // An address that has proved a key may go half as far again: with a budget of 512, strangers
    // stop at 512 and known addresses at 768.
    if (held >= (known ? budget + budget / 2 : budget))
        return false;
    int waiting = 0;
    int fromAddress = 0;
    for (auto it = m_connections.cbegin(); it != m_connections.cend(); ++it) {
        if (!it.key()->waitingForHead())
            continue;
        ++waiting;
        fromAddress += it.key()->address() == address ? 1 : 0;
    }
    // The oldest connection still sending its head that `pick` (connection, arrival) allows.
    const auto oldest = [this](const auto& pick) {
        PdaHttpConnection* found = nullptr;
        qint64 since = std::numeric_limits<qint64>::max();
        for (auto it = m_connections.cbegin(); it != m_connections.cend(); ++it) {
            if (it.value() < since && it.key()->waitingForHead() && pick(*it.key(), it.value())) {
                found = it.key();
                since = it.value();
            }
        }
        return found;
    };
    if (fromAddress >= limits.connectionsWaitingForHeadPerAddress) {
        if (!known)
            return false;
        // Its own forgotten kept connections make way for the new one.
        if (PdaHttpConnection* own =
                oldest([&](const PdaHttpConnection& c, qint64) { return c.address() == address; }))
            own->drop();
        return true;
    }
    if (waiting < limits.connectionsWaitingForHead)
        return true;
    // Strangers get headGrace to send their head before they can be pushed out. If none has
    // overstayed, the newcomer enters only when its own address is known.
    const qint64 graceEnd = m_started.elapsed() - limits.headGrace.count();
    if (PdaHttpConnection* stranger = oldest([&](const PdaHttpConnection& c, qint64 arrived) {
            return arrived <= graceEnd && !m_admission.known(c.address());
        })) {
        stranger->drop();
        return true;
    }
    return known;
}

void PdaServer::accept() {
    if (!m_listening)
        return;
    // One newConnection signal can stand for several sockets, so the queue is emptied each time.
    while (QTcpSocket* socket = m_listening->nextPendingConnection()) {
        m_acceptFailures = 0;
        if (!makeRoom(socket->peerAddress().toString())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto* connection = new PdaHttpConnection(socket, m_options.limits, this);
        m_connections.insert(connection, m_started.elapsed());
        // Removal happens on deletion, not on closing, so a connection still flushing its refusal
        // counts in makeRoom().
        connect(connection, &QObject::destroyed, this,
                [this, connection] { m_connections.remove(connection); });
        connection->onHead = [this](PdaHttpConnection& head) { admit(head); };
    }
}

// Qt pauses a listener whose accept failed (the process out of descriptors, say) and nothing
// resumes it: try again after a pause that doubles, and stop rather than seem to listen.
void PdaServer::acceptFailed() {
    if (!m_listening)
        return;
    m_listening->pauseAccepting();
    if (++m_acceptFailures >= m_options.limits.acceptFailures) {
        const quint64 generation = m_generation;
        // Queued because halt() deletes the listener, and this runs inside that listener's own
        // signal. By the time it is called another run may have begun, hence the generation.
        QMetaObject::invokeMethod(
            this,
            [this, generation] {
                if (m_generation != generation)
                    return;
                halt();
                m_startupStatus = kNotListening;
                if (m_options.onChanged)
                    m_options.onChanged();
            },
            Qt::QueuedConnection);
        return;
    }
    // The pause doubles with each failure in a row: once, twice, then four times acceptPause. The
    // exponent stops at 16, and an accepted connection sets the count back to zero.
    m_resumeAccepting.start(m_options.limits.acceptPause * (1 << std::min(m_acceptFailures - 1, 16)));
}

// Called from within the connection's parse() once a head is in. The target, the method, the media
// type and the device's record are checked before the body is read, so an unknown device is
// refused on its head alone.
void PdaServer::admit(PdaHttpConnection& connection) {
    auto exchange = std::make_shared<Exchange>();
    exchange->connection = &connection;
    exchange->generation = m_generation;
    exchange->address = connection.address();
    // The first request in service opens a new drain; finish() completes it when the count is back
    // at zero.
    if (m_serving++ == 0)
        m_drained = PdaCompletion();

    QPointer<PdaHttpConnection> weak = &connection;
    // The admission can ask whether this body is still being received and can drop the connection.
    // Both callbacks hold it weakly, as they may outlive it.
    exchange->ticket = m_admission.admit(exchange->address, {[weak] { return weak && weak->receiving(); },
                                                             [weak] {
                                                                 if (weak)
                                                                     weak->drop();
                                                             }});
    const auto refuse = [&](int status) {
        connection.refuse(status);
        finish(*exchange);
    };
    if (!exchange->ticket)
        return refuse(503);
    try {
        const auto& request = connection.request();
        const auto device = devicePath(request.target());
        if (request.method() != http::verb::post || !device || !jsonMedia(request[http::field::content_type]))
            return refuse(400);
        const auto record = PdaOperations(m_store).pdaDeviceSecret(*device);
        if (!record)
            return refuse(403);
        exchange->device = *device;
        exchange->key = toQString((*record)["key"].get<std::string>());
        exchange->session = session(*device);
        exchange->arrival = now();
    } catch (...) {
        return refuse(400);
    }
    if (connection.announcedTooLarge())
        return refuse(413);
    // The body may be complete before serve() begins to wait; the completion stays set, so the
    // wait ends all the same. The connection outlives even a failure here because its deletion is
    // deferred.
    connection.readBody();
    serve(exchange);
}

// Made on the device's first request after a halt and then kept. m_sessionOrder records the order
// of first requests, which signedInEmployees() follows.
std::shared_ptr<PdaDeviceSession> PdaServer::session(const QString& device) {
    auto& found = m_sessions[device];
    if (!found) {
        found = std::make_shared<PdaDeviceSession>(PdaOperations::pdaSession(m_store), now());
        m_sessionOrder.append(device);
    }
    return found;
}

QStringList PdaServer::signedInEmployees() const {
    const QDateTime current = now();
    QStringList employees;
    for (const QString& device : m_sessionOrder) {
        const std::shared_ptr<PdaDeviceSession> session = m_sessions.value(device);
        // A session counts only with a token that has not run out. An employee signed in on two
        // devices is listed once.
        if (!session || !session->token || session->tokenExpiry <= current)
            continue;
        const auto& actor = session->store().session().actor;
        if (actor && !employees.contains(actor->id))
            employees.append(actor->id);
    }
    return employees;
}

void PdaServer::finish(Exchange& exchange) {
    // Several paths can end the same request; the flag keeps the ticket and m_serving from being
    // given back twice.
    if (exchange.finished)
        return;
    exchange.finished = true;
    if (exchange.ticket)
        m_admission.release(*exchange.ticket);
    if (--m_serving == 0)
        m_drained.complete();
}

// --- One request --------------------------------------------------------------------------------

QCoro::Task<void> PdaServer::serve(std::shared_ptr<Exchange> exchange) {
    const PdaCompletion read = exchange->connection->bodyRead();
    co_await read;
    // True when the client has gone or the admission has taken the ticket back. Either can happen
    // during a wait, so it is asked afterwards.
    const auto killed = [&] { return !exchange->connection || !m_admission.holds(*exchange->ticket); };
    const auto refuse = [&](int status) {
        if (exchange->connection)
            exchange->connection->refuse(status);
        finish(*exchange);
    };
    if (killed()) {
        finish(*exchange);
        co_return;
    }
    switch (exchange->connection->bodyOutcome()) {
    case PdaHttpConnection::BodyOutcome::complete:
        break;
    case PdaHttpConnection::BodyOutcome::tooLarge:
        refuse(413);
        co_return;
    // A body that timed out or broke off gets no status, just the end of the connection.
    default:
        exchange->connection->drop();
        finish(*exchange);
        co_return;
    }
    const QString device = exchange->device;
    Json inner;
    QString id;
    try {
        const PdaCipher cipher(exchange->key);
        const Json envelope = parsePdaJson(exchange->connection->takeBody());
        if (!envelope.is_object())
            throw PdaProtocolError::invalid();
        inner = cipher.open(envelope, QStringLiteral("request/") + device);
        if (!inner.is_object() || !requestId(inner.value("id", Json())) ||
            !inner.value("at", Json()).is_number_integer())
            throw PdaProtocolError::invalid();
        id = toQString(inner["id"].get<std::string>());
    } catch (...) {
        // Bad JSON, a failed opening and a malformed id or time all end in the same bare 400.
        // There is no trusted id yet to put into a sealed reply.
        refuse(400);
        co_return;
    }

    // Only a message opened with the device's key counts as a sighting, and the time is that of
    // its head.
    m_lastSeen.insert(device, exchange->arrival);
    Json reply;
    // Checked before handle(), so a request with a wrong clock uses up neither its id nor the
    // rate. The refusal is sealed like any reply, and the connection closes after it.
    if (!clockAgrees(exchange->arrival.toMSecsSinceEpoch(), inner["at"], m_options.limits.clockToleranceMs)) {
        m_clockProblem.insert(device);
        reply = refusal(id, QStringLiteral("clock"), kClock);
    } else {
        m_clockProblem.remove(device);
        // Read before the wait, since the connection may be gone once handle() returns.
        const bool keepAlive = exchange->connection->keepAliveAsked();
        reply = co_await handle(exchange, std::move(inner));
        // A request its device session refused (a copy, too many, a withdrawn link or session)
        // ends its connection, and only an address that has proved a key keeps one open.
        static const std::set<std::string> closing = {"replay", "busy", "pairing", "session"};
        // Asked after handle(), because it is sessionPart() that makes the address known during
        // its first good request.
        exchange->persistent = keepAlive && m_admission.known(exchange->address) &&
                               (reply.value("ok", false) || !closing.contains(reply.value("code", "")));
    }
    try {
        std::string plain = reply.dump();
        if (exchange->dataText && reply.value("ok", false)) {
            // Takes off the closing brace and adds the ready text as the last member:
            // {"id":"…","ok":true} becomes {"id":"…","ok":true,"data":…}. The text must be valid
            // JSON, as nothing parses it again here.
            plain.pop_back();
            plain += ",\"data\":";
            plain += *exchange->dataText;
            plain += '}';
        }
        const QByteArray sealed = QByteArray::fromStdString(
            PdaCipher(exchange->key).sealText(plain, QStringLiteral("response/") + device).dump());
        // If the client has gone the work stays done and only the reply is lost.
        if (exchange->connection && m_admission.holds(*exchange->ticket))
            exchange->connection->answer(exchange->status, sealed, exchange->persistent);
        finish(*exchange);
    } catch (...) {
        refuse(400);
    }
}

QCoro::Task<Json> PdaServer::handle(std::shared_ptr<Exchange> exchange, Json inner) {
    std::shared_ptr<PdaDeviceSession> session = exchange->session;
    PdaCompletion previous;
    // Requests of one device session run one after another: each waits for the completion of the
    // one before it and leaves its own for the next.
    PdaCompletion mine = session->enqueue(previous);
    co_await previous;
    const QString id = toQString(inner["id"].get<std::string>());
    Json reply;
    try {
        Data data = co_await sessionPart(exchange, std::move(inner));
        reply = Json{{"id", id.toStdString()}, {"ok", true}};
        if (data.text)
            exchange->dataText = std::move(data.text);
        else
            reply["data"] = std::move(data.value);
    } catch (...) {
        const auto [code, message] = pdaFailureReply(std::current_exception());
        reply = refusal(id, code, message);
    }
    // Both paths must reach this, which is why the catch above takes everything; a completion left
    // open would block the device's later requests.
    mine.complete();
    co_return reply;
}

QCoro::Task<PdaServer::Data> PdaServer::sessionPart(std::shared_ptr<Exchange> exchange, Json inner) {
    const QString id = toQString(inner["id"].get<std::string>());
    // The request may have waited in the queue while the server stopped or started anew, and its
    // session would belong to the earlier run.
    if (exchange->generation != m_generation || !running())
        throw sessionFailure(QStringLiteral("Servidor detenido. Identifícate cuando vuelva a encenderse."));
    PdaDeviceSession& session = *exchange->session;
    QHash<QString, qint64>& recent = m_recentIds[exchange->device];
    if (recent.contains(id))
        throw PdaFailure(QStringLiteral("replay"),
                         QStringLiteral("Mensaje repetido. Reintenta desde el comandero."));
    if (session.rateWindowStart.msecsTo(exchange->arrival) >= m_options.limits.rateWindow.count()) {
        session.rateWindowStart = exchange->arrival;
        session.rateCount = 0;
    }
    // Counted before comparing, so with a limit of 100 the hundredth request passes and the next
    // gets 429. Refused ones count too, until an arrival at least one rateWindow after the
    // window's start opens a new one.
    if (++session.rateCount > m_options.limits.requestsPerWindow) {
        exchange->status = 429;
        throw PdaFailure(QStringLiteral("busy"), QStringLiteral("Demasiadas peticiones. Espera un momento."));
    }
    const qint64 opened = exchange->arrival.toMSecsSinceEpoch();
    for (auto it = recent.begin(); it != recent.end();) {
        qint64 age = 0;
        const bool old =
            __builtin_sub_overflow(opened, it.value(), &age) || age > m_options.limits.replayMemoryMs;
        it = old ? recent.erase(it) : std::next(it);
    }
    // From here the id is used up, even if a later check or the method itself fails. One refused
    // for the rate never gets this far and may be sent again.
    recent.insert(id, inner["at"].is_number_unsigned() ? std::numeric_limits<qint64>::max()
                                                       : inner["at"].get<qint64>());
    // Looked up again because the link may have been withdrawn since the head was admitted.
    if (!PdaOperations(m_store).pdaDeviceSecret(exchange->device))
        throw PdaFailure(QStringLiteral("pairing"), QStringLiteral("Enlace retirado por Administración."));
    // The address has now proved a device key, which gives it more room in makeRoom() and lets its
    // connections stay open.
    m_admission.remember(exchange->address);
    m_admission.accepted(*exchange->ticket);

    PdaCall call;
    call.server = this;
    call.session = exchange->session;
    call.device = exchange->device;
    const auto args = inner.find("args");
    if (args == inner.end() || !args->is_object())
        throw std::invalid_argument("args is not an object");
    call.args = *args;
    const Json method = inner.value("method", Json());
    // A method that is not a string becomes an empty name.
    const QString name = method.is_string() ? toQString(method.get<std::string>()) : QString();
    Data data = co_await dispatch(std::move(call), name);
    co_return data;
}

QCoro::Task<PdaServer::Data> PdaServer::dispatch(PdaCall call, QString method) {
    const auto record = PdaOperations(m_store).pdaDeviceSecret(call.device);
    if (!record)
        throw PdaFailure(QStringLiteral("pairing"), QStringLiteral("Enlace retirado."));
    call.record = *record;
    // Kitchen devices have their own table and return from this branch, so neither the token
    // checks nor the waiter methods below apply to them.
    if (record->value("kind", Json()) == "kitchen") {
        const auto handler = m_methods.kitchen.constFind(method);
        if (handler == m_methods.kitchen.cend())
            throw PdaFailure(QStringLiteral("forbidden"),
                             QStringLiteral("Este enlace solo permite la pantalla de cocina."));
        // A copy: the table may change while the method waits.
        const PdaHandler run = *handler;
        Json data = co_await run(std::move(call));
        co_return Data{std::move(data), std::nullopt};
    }
    static const QStringList tokenless = {QStringLiteral("hello"), QStringLiteral("login"),
                                          QStringLiteral("loginAssigned")};
    PdaDeviceSession& session = *call.session;
    // Only the methods that come before or perform the sign-in go without a token.
    if (!tokenless.contains(method)) {
        const Json token = call.args.value("token", Json());
        const QDateTime current = now();
        if (!session.token || !token.is_string() || toQString(token.get<std::string>()) != *session.token ||
            current > session.tokenExpiry) {
            // A wrong or missing token signs the session out as well, so the token it held stops
            // working too.
            session.signOut();
            throw sessionFailure(QStringLiteral("Identifícate de nuevo en el comandero."));
        }
        try {
            PdaOperations(session.store()).refreshPdaEmployee();
        } catch (const PosException&) {
            session.signOut();
            throw sessionFailure(platformSentence(PlatformSentence::handheldEmployeeGone));
        }
        // The life of the token slides: each call that gets here gives it a full tokenLife from
        // now.
        session.tokenExpiry = current.addMSecs(m_options.limits.tokenLife.count());
        const Json assigned = record->value("employeeId", Json());
        const auto& actor = session.store().session().actor;
        // A device assigned to one employee refuses a session signed in as someone else, for
        // example after the assignment was changed. Without an assigned id any signed-in employee
        // passes.
        if (assigned.is_string() && (!actor || actor->id != toQString(assigned.get<std::string>())))
            throw sessionFailure(QStringLiteral("Ha cambiado la asignación del comandero."));
    }
    const auto handler = m_methods.waiter.constFind(method);
    if (handler != m_methods.waiter.cend()) {
        const PdaHandler run = *handler;
        Json data = co_await run(std::move(call));
        co_return Data{std::move(data), std::nullopt};
    }
    // These methods return finished JSON text instead of a Json value. handle() stores it in the
    // exchange and serve() splices it in, which saves building and dumping a large tree.
    const auto writer = m_methods.waiterText.constFind(method);
    if (writer == m_methods.waiterText.cend())
        throw PdaFailure(QStringLiteral("forbidden"),
                         platformSentence(PlatformSentence::handheldTerminalOnly));
    const PdaTextHandler write = *writer;
    std::string text = co_await write(std::move(call));
    co_return Data{Json(), std::move(text)};
}

} // namespace norvan
