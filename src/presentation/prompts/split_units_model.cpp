/*
 * Keeps the lines of an order that are not voided, with a count per line id beside them that
 * less() and more() change, and builds the answer from those counts on request.
 */
#include "presentation/prompts/split_units_model.h"

#include "domain/money.h"
#include "domain/plural.h"

namespace norvan {

SplitUnitsModel::SplitUnitsModel(SplitUnitsRequest request) : m_request(std::move(request)) {
    for (const OrderLine& line : m_request.order.lines)
        if (!line.voided)
            m_lines.append(line);
}

QString SplitUnitsModel::lineText(const OrderLine& line) {
    // Joined rather than formatted: a name may hold "%1".
    return line.name + QLatin1Char('\n') + money(line.unitCents) + QStringLiteral(" · ") +
           countLabel(line.quantity, u"unidad", u"unidades");
}

// Counts of 0 are left out, which confirmEnabled() needs: it takes an empty result as nothing
// chosen.
UnitsByLine SplitUnitsModel::result() const {
    UnitsByLine chosen;
    for (auto it = m_counts.touched().begin(); it != m_counts.touched().end(); ++it)
        if (it.value() > 0)
            chosen.insert(it.key(), it.value());
    return chosen;
}

} // namespace norvan
