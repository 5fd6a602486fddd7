#pragma once

#include "domain/employee.h"

#include "data/store/sqlite_fwd.h"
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

// Resolves who is acting behind a service request (terminal, handheld or kitchen screen).
class ServiceMessages {
public:
    explicit ServiceMessages(PosStore& store) : m_store(store) {}

    // Inside the caller's transaction, before and after its work. An employee request needs the
    // session that started it (same access key, same actor) and an active employee row. With
    // `external` set the public demo refuses, since the request reaches outside the terminal.
    MessageIdentity messageIdentity(SQLite::Database& transaction, const std::optional<Employee>& employee,
                                    const std::optional<QString>& kitchenDevice,
                                    const std::optional<QString>& operationId, const QString& accessKey,
                                    bool external = true);

private:
    PosStore& m_store;
};

} // namespace norvan
