/*
 * Builds an order line from a database row and answers questions about it from two places: the
 * plain columns, and the JSON details, which are looked up again at each call. Amounts are worked
 * out as for an ordinary line and negated last when the details mark the line negative. An integer
 * or text detail that is absent or of another type becomes 0, an empty text or no value instead of
 * an error.
 */
#include "domain/order_line.h"

#include "domain/json_fields.h"

#include <stdexcept>

namespace norvan {

namespace {

// A missing key and a value of another type both give 0, so callers cannot tell them from a stored
// 0.
qint64 integerDetail(const Json& details, const char* key) {
    const Json* value = jsonField(details, key);
    return value && value->is_number_integer() ? value->get<qint64>() : 0;
}

std::optional<QString> textDetail(const Json& details, const char* key) {
    const Json* value = jsonField(details, key);
    if (!value || !value->is_string())
        return std::nullopt;
    return toQString(value->get<std::string>());
}

} // namespace

OrderLine OrderLine::fromRow(const Row& row) {
    OrderLine line;
    line.id = rowText(row, "id");
    line.name = rowText(row, "name");
    line.destination = rowText(row, "destination");
    line.note = rowText(row, "note");
    line.quantity = rowInteger(row, "quantity");
    line.sent = rowInteger(row, "sent");
    line.unitCents = rowInteger(row, "unitCents");
    line.vat = rowInteger(row, "vat");
    line.voided = rowFlag(row, "voided");
    line.details = rowJsonObjectOr(row, "details");
    // These fallbacks equal the member defaults of the struct; change both together.
    line.course = rowIntegerOr(row, "course", 1);
    line.seat = rowIntegerOr(row, "seat", 0);
    line.discount = rowIntegerOr(row, "discount", 0);
    line.extraRound = rowFlag(row, "extraRound");
    return line;
}

bool OrderLine::negative() const {
    return isExactlyTrue(details, "negative");
}

qint64 OrderLine::total() const {
    if (voided)
        return 0;
    // The discount comes off before the sign: 2 units at 500 with 100 off give 900, or -900 on a
    // negative line.
    const qint64 amount = quantity * unitCents - discount;
    return negative() ? -amount : amount;
}

qint64 OrderLine::removedTotal(qint64 units) const {
    if (quantity <= 0)
        throw std::invalid_argument("line without units");
    // Multiplied before dividing: 1 of 3 units at 500 with 100 off takes 100 / 3 = 33 of the
    // discount, so 467 leave.
    const qint64 amount = unitCents * units - (units * discount) / quantity;
    return negative() ? -amount : amount;
}

qint64 OrderLine::removableUnits(RemovalScope scope) const {
    switch (scope) {
    case RemovalScope::all:
        return quantity;
    case RemovalScope::sent:
        return sent;
    case RemovalScope::unsent:
        return quantity - sent;
    }
    // A new scope needs its own case above: reaching this point is undefined behaviour.
    Q_UNREACHABLE();
}

QStringList OrderLine::allergens() const {
    return jsonTextList(details, "allergens");
}

QString OrderLine::optionsText() const {
    const Json* options = jsonField(details, "options");
    if (!options || !options->is_array())
        return {};
    QStringList names;
    // An entry may be an object carrying a name or the bare value itself, and both kinds can mix
    // in one array.
    for (const Json& option : *options) {
        // A nameless option would leave a dangling ", " on the ticket.
        const Json* name = option.is_object() ? jsonField(option, "name") : &option;
        const QString text = name ? jsonTextForm(*name) : QString();
        if (!text.isEmpty())
            names.append(text);
    }
    return names.join(QStringLiteral(", "));
}

QStringList OrderLine::destinations() const {
    // Presence of the key decides, whatever it holds; the column counts only without it.
    if (jsonField(details, "destinations"))
        return jsonTextList(details, "destinations");
    return {destination};
}

bool OrderLine::servedLocally() const {
    return isExactlyTrue(details, "servedLocally");
}

// True for a key of whatever type, while modifierOf() needs a string, so a modifier can come
// without a parent id.
bool OrderLine::isModifier() const {
    return jsonField(details, "modifierOf") != nullptr;
}

std::optional<QString> OrderLine::modifierOf() const {
    const Json* parent = jsonField(details, "modifierOf");
    if (!parent || !parent->is_string())
        return std::nullopt;
    return toQString(parent->get<std::string>());
}

qint64 OrderLine::discountDetail() const {
    return integerDetail(details, "discount");
}

qint64 OrderLine::invitation() const {
    return integerDetail(details, "invitation");
}

qint64 OrderLine::round() const {
    return integerDetail(details, "round");
}

std::optional<QString> OrderLine::productId() const {
    return textDetail(details, "productId");
}

QString OrderLine::family() const {
    return textDetail(details, "family").value_or(QString());
}

std::optional<QString> OrderLine::localOrderedAt() const {
    return textDetail(details, "localOrderedAt");
}

std::optional<QString> OrderLine::localOrderedBy() const {
    return textDetail(details, "localOrderedBy");
}

// Only the presence of the key counts; its value is not read.
bool OrderLine::roundStamped() const {
    return jsonField(details, "roundAt") != nullptr;
}

} // namespace norvan
