#pragma once

#include <QObject>

namespace norvan {

// Resume from sleep and session lock and unlock on Linux, from logind on the system bus.
// Without a system bus or logind it stays silent; nothing here ever waits for the bus.
class LogindWatcher : public QObject {
    Q_OBJECT

public:
    explicit LogindWatcher(QObject* parent = nullptr);

    void start();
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
    void watchSession(const QString& path);

    bool m_sessionNotification = false;
};

} // namespace norvan
