/*
 * Works out which units pass between two accounts and what they are worth. The constructor sorts
 * the live lines into rows and the extras under them; the less and more steps change only the
 * stored counts. chosen() turns those counts into the units that pass, looking at the dish first
 * for an extra, and result() gathers them. The amount, the confirm label and whether confirming is
 * possible all rest on result().
 */
#include "presentation/prompts/move_units_model.h"

#include "domain/line_division.h"
#include "domain/money.h"
#include "domain/plural.h"

#include <QSet>

namespace norvan {

qint64 movedCents(const QList<OrderLine>& lines, const UnitsByLine& units) {
    qint64 cents = 0;
    for (const OrderLine& line : lines) {
        const qint64 moved = units.value(line.id, 0);
        if (moved > 0)
            cents += moved * line.unitCents - discountShare(line, moved);
    }
    return cents;
}

// Relies on a dish without moved units being absent from `units`, as result() leaves it: a dish
// listed with 0 would still keep its extras out of the count. The amount does include the extras,
// so 2 dishes with 2 extras read as 2 units at the price of all 4.
QString movedUnitsSentence(const MoveUnitsRequest& request, const UnitsByLine& units) {
    // An extra that went with its dish is not counted again.
    qint64 counted = 0;
    for (const OrderLine& line : request.source.lines) {
        const std::optional<QString> parent = line.modifierOf();
        if (!parent || !units.contains(*parent))
            counted += units.value(line.id, 0);
    }
    QString sentence = countLabel(counted, u"consumición pasada", u"consumiciones pasadas") +
                       QStringLiteral(" a ") + request.targetName + QStringLiteral(" (") +
                       money(movedCents(request.source.lines, units)) + QStringLiteral(")");
    if (request.targetFree)
        sentence += QStringLiteral(", que abre su cuenta");
    return sentence + QStringLiteral(".");
}

MoveUnitsModel::MoveUnitsModel(MoveUnitsRequest request) : m_request(std::move(request)) {
    // Ids of the live dishes are gathered first, so an extra finds its dish whichever comes first
    // in the account. An extra whose dish is voided or absent becomes a row of its own.
    QSet<QString> dishes;
    for (const OrderLine& line : m_request.source.lines) {
        if (!line.voided && !line.isModifier())
            dishes.insert(line.id);
    }
    for (const OrderLine& line : m_request.source.lines) {
        if (line.voided)
            continue;
        const std::optional<QString> parent = line.modifierOf();
        if (parent && dishes.contains(*parent))
            m_extras[*parent].append(line);
        else
            m_lines.append(line);
    }
}

QString MoveUnitsModel::lineDetail(const OrderLine& line) const {
    const QString detail = QString::number(line.quantity) + QStringLiteral(" en ") + m_request.sourceName +
                           QStringLiteral(" · ") + money(line.unitCents) + QStringLiteral(" cada una");
    // Two rows of one dish differ by their paper: the kitchen has one and not the other.
    if (const auto print = m_request.source.unprinted.constFind(line.id);
        print != m_request.source.unprinted.cend())
        return detail + QStringLiteral(" · ") + ticketPrintText(*print);
    if (line.kitchenSent() > 0 && line.sent >= line.quantity)
        return detail + QStringLiteral(" · Enviado");
    return detail;
}

QString MoveUnitsModel::extraDetail(const OrderLine& extra) const {
    return lineDetail(extra) + (extraAsked(extra) ? QStringLiteral(" · solo en algunas: elige cuántas pasan")
                                                  : QStringLiteral(" · pasa con su plato"));
}

// Null means the line is a row of its own, which is how canLess() and canMore() tell the two
// apart. The pointer leads into m_lines.
const OrderLine* MoveUnitsModel::dishOf(const OrderLine& extra) const {
    const std::optional<QString> parent = extra.modifierOf();
    if (!parent || !m_extras.contains(*parent))
        return nullptr;
    for (const OrderLine& line : m_lines) {
        if (line.id == *parent)
            return &line;
    }
    return nullptr;
}

bool MoveUnitsModel::extraAsked(const OrderLine& extra) const {
    const OrderLine* dish = dishOf(extra);
    // No share for a single unit of the dish means the extra's units have to be chosen.
    return dish && !extraShare(*dish, extra, 1);
}

bool MoveUnitsModel::dishPartly(const OrderLine& extra) const {
    const OrderLine* dish = dishOf(extra);
    const qint64 units = dish ? m_counts.count(dish->id) : 0;
    return dish && units > 0 && units < dish->quantity;
}

// A share fixed by the dish overrides any stored count; the stored one, capped at the extra's
// quantity, counts only when extraShare() gives none. With the dish at 0 the extra stays too,
// whatever was stored for it. Rows fall through to their plain count.
qint64 MoveUnitsModel::chosen(const QString& id) const {
    for (auto it = m_extras.cbegin(); it != m_extras.cend(); ++it) {
        for (const OrderLine& extra : it.value()) {
            if (extra.id != id)
                continue;
            const OrderLine* dish = dishOf(extra);
            const qint64 units = m_counts.count(dish->id);
            if (units == 0)
                return 0;
            return extraShare(*dish, extra, units).value_or(std::min(m_counts.count(id), extra.quantity));
        }
    }
    return m_counts.count(id);
}

bool MoveUnitsModel::canLess(const OrderLine& line) const {
    if (dishOf(line))
        return extraAsked(line) && dishPartly(line) && chosen(line.id) > 0;
    return m_counts.canLess(line.id);
}

bool MoveUnitsModel::canMore(const OrderLine& line) const {
    if (dishOf(line))
        return extraAsked(line) && dishPartly(line) && chosen(line.id) < line.quantity;
    return m_counts.canMore(line.id, line.quantity);
}

// Steps from chosen(), not from the stored count, so a capped value moves by one from the number
// that would pass.
void MoveUnitsModel::less(const OrderLine& line) {
    if (canLess(line))
        m_counts.set(line.id, chosen(line.id) - 1);
}

void MoveUnitsModel::more(const OrderLine& line) {
    if (canMore(line))
        m_counts.set(line.id, chosen(line.id) + 1);
}

// Extras are not set here, as chosen() looks to their dish's count first.
void MoveUnitsModel::everything() {
    for (const OrderLine& line : std::as_const(m_lines))
        all(line);
}

qint64 MoveUnitsModel::amount() const {
    return movedCents(m_request.source.lines, result());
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
        if (chosen(line.id) == 0)
            continue;
        units.insert(line.id, chosen(line.id));
        for (const OrderLine& extra : m_extras.value(line.id)) {
            if (chosen(extra.id) > 0)
                units.insert(extra.id, chosen(extra.id));
        }
    }
    return units;
}

} // namespace norvan
