#pragma once

#include "data/catalogue/personal_service.h"
#include "data/catalogue/stock_recipes.h"
#include "domain/json.h"
#include "domain/product.h"
#include "domain/tab_order.h"

#include <QList>
#include <QString>
#include <functional>
#include <initializer_list>
#include <optional>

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
    // Product id to its availability entry, by product id so that equal maps give equal text.
    static Json availability(const AvailabilityMap& availability);
    static Json personal(const PersonalLists& lists);
    // Drops from `result` each key whose compact JSON digest `have` already holds, naming it in
    // `same`; `hashes` carries every key's digest. `have` that is not an object changes nothing.
    static Json onlyChanged(Json result, const Json& have, std::initializer_list<const char*> keys);
    // Lower-case hexadecimal SHA-256 of the compact text of a value.
    static QString digest(const Json& value);
};

} // namespace norvan
