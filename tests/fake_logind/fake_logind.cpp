// logind as far as the host uses it, on a private bus: owns "org.freedesktop.login1" on the bus
// named by DBUS_SYSTEM_BUS_ADDRESS, answers GetSessionByPID with one session for every process,
// and sends the Manager's PrepareForSleep and the session's Lock and Unlock when its control
// interface says so. Prints "ready" once the name is owned; runs until SIGTERM.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <cstdio>

namespace {

const QString logindService = QStringLiteral("org.freedesktop.login1");
const QString managerPath = QStringLiteral("/org/freedesktop/login1");
const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString sessionPath = QStringLiteral("/org/freedesktop/login1/session/c1");
const QString sessionInterface = QStringLiteral("org.freedesktop.login1.Session");
// Tests make the signals come: PrepareForSleep(b), Lock(), Unlock().
const QString controlPath = QStringLiteral("/org/norvan/FakeLogind");
const QString controlInterface = QStringLiteral("org.norvan.FakeLogind");

class FakeLogind final : public QDBusVirtualObject {
public:
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& bus) override {
        if (message.type() != QDBusMessage::MethodCallMessage)
            return false;
        const QString& member = message.member();
        if (message.path() == managerPath && member == QLatin1String("GetSessionByPID") &&
            message.signature() == QLatin1String("u"))
            return bus.send(message.createReply(QVariant::fromValue(QDBusObjectPath(sessionPath))));
        if (message.path() != controlPath || message.interface() != controlInterface)
            return false;
        QDBusMessage signal;
        if (member == QLatin1String("PrepareForSleep") && message.signature() == QLatin1String("b"))
            signal = QDBusMessage::createSignal(managerPath, managerInterface, member)
                     << message.arguments().at(0);
        else if (member == QLatin1String("Lock") || member == QLatin1String("Unlock"))
            signal = QDBusMessage::createSignal(sessionPath, sessionInterface, member);
        else
            return false;
        // The signal goes out before the answer, so a caller that got its answer may wait for it.
        return bus.send(signal) && bus.send(message.createReply());
    }

    QString introspect(const QString&) const override { return {}; }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QString address = qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS");
    // Never the machine's own system bus.
    if (address.isEmpty()) {
        std::fputs("norvan_fake_logind: DBUS_SYSTEM_BUS_ADDRESS is not set\n", stderr);
        return 1;
    }
    QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("fake-logind"));
    FakeLogind logind;
    if (!bus.isConnected() || !bus.registerVirtualObject(managerPath, &logind, QDBusConnection::SubPath) ||
        !bus.registerVirtualObject(controlPath, &logind) || !bus.registerService(logindService)) {
        std::fprintf(stderr, "norvan_fake_logind: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    std::puts("ready");
    std::fflush(stdout);
    return application.exec();
}
