#include "presentation/prompts/move_units_model.h"

#include "domain/line_division.h"
#include "domain/money.h"

namespace norvan {

MoveUnitsModel::MoveUnitsModel(MoveUnitsRequest request) : m_request(std::move(request)) {
    for (const OrderLine& line : m_request.source.lines) {
        if (!line.voided)
            m_lines.append(line);
    }
}

QString MoveUnitsModel::lineDetail(const OrderLine& line) const {
    return QString::number(line.quantity) + QStringLiteral(" en ") + m_request.sourceName +
           QStringLiteral(" · ") + money(line.unitCents) + QStringLiteral(" cada una");
}

void MoveUnitsModel::everything() {
    for (const OrderLine& line : std::as_const(m_lines))
        all(line);
}

qint64 MoveUnitsModel::amount() const {
    qint64 cents = 0;
    for (const OrderLine& line : m_lines) {
        const qint64 units = chosen(line.id);
        if (units > 0)
            cents += units * line.unitCents - discountShare(line, units);
    }
    return cents;
}

QString MoveUnitsModel::confirmLabel() const {
    return QStringLiteral("Pasar ") + money(amount()) + QStringLiteral(" a ") + m_request.targetName;
}

bool MoveUnitsModel::confirmEnabled() const {
    return amount() != 0 || !result().isEmpty();
}

UnitsByLine MoveUnitsModel::result() const {
    UnitsByLine units;
    for (const OrderLine& line : m_lines) {
        if (chosen(line.id) > 0)
            units.insert(line.id, chosen(line.id));
    }
    return units;
}

} // namespace norvan
