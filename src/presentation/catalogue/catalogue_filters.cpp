/*
 * Picks which articles the catalogue list shows and writes the texts of their rows.
 * `filterCatalogue` tests each article against the family, the search and the view, sorts those
 * left and returns their positions in the list it was given. The row functions then turn one
 * article, with the tariffs, into its title, family, price and notice lines. Titles, prices and
 * notices ask first whether the article has readable formats, since these replace its own prices.
 * The folded search texts are the one thing kept between calls, so typing in the search box does
 * not fold the names again.
 */
#include "presentation/catalogue/catalogue_filters.h"

#include "domain/json_fields.h"
#include "domain/money.h"
#include "domain/search_key.h"

#include <algorithm>
#include <stdexcept>

namespace norvan {
namespace {

// A format list that cannot be read counts as none, so one odd article never empties the list.
QList<Json> readableFormats(const Product& product) {
    // `formats()` may throw invalid_argument; callers here take an empty result to mean an article
    // sold at its own prices.
    try {
        return product.formats();
    } catch (const std::invalid_argument&) {
        return {};
    }
}

// A view name that matches none of these, the empty one included, lets the article through.
bool passesCatalogueView(const Product& product, const QString& view) {
    if (view == QLatin1String("favorite"))
        return product.favorite();
    if (view == QLatin1String("soldOut"))
        return product.soldOut;
    if (view == QLatin1String("formats"))
        return !readableFormats(product).isEmpty();
    if (view == QLatin1String("askPrice"))
        return product.askPrice();
    return true;
}

// The folded texts the list searches and sorts by, one pair per article, kept while the articles
// stay the same list. A reload hands over another list; a list changed in place stops sharing
// its buffer with the copy kept here, so an equal buffer always means equal articles.
struct CatalogueSearchKeys {
    QList<Product> products;
    QStringList searched; // name and code
    QStringList names;

