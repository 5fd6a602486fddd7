/*
 * Holds the editing state of one priced option and turns it back into JSON. The constructor reads
 * the stored option, the tariffs and their rules, and keeps a copy of the opening state for
 * changed(). Prices are kept as typed text and parsed only when a check, a rule or the result
 * needs cents. row() sorts each tariff into plain, ruled or own, and labels, errors and saving all
 * go by it. A blank price may mean the normal price, no price or an error, as atNormalPrice() and
 * staysAbsent() decide.
 */
#include "presentation/catalogue/price_option_model.h"

#include "domain/ids.h"
#include "domain/json_fields.h"
#include "domain/money.h"
#include "domain/tariff_order.h"

#include <algorithm>

namespace norvan {
namespace {

// A list of texts as stored; entries of another kind are skipped rather than refused, since the
// dialog only hands back what it was given.
QStringList texts(const Json& object, const char* key) {
    QStringList list;
    const Json* field = jsonField(object, key);
    if (!field || !field->is_array())
        return list;
    for (const Json& entry : *field)
        if (entry.is_string())
            list.append(toQString(entry.get<std::string>()));
    return list;
}

// Only an integer counts as stored: 0 is a real price, while a missing key, a string or a fraction
// gives none.
std::optional<qint64> storedCents(const Json& prices, const QString& id) {
    if (!prices.is_object())
        return std::nullopt;
    const auto found = prices.find(id.toStdString());
    if (found == prices.end() || !found->is_number_integer())
        return std::nullopt;
    return found->get<qint64>();
}

} // namespace

PriceOptionModel::PriceOptionModel(PriceOptionRequest request)
    : m_request(std::move(request)), m_option(m_request.option.value_or(Json::object())) {
    if (!m_option.is_object())
        m_option = Json::object();
    const Json* name = jsonField(m_option, "name");
    m_name = name && name->is_string() ? toQString(name->get<std::string>()) : QString();
    m_allergies = texts(m_option, "allergens");
    m_own = texts(m_option, "ownPrices");
    // m_normal is set only by an object; elsewhere its presence alone switches on the normal price
    // behaviour.
    if (const Json* normal = jsonField(m_option, "normalPrices"); normal && normal->is_object())
        m_normal = *normal;
    // Taken out because result() starts from m_option and would otherwise write the normal prices
    // into the saved option.
    m_option.erase("normalPrices");
    const Json prices = m_option.value("prices", Json::object());
    m_storedPrices = prices.is_object() ? prices : Json::object();
    m_stored = !m_storedPrices.empty();
    for (const Json& tariff : m_request.tariffs) {
        const QString id = jsonTextForm(tariff.value("id", Json()));
        // Of tariffs with the same id, the first gives the name, price and rule.
        if (id.isEmpty() || m_ids.contains(id))
            continue;
        m_ids.append(id);
        m_names.insert(id, jsonTextForm(tariff.value("name", Json())));
        const std::optional<qint64> stored = storedCents(prices, id);
        // With only A stored, at 250 cents, B opens blank and not at zero. With nothing stored and
        // no normal prices, both open at zero.
        const bool blank = !stored && (m_normal || m_stored);
        m_prices.insert(id, blank ? QString() : editableMoney(stored.value_or(0)));
        if (!m_request.useRules)
            continue;
        const std::optional<TariffRule> rule = TariffRule::fromJson(tariff.value("rule", Json()));
        // For a format, a rule that does not cover formats is left out, and the tariff then
        // behaves as one without a rule.
        if (rule && (!m_request.forFormat || rule->formats))
            m_rules.insert(id, *rule);
    }
    // What is stored stays as it is; a tariff with nothing stored would otherwise save 0,00. One
    // with a normal price keeps that instead.
    QStringList untouched;
    // Needs a second pass: row() relies on the rules gathered by the loop above.
    for (const QString& id : std::as_const(m_ids))
        if (row(id) == Row::plain && !storedCents(prices, id) && !m_normal)
            untouched.append(id);
    m_followers = PriceFollowers(untouched);
    // Taken after the defaults are filled in, so a zero or blank set here does not count as a
    // change.
    m_openedName = m_name;
    m_openedPrices = m_prices;
    m_openedAllergies = m_allergies;
    m_openedOwn = m_own;
}

QStringList PriceOptionModel::shownTariffIds() const {
    QStringList shown;
    // Display order can differ from m_ids, which keeps the order of the request.
    for (const Json& tariff : tariffsAsShown(m_request.tariffs)) {
        const QString id = jsonTextForm(tariff.value("id", Json()));
        if (m_ids.contains(id) && !shown.contains(id))
            shown.append(id);
    }
    return shown;
}

QString PriceOptionModel::tariffName(const QString& id) const {
    return m_names.contains(id) ? m_names.value(id) : id;
}

void PriceOptionModel::setPriceText(const QString& id, const QString& text) {
    if (!m_prices.contains(id))
        return;
    m_prices.insert(id, text);
    if (!m_typed.contains(id))
        m_typed.append(id);
    // Followers take the raw text, even when it is blank or not yet a valid amount. Only the
    // leader gets a list back here.
    for (const QString& follower : m_followers.typed(id))
        m_prices.insert(follower, text);
}

bool PriceOptionModel::atNormalPrice(const QString& id) const {
    return m_normal && row(id) == Row::plain && m_prices.value(id).trimmed().isEmpty();
}

// The option has stored prices but none for this tariff, and nothing was typed. Clearing a price
// that was stored does not count, so it cannot vanish by this path.
bool PriceOptionModel::staysAbsent(const QString& id) const {
    return m_stored && !m_normal && !storedCents(m_storedPrices, id) &&
           m_prices.value(id).trimmed().isEmpty();
}

QString PriceOptionModel::normalText(const QString& id) const {
    if (!m_normal)
        return QString();
    const std::optional<qint64> normal = storedCents(*m_normal, id);
    return normal ? money(*normal) : QStringLiteral("—");
}

void PriceOptionModel::setAllergen(const QString& allergen, bool on) {
    if (on && !m_allergies.contains(allergen))
        m_allergies.append(allergen);
    else if (!on)
        m_allergies.removeAll(allergen);
}

void PriceOptionModel::setOwn(const QString& id, bool on) {
    if (!on) {
        m_own.removeAll(id);
        return;
    }
    if (!m_own.contains(id))
        m_own.append(id);
    // The field starts from the figure the rule gives now, replacing any earlier text. Without a
    // derived price the old text stays.
    if (const std::optional<qint64> derived = ruled(id))
        m_prices.insert(id, editableMoney(*derived));
}

// An id listed in ownPrices but without a rule is still plain.
PriceOptionModel::Row PriceOptionModel::row(const QString& id) const {
    if (!hasRule(id))
        return Row::plain;
    return own(id) ? Row::own : Row::ruled;
}

QString PriceOptionModel::label(const QString& id) const {
    switch (row(id)) {
    case Row::plain:
        if (atNormalPrice(id))
            return tariffName(id) + QStringLiteral(" · precio normal");
        // Asked before staysAbsent(), so a blank field that copies a blank leader still names that
        // leader.
        if (const std::optional<QString> leader = follows(id))
            return PriceFollowers::label(tariffName(id), tariffName(*leader));
        if (staysAbsent(id))
            return tariffName(id) + QStringLiteral(" · sin precio");
        // Beside another tariff, a stored figure is this one's own until typed again.
        if (m_ids.size() > 1 && storedCents(m_storedPrices, id) && !m_typed.contains(id))
            return tariffName(id) + QStringLiteral(" · propio · € con IVA");
        return tariffName(id) + QStringLiteral(" · € con IVA");
    case Row::own:
        return tariffName(id) + QStringLiteral(" · precio propio · € con IVA");
    case Row::ruled:
        return tariffName(id) + QStringLiteral(" · por regla");
    }
    return QString();
}

QString PriceOptionModel::ruleLine(const QString& id) const {
    if (!hasRule(id))
        return QString();
    const TariffRule& rule = m_rules[id];
    const QString described = rule.describe(tariffName(rule.base));
    return row(id) == Row::own ? QStringLiteral("Regla de la tarifa: ") + described : described;
}

std::optional<qint64> PriceOptionModel::ruled(const QString& id) const {
    if (!hasRule(id))
        return std::nullopt;
    const TariffRule& rule = m_rules[id];
    // A base offered in the dialog counts as currently typed, so derived prices move with each
    // keystroke; any other base uses its stored cents. A base stored at 200 hands 200 to the rule.
    const std::optional<qint64> base = m_prices.contains(rule.base)
                                           ? parseCents(m_prices.value(rule.base))
                                           : storedCents(m_option.value("prices", Json::object()), rule.base);
    if (!base)
        return std::nullopt;
    return rule.apply(*base);
}

QString PriceOptionModel::ruledText(const QString& id) const {
    const std::optional<qint64> derived = ruled(id);
    return derived ? money(*derived) : QStringLiteral("—");
}

bool PriceOptionModel::changed() const {
    // Unticking and ticking an allergen again moves it to the end of the list; sorting keeps that
    // from counting as a change.
    const auto sorted = [](QStringList list) {
        list.sort();
        return list;
    };
    return m_name != m_openedName || m_prices != m_openedPrices ||
           sorted(m_allergies) != sorted(m_openedAllergies) || sorted(m_own) != sorted(m_openedOwn);
}

std::optional<QString> PriceOptionModel::keptName() const {
    const Json* id = jsonField(m_option, "id");
    // Gives a name only for an option that already has an id, and then the one it was opened with,
    // not the edited text.
    if (!m_request.askName || !id || !id->is_string() || id->get<std::string>().empty())
        return std::nullopt;
    return m_openedName;
}

std::optional<QString> PriceOptionModel::nameError() const {
    if (m_request.askName && m_name.trimmed().isEmpty())
        return QStringLiteral("Completa el nombre.");
    return std::nullopt;
}

std::optional<QString> PriceOptionModel::priceError(const QString& id) const {
    // The test is whether the text parses, not its value, so an amount of zero passes.
    if (row(id) == Row::ruled || atNormalPrice(id) || staysAbsent(id) || parseCents(m_prices.value(id)))
        return std::nullopt;
    return QStringLiteral("Importe no válido.");
}

bool PriceOptionModel::valid() const {
    if (nameError())
        return false;
    for (const QString& id : m_ids)
        if (priceError(id))
            return false;
    return true;
}

std::optional<Json> PriceOptionModel::result() const {
    if (!valid())
        return std::nullopt;
    // Starts from the stored option, so fields this dialog does not know are kept.
    Json result = m_option;
    const Json* id = jsonField(m_option, "id");
    if (!id || (id->is_string() && id->get<std::string>().empty()))
        result["id"] = newId();
    result["name"] = m_name.trimmed();
    // Prices of tariffs outside the request stay as stored; the loop touches only those in m_ids.
    Json prices = m_option.value("prices", Json::object());
    if (!prices.is_object())
        prices = Json::object();
    for (const QString& tariff : m_ids) {
        if (atNormalPrice(tariff)) {
            // A missing entry stands for the normal price, so an earlier figure has to be removed.
            prices.erase(tariff.toStdString());
            continue;
        }
        std::optional<qint64> cents;
        if (row(tariff) == Row::ruled)
            cents = ruled(tariff);
        // Checked after the rule: a ruled tariff with no stored price is saved once its base gives
        // one.
        if (!cents && staysAbsent(tariff))
            continue;
        // Also reached by a ruled tariff whose base gives no price; it falls back on the text
        // still held for it.
        if (!cents)
            cents = parseCents(m_prices.value(tariff));
        prices[tariff.toStdString()] = cents.value_or(0);
    }
    result["prices"] = prices;
    Json allergens = Json::array();
    for (const QString& allergen : m_allergies)
        allergens.push_back(allergen);
    result["allergens"] = allergens;
    if (m_request.useRules || !m_own.isEmpty()) {
        Json own = Json::array();
        for (const QString& tariff : m_own)
            if (hasRule(tariff) || !m_ids.contains(tariff))
                own.push_back(tariff);
        result["ownPrices"] = own;
    }
    return result;
}

} // namespace norvan
