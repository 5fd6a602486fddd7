#pragma once

#include "presentation/prompts/sale_dialog_inputs.h"

namespace norvan {

struct ModifierOption {
    QString id;
    QString name;
    qint64 cents = 0; // supplement in the account's tariff; 0 when it has none
    QStringList allergens;
};

struct ModifierGroup {
    QString id;
    QString name;
    qint64 min = 0;
    qint64 max = 0;
    QList<ModifierOption> options;
};

// The options of an article before it is added, without widgets. The maximum of a group holds
// while tapping, the minimum when accepting; the store checks both again when it adds the article.
class ProductOptionsModel {
public:
    explicit ProductOptionsModel(const ProductOptionsRequest& request);

    const QString& title() const { return m_title; }
    QString allergenLine() const; // empty: the article has none
    // The catalogue's groups that the article lists, in the catalogue's order.
    const QList<ModifierGroup>& groups() const { return m_groups; }
    static QString heading(const ModifierGroup& group);
    static QString optionText(const ModifierOption& option);      // with its second line of allergens
    static QString optionAllergens(const ModifierOption& option); // empty: none

    bool chosen(const QString& groupId, const QString& optionId) const;
    const QString& error() const { return m_error; }

    void tap(const QString& groupId, const QString& optionId);
    // The choice when every group has its minimum; else the error names the first short group.
    std::optional<OptionsByGroup> accept();

private:
    QString m_title;
    QStringList m_allergens;
    QList<ModifierGroup> m_groups;
    OptionsByGroup m_selection; // every group ever tapped
    QString m_error;
};

} // namespace norvan
