#pragma once

#include "presentation/prompts/sale_dialog_inputs.h"

namespace norvan {

// Steppers over account lines: a count per line id from 0 to the line's limit, 0 when untouched.
class LineCounts {
public:
    qint64 count(const QString& id) const { return m_counts.value(id, 0); }
    bool canLess(const QString& id) const { return count(id) > 0; }
    bool canMore(const QString& id, qint64 limit) const { return count(id) < limit; }
    void less(const QString& id);
    void more(const QString& id, qint64 limit);
    void set(const QString& id, qint64 count) { m_counts[id] = count; }
    // The lines counted at least once, with what they hold now (0 included).
    const UnitsByLine& touched() const { return m_counts; }

private:
    UnitsByLine m_counts;
};

} // namespace norvan
