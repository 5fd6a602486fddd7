#pragma once

#include "domain/json.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace norvan {

class PosStore;

// Service notes between the terminal, the waiters' handhelds and the kitchen screens, and the
// push outbox that wakes a handheld. Notes and markers are journal rows; nothing is ever changed
// or deleted, only added. What runs inside a caller's transaction, and what the catalogue and
// the handhelds share of it, is in data/store/service_messages_internal.h.
class ServiceMessages {
public:
    explicit ServiceMessages(PosStore& store) : m_store(store) {}

    // --- Notes: by the signed-in employee, or by a kitchen screen when its device is given ----
    // Yields the note id ("staff-message:" + 64 hex digits).
    QString sendServiceMessage(const QString& recipient, const QString& text, const QString& operationId,
                               const std::optional<QString>& kitchenDevice = std::nullopt);
    void acknowledgeServiceMessage(const QString& noteId, const QString& operationId,
                                   const std::optional<QString>& kitchenDevice = std::nullopt);
    // Yields the number of hidden markers written (on a repeated operation, the first count).
    int hideServiceMessages(const QStringList& noteIds, const QString& operationId,
                            const std::optional<QString>& kitchenDevice = std::nullopt);
    // The inbox: {messages, recipients, unread, identity, hideSupported, hideOnDevice,
    // templatesSupported, templates}.
    Json serviceMessages(const std::optional<QString>& kitchenDevice = std::nullopt,
                         const std::optional<QString>& mobileDevice = std::nullopt);
    // One sender and one operation id always name the same note.
    static QString noteId(const QString& senderKey, const QString& operationId);

    // --- Push outbox ---------------------------------------------------------------------------
    // Only on a handheld's store; an empty token when the handheld sends none.
    void registerServicePush(const QString& deviceId, const QString& binding, bool enabled,
                             const QString& operationId, const QString& token);
    // {enabled, state}, or {state: "notRegistered"} when the signed-in employee has no registration.
    Json servicePushStatus(const QString& deviceId);
    // For the relay: withdraws stale registrations, then at most 10 unanswered entries,
    // registrations first, each {id, …payload}.
    QList<Json> pendingServicePush();
    // The relay's final state of an entry; the first one stays.
    void acknowledgeServicePush(const QString& outboxId, const QString& state);

private:
    PosStore& m_store;
};

} // namespace norvan
