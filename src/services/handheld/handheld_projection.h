#pragma once

#include "data/catalogue/personal_service.h"
#include "data/catalogue/stock_recipes.h"
#include "data/store/tariff_rules.h"
#include "domain/json.h"
#include "domain/product.h"
#include "domain/tab_order.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>

namespace norvan {

// What a handheld sees of accounts and the catalogue, built from records without touching the
// store, and the trimming that lets a polling handheld skip the parts it already holds.
class HandheldProjection {
public:
    // A product's price under a tariff (and format); throws PosException where none can be given.
    using PriceOf = std::function<qint64(const Product& product, const QString& tariffId,
                                         const std::optional<QString>& format)>;

    static Json account(const TabOrder& order);
    static Json line(const OrderLine& line);
    // `tariffIds` in the order the prices object lists them.
    static Json product(const Product& product, const QStringList& tariffIds,
                        const AvailabilityMap& availability, const PriceOf& price);
    // The same as if nothing were in the availability map: `product` is it with `setAvailability`.
    static Json priced(const Product& product, const QStringList& tariffIds, const PriceOf& price);
    // Sets the product's and its formats' `soldOut` and its `availability` from its entry, if any.
    static void setAvailability(Json& projected, const Product& product, const AvailabilityMap& availability);
    // Product id to its availability entry, by product id so that equal maps give equal text.
    static Json availability(const AvailabilityMap& availability);
    static Json personal(const PersonalLists& lists);
    // Drops from `result` each key whose compact JSON digest `have` already holds, naming it in
    // `same`; `hashes` carries every key's digest. `have` that is not an object changes nothing.
    static Json onlyChanged(Json result, const Json& have, std::initializer_list<const char*> keys);
    // Lower-case hexadecimal SHA-256 of the compact text of a value.
    static QString digest(const Json& value);
};

// What the handheld reads keep between calls, each answer the compact text of a fresh projection:
// the products' projections while the catalogue revision, the tariff list and the tariff rules stay
// and each product's availability stays (never one with happy hours, which move with the clock),
// and an account's projection, revision digest included, while the account stays equal. Texts, not
// trees: a kept tree costs nearly as much to copy into an answer as to build.
class HandheldProjectionCache {
public:
    // The array of the products' projections; `catalogueRevision` is read before the products.
    std::string products(const QList<Product>& products, qint64 catalogueRevision,
                         const QStringList& tariffIds, const TariffRuleMap& rules,
                         const AvailabilityMap& availability, const HandheldProjection::PriceOf& price);
    const std::string& account(const TabOrder& order);
    // Puts the products in the order `sort` gives them, which is kept while the catalogue revision,
    // the sort mode and the units sold stay: `sort` runs only when one of them moved.
    void sortProducts(QList<Product>& products, qint64 catalogueRevision, const QString& mode,
                      const QHash<QString, qint64>& popularity,
                      const std::function<void(QList<Product>&)>& sort);
    // Forgets the accounts no longer open, so that a long day does not pile them up.
    void keepOnly(const QList<TabOrder>& orders);

private:
    struct KeptProduct {
        QString id;
        std::optional<ProductAvailability> availability; // of `text`
        Json priced;
        std::string text;
    };
    struct KeptAccount {
        TabOrder order;
        std::string text;
    };
    QList<KeptProduct> m_products; // in the last call's order
    qint64 m_catalogueRevision = -1;
    QStringList m_tariffIds;
    TariffRuleMap m_rules;
    QHash<QString, KeptAccount> m_accounts;
    // For each place of the sorted list, the place its product had in the list as read.
    QList<qsizetype> m_sortedFrom;
    qint64 m_sortRevision = -1;
    QString m_sortMode;
    QHash<QString, qint64> m_sortPopularity;
};

} // namespace norvan
