/*
 * Remembers by order the pre-bills whose printing failed or is in doubt, and adds them to the
 * loaded counts of unprinted documents.
 */
#include "presentation/main/pos_app_state.h"

#include <algorithm>

namespace norvan {

// No value clears the order's entry, true marks it uncertain and false failed.
void PosAppState::notePreBillPrint(const QString& orderId, std::optional<bool> uncertain) {
    if (uncertain)
        m_unprintedPreBills.insert(orderId, *uncertain);
    else
        m_unprintedPreBills.remove(orderId);
    Q_EMIT changed();
}

UnprintedDocuments PosAppState::unprintedPrints() const {
    UnprintedDocuments counts = m_data.unprintedDocuments;
    // With 1 failed loaded, entries true and false give 2 failed and 1 uncertain.
    for (const bool uncertain : m_unprintedPreBills)
        ++(uncertain ? counts.uncertain : counts.failed);
    return counts;
}

// A charged or emptied account needs no pre-bill any more.
void PosAppState::keepOpenPreBills() {
    m_unprintedPreBills.removeIf([this](const auto& entry) {
        return std::none_of(m_data.orders.begin(), m_data.orders.end(),
                            [&entry](const TabOrder& order) { return order.id == entry.key(); });
    });
}

} // namespace norvan
