#pragma once

#include "domain/tariff_rule.h"
#include "presentation/catalogue/price_followers.h"
#include "presentation/prompts/price_option_request.h"

#include <QMap>
#include <QStringList>

namespace norvan {

// The price option dialog without widgets: the name, one price text per listed tariff, the own
// marks, the allergens, and the map it answers. A plain field with no price behind it follows the
// first price typed, as the article form's do.
//
// A stored option (one that came with prices) keeps a tariff it has no price for absent while its
// field is left empty: a tariff added since is not priced 0 behind the owner's back. Its stored
// prices read "propio" until typed, so raising one shows the others keep theirs.
//
// An option that carries `normalPrices` (tariff id to cents: what each tariff costs without it,
// as a happy-hour band's does) prices only what is typed: a field left empty, or emptied, keeps
// the tariff at its normal price and leaves it out of the answered prices.
class PriceOptionModel {
public:
    enum class Row { plain, own, ruled };

    explicit PriceOptionModel(PriceOptionRequest request);

    const PriceOptionRequest& request() const { return m_request; }
    // In the request's order, which the answered map keeps.
    QStringList tariffIds() const { return m_ids; }
    // As the rows show them: barra, salon, terraza, then the others.
    QStringList shownTariffIds() const;
    QString tariffName(const QString& id) const;

    const QString& name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    QString priceText(const QString& id) const { return m_prices.value(id); }
    // A typed price; the fields that follow it take the same text.
    void setPriceText(const QString& id, const QString& text);
    // The tariff whose price this field copies now; none when it has its own.
    std::optional<QString> follows(const QString& id) const { return m_followers.follows(id); }
    // Whether the tariff keeps its normal price: an empty field of an option with normal prices.
    bool atNormalPrice(const QString& id) const;
    // A stored option's tariff that had no price and still has no text: it stays out of the map.
    bool staysAbsent(const QString& id) const;
    // What an empty field stands for, as money text ("5,50 €"), or "—" without a normal price;
    // empty when the option has no normal prices.
    QString normalText(const QString& id) const;
    const QStringList& allergies() const { return m_allergies; }
    void setAllergen(const QString& allergen, bool on);
    bool own(const QString& id) const { return m_own.contains(id); }
    // Switched on, the field starts from the derived price when there is one.
    void setOwn(const QString& id, bool on);

    bool hasRule(const QString& id) const { return m_rules.contains(id); }
    Row row(const QString& id) const;
    QString label(const QString& id) const;
    // The line under a ruled row's field; empty for a plain one.
    QString ruleLine(const QString& id) const;
    // The price the tariff's rule gives from the base's current text, or the stored base price
    // when the base is not listed; none without a base price.
    std::optional<qint64> ruled(const QString& id) const;
    // Money text of the derived price, or "—".
    QString ruledText(const QString& id) const;

    // Anything typed or ticked since the sheet opened.
    bool changed() const;
    // The name a stored option had when opened, when the sheet shows it; none for a new one.
    std::optional<QString> keptName() const;

    std::optional<QString> nameError() const;
    // Only fields shown as fields are checked.
    std::optional<QString> priceError(const QString& id) const;
    bool valid() const;
    // The edited map, or none while a field is refused. A new option gets a fresh id each time.
    std::optional<Json> result() const;

private:
    PriceOptionRequest m_request;
    Json m_option;
    QStringList m_ids;
    QMap<QString, QString> m_names;
    QMap<QString, QString> m_prices;
    QMap<QString, TariffRule> m_rules;
    std::optional<Json> m_normal;
    QString m_name;
    QStringList m_allergies;
    QStringList m_own;
    PriceFollowers m_followers;
    Json m_storedPrices;
    bool m_stored = false;
    QStringList m_typed;
    QString m_openedName;
    QMap<QString, QString> m_openedPrices;
    QStringList m_openedAllergies;
    QStringList m_openedOwn;
};

} // namespace norvan
