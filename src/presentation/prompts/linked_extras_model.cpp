/*
 * Words the question about which extras leave with removed units, turns the chosen counts into a
 * map and sizes the list that shows them.
 */
#include "presentation/prompts/linked_extras_model.h"

#include <algorithm>
#include <cmath>

namespace norvan {

QString LinkedExtrasModel::text() const {
    return QStringLiteral("Retiras %1 de %2 unidades de ")
               .arg(m_request.removed)
               .arg(m_request.line.quantity) +
           m_request.line.name +
           QStringLiteral(". Estos extras no están en todas las unidades. Elige los que corresponden a lo "
                          "retirado.");
}

QString LinkedExtrasModel::extraText(const OrderLine& extra) {
    return extra.name + QStringLiteral(" · %1 en la cuenta").arg(extra.quantity);
}

QString LinkedExtrasModel::countText(const OrderLine& extra) const {
    return QStringLiteral("%1 a retirar").arg(count(extra.id));
}

UnitsByLine LinkedExtrasModel::result() const {
    UnitsByLine leaving;
    for (const OrderLine& extra : m_request.extras)
        leaving.insert(extra.id, count(extra.id));
    return leaving;
}

// The floor of 160 is applied last, so it wins over the ceiling: 3 extras at scale 1 want 460, a
// window of 800 cuts that to 440, and one of 200 still gives 160.
int LinkedExtrasModel::listHeight(qsizetype extras, qreal textScale, int windowHeight) {
    const int wanted = int(std::lround(double(extras * 120 + 100) * textScale));
    const int ceiling = int(windowHeight * 0.55);
    return std::max(160, std::min(wanted, ceiling));
}

} // namespace norvan
