/*
 * Counts the requests in progress and decides whether another may start. admit hands out a ticket
 * that holds a slot until release gives it back; a ticket from an unknown address also stays in
 * m_pending until accepted or release takes it out. remember makes an address known for a limited
 * time, which changes its slot limit and keeps its later requests out of m_pending.
 */
#include "services/handheld/pda_admission.h"

#include <algorithm>

namespace norvan {

bool PdaAdmission::known(const QString& address) const {
    const auto found = m_known.constFind(address);
    return found != m_known.cend() && m_stopwatch() - *found < m_limits.knownFor.count();
}

std::optional<quint64> PdaAdmission::admit(const QString& address, Pending pending) {
    const bool isKnown = known(address);
    if (inFlight(address) >= (isKnown ? m_limits.slotsPerKnownAddress : m_limits.slotsPerUnknownAddress))
        return std::nullopt;
    if (!isKnown && pendingBodies() >= m_limits.pendingBodies) {
        const auto victim = std::find_if(m_pending.begin(), m_pending.end(),
                                         [](const auto& entry) { return entry.second.receiving(); });
        if (victim == m_pending.end())
            return std::nullopt;
        const quint64 killed = victim->first;
        // Copied out first, because release erases the entry that victim points to.
        const auto kill = victim->second.kill;
        release(killed);
        kill();
    }
    if (admitted() >= m_limits.slots)
        return std::nullopt;
    const quint64 ticket = m_next++;
    m_tickets.insert(ticket, {address});
    ++m_inFlight[address];
    if (!isKnown)
        m_pending.emplace(ticket, std::move(pending));
    return ticket;
}

void PdaAdmission::accepted(quint64 ticket) {
    m_pending.erase(ticket);
}

void PdaAdmission::remember(const QString& address) {
    const qint64 now = m_stopwatch();
    // Expired entries go before the size check, so they free room for a new address. An address
    // already in the table is renewed even when it is full.
    for (auto it = m_known.begin(); it != m_known.end();)
        it = now - *it >= m_limits.knownFor.count() ? m_known.erase(it) : std::next(it);
    if (m_known.size() < m_limits.knownAddresses || m_known.contains(address))
        m_known.insert(address, now);
}

void PdaAdmission::release(quint64 ticket) {
    const auto found = m_tickets.find(ticket);
    if (found == m_tickets.end())
        return;
    const QString address = found->address;
    m_tickets.erase(found);
    m_pending.erase(ticket);
    if (--m_inFlight[address] <= 0)
        m_inFlight.remove(address);
}

} // namespace norvan
