/*
 * Turns logind's D-Bus signals into Qt signals for resume, lock and unlock. start() subscribes to
 * the sleep signal at once, then sends two questions without waiting: whether logind owns its bus
 * name, and which session this process belongs to. The answers arrive through the event loop; the
 * first sets m_logindPresent, the second leads to the Lock and Unlock subscriptions. Until they
 * arrive, both notification getters return false.
 */
#include "runner/logind_watcher.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>

namespace norvan {
namespace {

const QString service = QStringLiteral("org.freedesktop.login1");
const QString managerPath = QStringLiteral("/org/freedesktop/login1");
const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString sessionInterface = QStringLiteral("org.freedesktop.login1.Session");

// Asks without waiting; a valid answer, whenever it comes, goes to `answered`.
template <typename Reply, typename Answered>
void askLater(QDBusConnection& bus, QObject* context, const QDBusMessage& message, Answered answered) {
    // The context owns the watcher, so a question still open when the context is destroyed goes
    // away with it and its callback never runs.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [answered = std::move(answered)](QDBusPendingCallWatcher* call) {
                         const QDBusPendingReply<Reply> reply = *call;
                         // An error reply, such as the one for an unknown service, is dropped
                         // here, so the flags keep the values they had.
                         if (reply.isValid())
                             answered(reply.value());
                         call->deleteLater();
                     });
}

} // namespace

LogindWatcher::LogindWatcher(QObject* parent, QDBusConnection bus) : QObject(parent), m_bus(std::move(bus)) {}

void LogindWatcher::start() {
    if (!m_bus.isConnected())
        return;
    // This subscription can succeed while logind is not running, which is why
    // displayNotification() also needs m_logindPresent. The slot's signature is matched as text at
    // run time, so it must change together with the declaration.
    m_sleepSubscribed = m_bus.connect(service, managerPath, managerInterface,
                                      QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
    watchLogindName();

    // Asked asynchronously: a bus without logind must not hold up the window.
    QDBusMessage query = QDBusMessage::createMethodCall(service, managerPath, managerInterface,
                                                        QStringLiteral("GetSessionByPID"));
    query << quint32(QCoreApplication::applicationPid());
    askLater<QDBusObjectPath>(m_bus, this, query,
                              [this](const QDBusObjectPath& path) { watchSession(path.path()); });
}

void LogindWatcher::watchLogindName() {
    // Subscribed before the question: a change of owner after its answer comes after it too.
    auto* owner = new QDBusServiceWatcher(service, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(owner, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) {
                // An empty new owner means that the name was given up; a restart of logind sets
                // the flag again.
                m_logindPresent = !newOwner.isEmpty();
            });
    QDBusMessage question = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    question << service;
    askLater<bool>(m_bus, this, question, [this](bool owned) { m_logindPresent = owned; });
}

// Runs only once logind has named the session's object path, since Lock and Unlock are sent from
// that object. One subscription without the other does not count: a lock whose end is never heard
// could not be measured.
void LogindWatcher::watchSession(const QString& path) {
    const bool lock =
        m_bus.connect(service, path, sessionInterface, QStringLiteral("Lock"), this, SLOT(sessionLock()));
    const bool unlock =
        m_bus.connect(service, path, sessionInterface, QStringLiteral("Unlock"), this, SLOT(sessionUnlock()));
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
