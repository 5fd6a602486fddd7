/*
 * Turns a catalogue row into a Product and answers questions about its optional settings, which
 * stay as JSON in `details` and are decoded again at each call. Loading therefore checks the
 * columns but not what `details` holds, so a badly typed setting surfaces only when its reader
 * runs.
 */
#include "domain/product.h"

#include "domain/json_fields.h"

#include <algorithm>
#include <stdexcept>

namespace norvan {

// Columns read with an `Or` reader may be null; a null in one of the others makes the load throw.
Product Product::fromRow(const Row& row) {
    Product product;
    product.id = rowText(row, "id");
    product.name = rowText(row, "name");
    product.family = rowText(row, "family");
    product.destination = rowText(row, "destination");
    product.vat = rowInteger(row, "vat");
    product.prices = rowJsonObject(row, "prices");
    product.details = rowJsonObjectOr(row, "details");
    product.soldOut = rowFlag(row, "soldOut");
    product.code = rowTextOr(row, "code");
    product.position = rowIntegerOr(row, "position", 0);
    return product;
}

// A stored course wins over the destination: a "barra" product with course 2 gives 2, and 0 only
// when it has none.
qint64 Product::course() const {
    if (const Json* course = jsonField(details, "course")) {
        if (!course->is_number_integer())
            throw std::invalid_argument("product course is not an integer");
        return course->get<qint64>();
    }
    // Drinks poured at the bar go with the first service; everything else is a first course.
    return destination == QLatin1String("barra") ? 0 : 1;
}

// A stored list replaces `destination` rather than adding to it.
QStringList Product::destinations() const {
    if (jsonField(details, "destinations"))
        return jsonTextList(details, "destinations");
    return {destination};
}

QList<Json> Product::formats() const {
    QList<Json> formats;
    const Json* list = jsonField(details, "formats");
    if (!list)
        return formats;
    // One bad entry refuses the whole list, so callers never get a partial set of formats.
    if (!list->is_array())
        throw std::invalid_argument("product formats are not a list");
    for (const Json& format : *list) {
        if (!format.is_object())
            throw std::invalid_argument("product format is not a map");
        formats.append(format);
    }
    return formats;
}

QStringList Product::groups() const {
    return jsonTextList(details, "groups");
}

QStringList Product::allergens() const {
    return jsonTextList(details, "allergens");
}

bool Product::askPrice() const {
    return isExactlyTrue(details, "askPrice");
}

// Ids must match exactly. A value that is not a list, or an entry that is not text, counts as no
// match instead of throwing.
bool Product::freeAt(const QString& tariffId) const {
    const Json* free = jsonField(details, "freePrices");
    if (!free || !free->is_array())
        return false;
    const std::string id = tariffId.toStdString();
    return std::any_of(free->begin(), free->end(), [&id](const Json& entry) {
        return entry.is_string() && entry.get<std::string>() == id;
    });
}

bool Product::favorite() const {
    return isExactlyTrue(details, "favorite");
}

// A stored 0 is returned like another price; `unpricedAt` tells whether it was meant.
qint64 Product::price(Tariff tariff) const {
    const Json* price = jsonField(prices, tariffName(tariff).toUtf8().constData());
    if (!price || !price->is_number_integer())
        throw std::invalid_argument("product has no price for the tariff");
    return price->get<qint64>();
}

} // namespace norvan
