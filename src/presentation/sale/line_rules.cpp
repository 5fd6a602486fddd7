/*
 * Collects the rules for order lines that the sale's dialogs need: extras attached to a line,
 * amounts read from the typed number, seats, and the wording of choices. An extra is a line of the
 * same order whose details name its parent in "modifierOf", and extrasOf() is the one place that
 * follows this link. The functions only read the order they are given and return new values.
 */
#include "presentation/sale/line_rules.h"

#include "domain/json.h"
#include "domain/json_fields.h"
#include "domain/line_division.h"
#include "domain/money.h"
#include "domain/plural.h"

#include <algorithm>

namespace norvan {
namespace {

// Gives an empty string when the field is absent or is not a string.
QString parentOf(const OrderLine& line) {
    const Json* value = jsonField(line.details, "modifierOf");
    return value && value->is_string() ? QString::fromStdString(value->get<std::string>()) : QString();
}

} // namespace

QString lineCaption(const OrderLine& line) {
    return QString::number(line.quantity) + QStringLiteral(" × ") + line.name;
}

// "12" gives 12; an empty buffer, "1,5" or a number too large for 64 bits gives none.
std::optional<qint64> wholeNumber(const QString& buffer) {
    if (buffer.isEmpty() || buffer.contains(QLatin1Char(',')))
        return std::nullopt;
    bool ok = false;
    const qint64 number = buffer.toLongLong(&ok);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

// Expects a non-empty id, because a line without a parent yields an empty string and would match
// an empty one.
QList<OrderLine> extrasOf(const TabOrder& order, const QString& lineId) {
    QList<OrderLine> extras;
    for (const OrderLine& line : order.lines) {
        if (!line.voided && parentOf(line) == lineId)
            extras.append(line);
    }
    return extras;
}

QMap<QString, qint64> quantitySnapshot(const TabOrder& order, const OrderLine& line) {
    QMap<QString, qint64> snapshot{{line.id, line.quantity}};
    for (const OrderLine& extra : extrasOf(order, line.id))
        snapshot.insert(extra.id, extra.quantity);
    return snapshot;
}

// Taking the whole line raises no question, since its extras go with it. For a part, the extras
// returned are those for which extraShare() finds no share.
QList<OrderLine> extrasToAsk(const TabOrder& order, const OrderLine& line, qint64 units) {
    QList<OrderLine> asked;
    if (units >= line.quantity || line.quantity <= 0)
        return asked;
    for (const OrderLine& extra : extrasOf(order, line.id)) {
        if (!extraShare(line, extra, units))
            asked.append(extra);
    }
    return asked;
}

// A comma marks a price, otherwise the number is a quantity held within 1 to 999: "2,50" sets the
// price, "4" gives 4, "5000" gives 999, and "0" or nothing gives 1.
FreeItemAmounts freeItemAmounts(const QString& buffer) {
    FreeItemAmounts amounts;
    if (buffer.contains(QLatin1Char(',')))
        amounts.price = parseCents(buffer);
    else
        amounts.quantity = std::clamp<qint64>(wholeNumber(buffer).value_or(1), 1, 999);
    return amounts;
}

QStringList freeItemDestinations(const QList<Family>& families) {
    QStringList destinations{QStringLiteral("barra"), QStringLiteral("cocina")};
    for (const Family& family : families) {
        if (!family.destination.isEmpty() && !destinations.contains(family.destination))
            destinations.append(family.destination);
    }
    return destinations;
}

// Seats come in the order their first line appears, so lines at seats 2, 0, 1 and 2 give 2, 1.
QList<qint64> accountSeats(const TabOrder& order) {
    QList<qint64> seats;
    for (const OrderLine& line : order.lines) {
        if (!line.voided && line.seat >= 1 && !seats.contains(line.seat))
            seats.append(line.seat);
    }
    return seats;
}

// With 5 units of which 3 were sent, the choice is 3 sent and 2 unsent.
VoidChoice voidChoice(const OrderLine& line) {
    return VoidChoice{line.sent, line.quantity - line.sent};
}

// The unsent label comes first. The bar wording needs a locally served line outside the classic
// layout.
QStringList voidScopeLabels(const OrderLine& line, bool classic) {
    const VoidChoice choice = voidChoice(line);
    return {QStringLiteral("Sin enviar: ") + QString::number(choice.unsent) +
                QStringLiteral(" · sin aviso a cocina"),
            line.servedLocally() && !classic
                ? QStringLiteral("Atendidas en barra: ") + QString::number(choice.sent) +
                      QStringLiteral(" · sin aviso a cocina")
                : QStringLiteral("Enviadas: ") + QString::number(choice.sent) +
                      QStringLiteral(" · con anulación a cocina")};
}

// Index n - 1 holds the label for n units; a count below 1 gives an empty list.
QStringList unitLabels(qint64 count) {
    QStringList labels;
    for (qint64 n = 1; n <= count; ++n)
        labels.append(countLabel(n, u"unidad", u"unidades"));
    return labels;
}

} // namespace norvan
