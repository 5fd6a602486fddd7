#pragma once

#include "domain/json.h"
#include "domain/tab_order.h"

#include <QHash>
#include <QString>
#include <optional>

namespace norvan {

class PosStore;

// Sending units to preparation: one ticket per destination, queued as print jobs in the same
// transaction that stamps the units with their round. Nothing prints here; after the commit the
// caller asks the print service for the account's pending jobs. What runs inside a caller's
// transaction is SendOperationsInternal's (send_operations_internal.h).
class SendOperations {
public:
    explicit SendOperations(PosStore& store) : m_store(store) {}

    // Drinks and the first course; later courses wait to be marched. Returns the units sent.
    qint64 sendOrder(const QString& orderId, const std::optional<QString>& operationId = std::nullopt);
    // Releases one held course (0..20).
    qint64 marchCourse(const QString& orderId, qint64 course, const QString& operationId);

private:
    PosStore& m_store;
};

// The account's next round number: one above the highest stamped on any of its lines.
qint64 nextRound(const TabOrder& account);

} // namespace norvan
