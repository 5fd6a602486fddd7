/*
 * Reads an article's modifier groups out of catalogue JSON and keeps the options chosen for it.
 * The constructor copies what it needs, so nothing refers to the request later. tap() changes the
 * choice and enforces the maximum; accept() checks the minimums and hands back the choice. Both
 * report a problem through the same error text.
 */
#include "presentation/prompts/product_options_model.h"

#include "domain/money.h"
#include "domain/plural.h"

#include <algorithm>
#include <stdexcept>

namespace norvan {
namespace {

QString textOf(const Json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? toQString(found->get<std::string>()) : QString();
}

// A missing or fractional value reads as 0, so a group without a `max` takes no options at all.
qint64 integerOf(const Json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_number_integer() ? found->get<qint64>() : 0;
}

QStringList textsOf(const Json& object, const char* key) {
    QStringList texts;
    const auto found = object.find(key);
    if (found == object.end() || !found->is_array())
        return texts;
    for (const Json& item : *found)
        if (item.is_string())
            texts.append(toQString(item.get<std::string>()));
    return texts;
}

QString allergensText(const QStringList& allergens) {
    return allergens.isEmpty() ? QString()
                               : QStringLiteral("Alérgenos: ") + allergens.join(QStringLiteral(", "));
}

} // namespace

ProductOptionsModel::ProductOptionsModel(const ProductOptionsRequest& request)
    : m_title(request.product.name) {
    QStringList listed;
    // A malformed detail leaves the article without groups here; the store refuses it when adding.
    try {
        listed = request.product.groups();
    } catch (const std::invalid_argument&) {
    }
    // Read apart from the groups, so that bad groups do not cost the article its allergens.
    try {
        m_allergens = request.product.allergens();
    } catch (const std::invalid_argument&) {
    }
    // Kept in a named string because the loop uses its c_str().
    const std::string tariff = request.tariffId.toStdString();
    for (const Json& group : request.modifierGroups) {
        if (!group.is_object())
            continue;
        ModifierGroup shown{
            textOf(group, "id"), textOf(group, "name"), integerOf(group, "min"), integerOf(group, "max"), {}};
        if (!listed.contains(shown.id))
            continue;
        const auto options = group.find("options");
        if (options != group.end() && options->is_array()) {
            for (const Json& option : *options) {
                if (!option.is_object())
                    continue;
                qint64 cents = 0;
                const auto prices = option.find("prices");
                if (prices != option.end() && prices->is_object())
                    cents = integerOf(*prices, tariff.c_str());
                shown.options.append(ModifierOption{textOf(option, "id"), textOf(option, "name"), cents,
                                                    textsOf(option, "allergens")});
            }
        }
        m_groups.append(std::move(shown));
    }
}

QString ProductOptionsModel::allergenLine() const {
    return allergensText(m_allergens);
}

QString ProductOptionsModel::heading(const ModifierGroup& group) {
    return group.name + QStringLiteral(" · %1–%2 opciones").arg(group.min).arg(group.max);
}

QString ProductOptionsModel::optionAllergens(const ModifierOption& option) {
    return allergensText(option.allergens);
}

QString ProductOptionsModel::optionText(const ModifierOption& option) {
    QString text = option.name + QStringLiteral(" · +") + money(option.cents);
    if (!option.allergens.isEmpty())
        text += QLatin1Char('\n') + optionAllergens(option);
    return text;
}

bool ProductOptionsModel::chosen(const QString& groupId, const QString& optionId) const {
    return m_selection.value(groupId).contains(optionId);
}

// A tap on a chosen option takes it out, even at the maximum; a full group refuses another one
// instead of replacing. With a maximum of 2 and two chosen, tapping a third only sets the error,
// and removing one makes room again. An unknown group changes nothing.
void ProductOptionsModel::tap(const QString& groupId, const QString& optionId) {
    const auto group = std::find_if(m_groups.cbegin(), m_groups.cend(),
                                    [&](const ModifierGroup& g) { return g.id == groupId; });
    if (group == m_groups.cend())
        return;
    // operator[] creates the entry, and it stays as an empty list once its last option is removed,
    // so the accepted choice may hold empty groups.
    QStringList& set = m_selection[groupId];
    if (set.removeOne(optionId))
        return;
    if (set.size() < group->max)
        set.append(optionId);
    else
        m_error = QStringLiteral("Máximo ") + countLabel(group->max, u"opción", u"opciones") + u'.';
}

std::optional<OptionsByGroup> ProductOptionsModel::accept() {
    for (const ModifierGroup& group : std::as_const(m_groups)) {
        // value() gives an empty list for a group never tapped: it falls short of a minimum of 1
        // and passes one of 0.
        if (m_selection.value(group.id).size() < group.min) {
            m_error = QStringLiteral("Faltan opciones en ") + group.name + QLatin1Char('.');
            return std::nullopt;
        }
    }
    return m_selection;
}

} // namespace norvan
