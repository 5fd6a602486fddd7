/*
 * Starts a D-Bus daemon and a fake logind as child processes and points this process's bus
 * variables at them. The constructor runs in steps, and the first that fails leaves its reason in
 * the failure text. Each child reports by its first line of output: the daemon its address, logind
 * the word "ready". Signals are requested by a blocking call over a separate control connection.
 * The destructor ends logind before the daemon it is connected to, then restores the variables.
 */
#include "support/private_bus.h"

#include <QDBusMessage>
#include <QDir>
#include <QStandardPaths>

namespace norvan::test {
namespace {

// The limit of each single wait, for starting as well as ending. Ending a process that ignores
// SIGTERM can therefore take two such waits.
constexpr int startMs = 10'000;
constexpr char systemBusVariable[] = "DBUS_SYSTEM_BUS_ADDRESS";
constexpr char sessionBusVariable[] = "DBUS_SESSION_BUS_ADDRESS";

// Keeps an unset variable apart from one set to an empty value, so that restore can unset the
// former and write back the latter.
std::optional<QByteArray> variable(const char* name) {
    if (!qEnvironmentVariableIsSet(name))
        return std::nullopt;
    return qgetenv(name);
}

void restore(const char* name, const std::optional<QByteArray>& value) {
    if (value)
        qputenv(name, *value);
    else
        qunsetenv(name);
}

// By its pid: SIGTERM, then SIGKILL if it lingers.
void end(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(startMs)) {
        process.kill();
        process.waitForFinished(startMs);
    }
}

} // namespace

QString PrivateBus::unavailable() {
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        return QStringLiteral("dbus-daemon is missing (scripts/setup installs it)");
    return {};
}

// The old variables are saved before anything else, so the destructor can restore them however far
// the constructor got. If the daemon does not come up, they still have their old values and logind
// is not started.
PrivateBus::PrivateBus(const QString& folder)
    : m_systemBefore(variable(systemBusVariable)), m_sessionBefore(variable(sessionBusVariable)) {
    m_failure = unavailable();
    if (!m_failure.isEmpty())
        return;
    const QString socket = QDir(folder).filePath(QStringLiteral("bus"));
    // With --nofork the daemon remains the process that QProcess started, so ending it by pid
    // reaches the right one. --print-address writes the address to standard output, where
    // firstLine picks it up.
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"),
                    QStringLiteral("--print-address"), QStringLiteral("--address=unix:path=") + socket});
    m_address = firstLine(m_daemon);
    if (m_address.isEmpty()) {
        m_failure = QStringLiteral("dbus-daemon gave no address: ") +
                    QString::fromLocal8Bit(m_daemon.readAllStandardError());
        return;
    }
    qputenv(systemBusVariable, m_address.toUtf8());
    qputenv(sessionBusVariable, m_address.toUtf8());

    if (!startLogind())
        m_failure = QStringLiteral("the fake logind did not start: ") +
                    QString::fromLocal8Bit(m_logind.readAllStandardError());
}

PrivateBus::~PrivateBus() {
    // Qt keeps named connections until they are dropped by name. Without this, a later bus in the
    // same process would get the old connection, to a daemon already gone.
    QDBusConnection::disconnectFromBus(QStringLiteral("norvan-private-bus-control"));
    end(m_logind);
    end(m_daemon);
    restore(systemBusVariable, m_systemBefore);
    restore(sessionBusVariable, m_sessionBefore);
}

void PrivateBus::endLogind() {
    end(m_logind);
}

// Ends a running instance first, because a QProcess cannot be started twice at once. The bus
// address is put into the child's environment explicitly.
bool PrivateBus::startLogind() {
    end(m_logind);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(systemBusVariable), m_address);
    m_logind.setProcessEnvironment(environment);
    m_logind.start(QStringLiteral(NORVAN_FAKE_LOGIND), {});
    return firstLine(m_logind) == QLatin1String("ready");
}

// Output may arrive in pieces, so it waits until a whole line is there. A failed start, a timeout
// or an exit before the line is complete gives an empty string, which both callers take as
// failure.
QString PrivateBus::firstLine(QProcess& process) {
    if (!process.waitForStarted(startMs))
        return {};
    while (!process.canReadLine())
        if (!process.waitForReadyRead(startMs))
            return {};
    return QString::fromUtf8(process.readLine()).trimmed();
}

QDBusConnection PrivateBus::connect(const QString& name) const {
    return QDBusConnection::connectToBus(m_address, name);
}

// Any answer other than a normal reply counts as false, an error or a timeout included. Repeated
// calls reuse the control connection, since connecting under a known name returns the existing
// one.
bool PrivateBus::tellLogind(const QString& member, const QVariantList& arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"),
                                                          QStringLiteral("/org/norvan/FakeLogind"),
                                                          QStringLiteral("org.norvan.FakeLogind"), member);
    message.setArguments(arguments);
    // Blocking without an event loop: the signal is on its way once the answer is here.
    const QDBusMessage reply =
        connect(QStringLiteral("norvan-private-bus-control")).call(message, QDBus::Block);
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace norvan::test
