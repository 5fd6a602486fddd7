#pragma once

#include <QDBusConnection>
#include <QObject>

namespace norvan {

// Resume from sleep and session lock and unlock on Linux, from logind on the system bus.
// Without a bus or logind it stays silent; nothing here ever waits for the bus.
class LogindWatcher : public QObject {
    Q_OBJECT

public:
    explicit LogindWatcher(QObject* parent = nullptr, QDBusConnection bus = QDBusConnection::systemBus());

    void start();
    // Waking from sleep is being received: logind owns its name and PrepareForSleep is subscribed.
    bool displayNotification() const { return m_sleepSubscribed && m_logindPresent; }
    // Lock and unlock of this process's session are being received.
    bool sessionNotification() const { return m_sessionNotification; }

Q_SIGNALS:
    void resumed();
    void locked();
    void unlocked();

private Q_SLOTS:
    void prepareForSleep(bool start);
    void sessionLock();
    void sessionUnlock();

private:
    void watchLogindName();
    void watchSession(const QString& path);

    QDBusConnection m_bus;
    bool m_sleepSubscribed = false;
    bool m_logindPresent = false;
    bool m_sessionNotification = false;
};

} // namespace norvan
