#pragma once

#include "data/store/sqlite_fwd.h"
#include "domain/employee.h"
#include "domain/json.h"
#include "domain/row.h"

#include <QList>
#include <QString>
#include <optional>

namespace norvan {

class PosStore;

// Who a service request speaks for: the owner key of personal lists ("employee:…" or
// "kitchen:…") and the name shown beside what it writes.
struct MessageIdentity {
    QString key;
    QString name;

    bool operator==(const MessageIdentity&) const = default;
};

// The journal rows of the push outbox, which the relay reads and confirms.
inline const QString kPushOutboxPrefix = QStringLiteral("push-outbox:");

// What the service messages (data/notes) run inside a caller's transaction, below the catalogue's
// personal lists and the kitchen flow that use it too: for the data layer alone.
class ServiceMessagesInternal {
public:
    explicit ServiceMessagesInternal(PosStore& store) : m_store(store) {}

    // Inside the caller's transaction, before and after its work. An employee request needs the
    // session that started it (same access key, same actor) and an active employee row. With
    // `external` set the public demo refuses, since the request reaches outside the terminal.
    MessageIdentity messageIdentity(SQLite::Database& transaction, const std::optional<Employee>& employee,
                                    const std::optional<QString>& kitchenDevice,
                                    const std::optional<QString>& operationId, const QString& accessKey,
                                    bool external = true);
    // "windows" first, then the active employees and the live kitchen screens in storage order.
    static QList<MessageIdentity> messageRecipients(SQLite::Database& transaction);
    // One "notify" entry of the outbox, whether or not anybody registered for it.
    void queuePush(SQLite::Database& transaction, const QString& noticeKind, const QString& eventId,
                   const QString& employeeId);
    // Changes whenever the employee's PIN, role or activity, its no-PIN or owner-as-manager
    // setting, or the handheld's kind, revocation or assignment changes.
    static QString pushFingerprint(SQLite::Database& transaction, const Row& employeeRow,
                                   const Json& pairingRecord);

private:
    PosStore& m_store;
};

} // namespace norvan
