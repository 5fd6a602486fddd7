#pragma once

#include "domain/json.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace norvan {

class PosStore;

// One row of the outbound queue, payload still as its stored JSON text.
struct PlatformEvent {
    QString id;
    QString establishmentId;
    QString kind;
    QString payload;
    QString status;
    qint64 attempts = 0;
    qint64 retryAt = 0; // milliseconds since the epoch; 0: at once
    QString error;
};

// The database's side of the online account: its link to one establishment for good, and the
// queue of events that leaves the terminal. Every queue operation runs in one transaction that
// first checks the link; none needs a signed-in employee (the link sends in the background).
class PlatformOperations {
public:
    explicit PlatformOperations(PosStore& store) : m_store(store) {}

    // The random id that names this database's terminal identity, made once.
    QString platformInstanceId();
    // Binds the database to the establishment (the owner, outside a service session); a database
    // once bound is never moved to another establishment. With the history, past documents and
    // time events are queued too.
    void connectPlatform(const QString& establishmentId, const QString& terminalId, bool includeHistory);
    // Stops sending and keeps the link.
    void pausePlatform();

    // The next batch to send, in queue order; possibly empty.
    QList<PlatformEvent> pendingPlatformEvents(const QString& establishmentId);
    // A failed send of these events: one more attempt, a longer wait, the failure's text.
    void platformRetry(const QString& establishmentId, const QStringList& ids, const QString& error);
    // The events the service accepted.
    void acknowledgePlatformEvents(const QString& establishmentId, const QStringList& accepted);
    // Queues the open day's report when it changed since the last one.
    void queuePlatformLiveReport(const QString& establishmentId);

    // What the account service must know before it proposes a remote change: catalogue, floor,
    // staff, designs and settings in one map, read in one transaction; its platformDigest is the
    // configuration hash that a remote command names.
    Json platformConfiguration(const QString& establishmentId);

    // Applies one remote command exactly once, and only onto the configuration it was made
    // against; answers {commandId, state, configurationHash, configuration, message}. A command
    // seen before answers its first result. Refuses a command for another terminal or a changed
    // copy of a recorded one; any failure but an applier's refusal records nothing. After an
    // applied result the store's rules and options are read again and the acting employee too.
    Json applyPlatformCommand(const Json& command, const QString& establishmentId, const QString& terminalId);

private:
    // What an applied remote change may have changed under the session.
    void refreshAfterRemoteChange();

    PosStore& m_store;
};

} // namespace norvan
