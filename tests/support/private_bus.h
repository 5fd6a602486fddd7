#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QVariantList>
#include <optional>

namespace norvan::test {

// A D-Bus daemon of the test's own on a unix socket in a folder of the test, with the fake logind
// on it. While it runs, DBUS_SYSTEM_BUS_ADDRESS and DBUS_SESSION_BUS_ADDRESS name it; at the end
// both processes are ended by their pid and the variables are put back.
class PrivateBus {
public:
    // Why no bus can run on this machine (dbus-daemon is missing), or empty.
    static QString unavailable();

    explicit PrivateBus(const QString& folder);
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Empty once the daemon and the fake logind are up.
    const QString& failure() const { return m_failure; }
    const QString& address() const { return m_address; }

    // A connection of the caller's own, under a name no other test uses.
    QDBusConnection connect(const QString& name) const;

    // The fake logind leaves the bus, or comes (back) to it. False when it did not start.
    void endLogind();
    bool startLogind();
    bool logindRunning() const { return m_logind.state() == QProcess::Running; }

    // The fake logind sends its signals.
    bool prepareForSleep(bool start) { return tellLogind(QStringLiteral("PrepareForSleep"), {start}); }
    bool lock() { return tellLogind(QStringLiteral("Lock"), {}); }
    bool unlock() { return tellLogind(QStringLiteral("Unlock"), {}); }

private:
    bool tellLogind(const QString& member, const QVariantList& arguments);
    QString firstLine(QProcess& process);

    QProcess m_daemon;
    QProcess m_logind;
    QString m_address;
    QString m_failure;
    std::optional<QByteArray> m_systemBefore;
    std::optional<QByteArray> m_sessionBefore;
};

} // namespace norvan::test
