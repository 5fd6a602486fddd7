/*
 * Moves a line's count one step, ignoring steps below zero or past its limit.
 */
#include "presentation/prompts/line_counts.h"

namespace norvan {

void LineCounts::less(const QString& id) {
    if (canLess(id))
        m_counts[id] = count(id) - 1;
}

void LineCounts::more(const QString& id, qint64 limit) {
    if (canMore(id, limit))
        m_counts[id] = count(id) + 1;
}

} // namespace norvan
