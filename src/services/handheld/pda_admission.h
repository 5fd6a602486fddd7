#pragma once

#include "services/handheld/pda_server_limits.h"

#include <QHash>
#include <QString>
#include <functional>
#include <map>
#include <optional>

namespace norvan {

// The handheld server's admission counters, kept apart from sockets: slots overall and per
// address, the bodies still arriving from addresses that have not proved a device key (the oldest
// of which a newcomer may kill), and the addresses that have, on a monotonic stopwatch (ms).
class PdaAdmission {
public:
    using Stopwatch = std::function<qint64()>;
    struct Pending {
        std::function<bool()> receiving;
        // Drops the connection without a byte; the slot is already released when it runs.
        std::function<void()> kill;
    };

    PdaAdmission(const PdaServerLimits& limits, Stopwatch stopwatch)
        : m_limits(limits), m_stopwatch(std::move(stopwatch)) {}

    bool known(const QString& address) const;
    // A ticket holding a slot, or none: answer 503.
    std::optional<quint64> admit(const QString& address, Pending pending);
    bool holds(quint64 ticket) const { return m_tickets.contains(ticket); }
    // The device session took the request: it can no longer be killed.
    void accepted(quint64 ticket);
    // The address proved a device key; with the table full a new address stays unknown.
    void remember(const QString& address);
    void release(quint64 ticket);
    void forgetAddresses() { m_known.clear(); }

    int admitted() const { return int(m_tickets.size()); }
    int inFlight(const QString& address) const { return m_inFlight.value(address); }
    int pendingBodies() const { return int(m_pending.size()); }

private:
    struct Ticket {
        QString address;
    };
    const PdaServerLimits& m_limits;
    Stopwatch m_stopwatch;
    quint64 m_next = 1;
    QHash<quint64, Ticket> m_tickets;
    QHash<QString, int> m_inFlight;
    std::map<quint64, Pending> m_pending; // tickets grow, so this is insertion order
    QHash<QString, qint64> m_known;
};

} // namespace norvan