    // The check costs one pointer and one size comparison, whatever the length of the list.
    // Keeping `products` also keeps its buffer alive, so a different list can never turn up at the
    // same address and be taken for this one.
    const CatalogueSearchKeys& of(const QList<Product>& current) {
        if (current.constData() == products.constData() && current.size() == products.size())
            return *this;
        products = current;
        searched.clear();
        names.clear();
        searched.reserve(products.size());
        names.reserve(products.size());
        for (const Product& product : std::as_const(products)) {
            names.append(searchKey(product.name));
            // Name and code share one string, so a single `contains` finds either. Both lists are
            // filled in step: position i in them is article i of the list.
            searched.append(searchKey(product.name + QLatin1Char(' ') + product.code));
        }
        return *this;
    }
};

// One per thread: the list lives on the screen's thread.
const CatalogueSearchKeys& catalogueSearchKeys(const QList<Product>& products) {
    thread_local CatalogueSearchKeys keys;
    return keys.of(products);
}

} // namespace

// Copies the shown articles out in their shown order, for callers that need a plain list rather
// than positions.
QList<Product> CatalogueRows::products() const {
    QList<Product> copies;
    copies.reserve(shown.size());
    for (const qsizetype position : shown)
        copies.append(all.at(position));
    return copies;
}

// The three tests only drop articles; the order is settled afterwards. "manual" needs a
// `saleOrder`, and without one it falls to the last branch, as does an unknown order: ascending by
// code. The sorts are stable, so articles with equal keys keep the order of `products`.
CatalogueRows filterCatalogue(const QList<Product>& products, const CatalogueFilters& filters,
                              const SaleOrder& saleOrder) {
    const QString wanted = searchKey(filters.search);
    const bool byName = filters.order == QLatin1String("az") || filters.order == QLatin1String("za");
    const CatalogueSearchKeys& keys = catalogueSearchKeys(products);
    struct Kept {
        // A view, not a copy: it points into the cached names or the article's own code, so a
        // `Kept` must not outlive this call.
        QStringView key;
        const Product* product;
        qsizetype position;
    };
    std::vector<Kept> kept;
    kept.reserve(size_t(products.size()));
    for (qsizetype i = 0; i < products.size(); ++i) {
        const Product& product = products.at(i);
        if (!filters.family.isEmpty() && product.family != filters.family)
            continue;
        // `wanted` went through `searchKey` just as the cached texts did; comparing the raw search
        // text here would miss matches.
        if (!wanted.isEmpty() && !keys.searched.at(i).contains(wanted))
            continue;
        if (!passesCatalogueView(product, filters.view))
            continue;
        kept.push_back({byName ? QStringView(keys.names.at(i)) : QStringView(product.code), &product, i});
    }
    if (filters.order == QLatin1String("manual") && saleOrder)
        std::stable_sort(kept.begin(), kept.end(), [&saleOrder](const Kept& a, const Kept& b) {
            return saleOrder(*a.product, *b.product) < 0;
        });
    else if (filters.order == QLatin1String("za"))
        std::stable_sort(kept.begin(), kept.end(),
                         [](const Kept& a, const Kept& b) { return a.key > b.key; });
    else
        std::stable_sort(kept.begin(), kept.end(),
                         [](const Kept& a, const Kept& b) { return a.key < b.key; });
    // Copying the QList only shares its buffer. The positions stay right even if the caller's list
    // is replaced later, because `all` keeps hold of the articles they count into.
    CatalogueRows visible{products, {}};
    visible.shown.reserve(qsizetype(kept.size()));
    for (const Kept& entry : kept)
        visible.shown.append(entry.position);
    return visible;
}

QString catalogueRowTitle(const Product& product) {
    const QList<Json> formats = readableFormats(product);
    if (formats.isEmpty())
        return product.name;
    QStringList names;
    // `value()` throws on JSON that is not an object, so such a format adds an empty name instead.
    for (const Json& format : formats)
        names.append(format.is_object() ? jsonTextForm(format.value("name", Json())) : QString());
    return product.name + QStringLiteral(" · ") + names.join(QStringLiteral(", "));
}

QString catalogueRowFamily(const Product& product, const QList<Family>& families) {
    // A family id missing from `families` is shown as archived; the VAT rate follows in either
    // case.
    const auto found = std::find_if(families.begin(), families.end(),
                                    [&product](const Family& family) { return family.id == product.family; });
    const QString name = found != families.end() ? found->name : QStringLiteral("Familia archivada");
    return name + QStringLiteral(" · IVA ") + QString::number(product.vat) + QLatin1Char('%');
}

// The first case that fits wins: asking for the price at sale hides any stored price, formats come
// next, and the article's own prices last.
QString catalogueRowPrices(const Product& product, const QList<Json>& tariffs, const RowPrice& price) {
    if (product.askPrice())
        return QStringLiteral("Pide precio al vender");
    const QList<Json> shown = tariffsAsShown(tariffs);
    // One name and price text per tariff, in the shown order; `std::nullopt` asks for the
    // article's own price.
    const auto pricesAt = [&](const std::optional<QString>& formatId) {
        QList<std::pair<QString, QString>> entries;
        for (const Json& tariff : shown)
            entries.append({jsonTextForm(tariff.value("name", Json())),
                            price(jsonTextForm(tariff.value("id", Json())), formatId)});
        return entries;
    };
    // Sold only as one of its formats: the article's own prices are never charged, the formats' are.
    if (const QList<Json> formats = readableFormats(product); !formats.isEmpty()) {
        QStringList entries;
        for (const Json& format : formats) {
            const QString name = jsonTextForm(format.value("name", Json()));
            const auto charged = pricesAt(jsonTextForm(format.value("id", Json())));
            // Compares the price texts, not amounts. With no tariffs `all_of` is true without
            // running the lambda, so `first()` is not reached on an empty list.
            const bool same = std::all_of(charged.cbegin(), charged.cend(), [&charged](const auto& each) {
                return each.second == charged.first().second;
            });
            if (charged.isEmpty() || same) {
                entries.append(charged.isEmpty() ? name : name + QLatin1Char(' ') + charged.first().second);
                continue;
            }
            // Tariffs of one price named together, so the row stays short enough to read whole.
            QStringList prices;
            // `tariffsAt[i]` names the tariffs that charge `prices[i]`. With Barra 3,00 €, Salón
            // 3,50 € and Terraza 3,50 €, the prices are two and the entry reads "Copa: Barra 3,00
            // €, Salón y Terraza 3,50 €".
            QList<QStringList> tariffsAt;
            for (const auto& [tariff, cents] : charged) {
                const qsizetype at = prices.indexOf(cents);
                if (at >= 0) {
                    tariffsAt[at].append(tariff);
                } else {
                    prices.append(cents);
                    tariffsAt.append({tariff});
                }
            }
            QStringList each;
            for (qsizetype i = 0; i < prices.size(); ++i)
                each.append(spokenList(tariffsAt.at(i)) + QLatin1Char(' ') + prices.at(i));
            entries.append(name + QStringLiteral(": ") + each.join(QStringLiteral(", ")));
        }
        return entries.join(QStringLiteral(" · "));
    }
    QStringList entries;
    for (const auto& [tariff, cents] : pricesAt(std::nullopt))
        entries.append(tariff + QLatin1Char(' ') + cents);
    return entries.join(QStringLiteral(" · "));
}

QString optionSupplements(const Json& option, const QList<Json>& tariffs) {
    const Json* prices = jsonField(option, "prices");
    // A tariff with no price in the option, or one that is not an integer, counts as 0 and still
    // takes part in the comparison. With 50 cents at Barra and nothing at Salón the row reads
    // "Barra +0,50 € · Salón +0,00 €".
    QList<std::pair<QString, qint64>> charged;
    for (const Json& tariff : tariffsAsShown(tariffs)) {
        const std::string id = jsonTextForm(tariff.value("id", Json())).toStdString();
        const Json* cents = prices && prices->is_object() ? jsonField(*prices, id.c_str()) : nullptr;
        charged.append({jsonTextForm(tariff.value("name", Json())),
                        cents && cents->is_number_integer() ? cents->get<qint64>() : 0});
    }
    const auto signedMoney = [](qint64 cents) {
        return cents < 0 ? money(cents) : QStringLiteral("+") + money(cents);
    };
    const bool same = std::all_of(charged.cbegin(), charged.cend(), [&charged](const auto& each) {
        return each.second == charged.first().second;
    });
    // The order of the tests matters: `first()` may be called only once the list is known not to
    // be empty.
    if (charged.isEmpty() || (same && charged.first().second == 0))
        return {};
    if (same)
        return signedMoney(charged.first().second);
    QStringList entries;
    for (const auto& [name, cents] : charged)
        entries.append(name + QLatin1Char(' ') + signedMoney(cents));
    return entries.join(QStringLiteral(" · "));
}

// Takes the list by value because `takeLast` removes the final name from it.
QString spokenList(QStringList names) {
    if (names.size() < 2)
        return names.join(QString());
    const QString last = names.takeLast();
    return names.join(QStringLiteral(", ")) + QStringLiteral(" y ") + last;
}

QString catalogueRowNotice(const Product& product, const QList<Json>& tariffs, const QString& soldOutReason) {
    QStringList notices;
    // The tariffs whose stored price the sale would ask for instead of charging.
    const auto unpriced = [&](const Json& prices) {
        // A tariff without a stored integer price is not reported; for the others `unpricedAt`
        // decides.
        QStringList zero;
        for (const Json& tariff : tariffsAsShown(tariffs)) {
            const QString id = jsonTextForm(tariff.value("id", Json()));
            const Json* price = prices.is_object() ? jsonField(prices, id.toUtf8().constData()) : nullptr;
            if (price && price->is_number_integer() && product.unpricedAt(id, price->get<qint64>()))
                zero.append(jsonTextForm(tariff.value("name", Json())));
        }
        return zero;
    };
    const QString asked = QStringLiteral(" a 0,00 €: se pedirá el importe al vender");
    // A format-only article is charged at its formats' prices, never at its own.
    if (const QList<Json> formats = readableFormats(product); !formats.isEmpty()) {
        // One notice per format with such tariffs: a "Copa" unpriced at Barra and Salón gives
        // "Copa en Barra y Salón a 0,00 €: se pedirá el importe al vender".
        for (const Json& format : formats)
            if (const QStringList zero = unpriced(format.value("prices", Json())); !zero.isEmpty())
                notices.append(jsonTextForm(format.value("name", Json())) + QStringLiteral(" en ") +
                               spokenList(zero) + asked);
    } else if (const QStringList zero = unpriced(product.prices); !zero.isEmpty()) {
        notices.append(spokenList(zero) + asked);
    }
    if (!soldOutReason.isEmpty())
        notices.append(QStringLiteral("Agotado: ") + soldOutReason);
    return notices.join(QStringLiteral(" · "));
}

} // namespace norvan
