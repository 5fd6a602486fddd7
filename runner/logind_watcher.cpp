#include "runner/logind_watcher.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace norvan {
namespace {

const QString service = QStringLiteral("org.freedesktop.login1");
const QString managerPath = QStringLiteral("/org/freedesktop/login1");
const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString sessionInterface = QStringLiteral("org.freedesktop.login1.Session");

} // namespace

LogindWatcher::LogindWatcher(QObject* parent) : QObject(parent) {}

void LogindWatcher::start() {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;
    bus.connect(service, managerPath, managerInterface, QStringLiteral("PrepareForSleep"), this,
                SLOT(prepareForSleep(bool)));

    // Asked asynchronously: a bus without logind must not hold up the window.
    QDBusMessage query = QDBusMessage::createMethodCall(service, managerPath, managerInterface,
                                                        QStringLiteral("GetSessionByPID"));
    query << quint32(QCoreApplication::applicationPid());
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(query), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        const QDBusPendingReply<QDBusObjectPath> reply = *call;
        if (reply.isValid())
            watchSession(reply.value().path());
        call->deleteLater();
    });
}

void LogindWatcher::watchSession(const QString& path) {
    QDBusConnection bus = QDBusConnection::systemBus();
    const bool lock =
        bus.connect(service, path, sessionInterface, QStringLiteral("Lock"), this, SLOT(sessionLock()));
    const bool unlock =
        bus.connect(service, path, sessionInterface, QStringLiteral("Unlock"), this, SLOT(sessionUnlock()));
    m_sessionNotification = lock && unlock;
}

void LogindWatcher::prepareForSleep(bool start) {
    // Sent once before sleeping (true) and once after waking (false).
    if (!start)
        Q_EMIT resumed();
}

void LogindWatcher::sessionLock() {
    Q_EMIT locked();
}

void LogindWatcher::sessionUnlock() {
    Q_EMIT unlocked();
}

} // namespace norvan
