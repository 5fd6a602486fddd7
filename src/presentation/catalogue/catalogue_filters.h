#pragma once

#include "domain/family.h"
#include "domain/product.h"
#include "domain/tariff_order.h"
#include "presentation/shell/main_features.h"

#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace norvan {

// The sale buttons' order of two articles: negative, 0 or positive.
using SaleOrder = std::function<int(const Product& a, const Product& b)>;

// The articles that pass the filters: the whole list, shared, and the positions shown in order.
// A keystroke copies no article this way (each holds its prices and details as JSON).
struct CatalogueRows {
    QList<Product> all;
    QList<qsizetype> shown;

    qsizetype size() const { return shown.size(); }
    bool isEmpty() const { return shown.isEmpty(); }
    const Product& at(qsizetype row) const { return all.at(shown.at(row)); }
    QList<Product> products() const;
};

// The articles that pass the filters, in the list order; `saleOrder` serves "manual".
CatalogueRows filterCatalogue(const QList<Product>& products, const CatalogueFilters& filters,
                              const SaleOrder& saleOrder);

// The lines of an article's row in the list.
QString catalogueRowTitle(const Product& product);
QString catalogueRowFamily(const Product& product, const QList<Family>& families);
// An article's price as shown at a tariff, of one of its formats when `formatId` is given.
using RowPrice = std::function<QString(const QString& tariffId, const std::optional<QString>& formatId)>;
// "Pide precio al vender", or each tariff's name and price joined with " · "; a format-only
// article gives each format's ("Copa 3,00 € · Jarra 8,00 €", tariff by tariff where they differ).
QString catalogueRowPrices(const Product& product, const QList<Json>& tariffs, const RowPrice& price);

// A modifier option's supplement on its row: "+0,50 €" when every tariff charges the same, each
// tariff's ("Barra +0,50 € · Salón +0,60 €") when they differ, empty when none charges anything.
QString optionSupplements(const Json& option, const QList<Json>& tariffs);

// "A", "A y B", "A, B y C".
QString spokenList(QStringList names);
// What the owner should look at on an article, or empty: its tariffs left at 0,00 € (neither meant
// as free nor asked at sale) and why stock has it sold out (`soldOutReason`, empty when on sale).
QString catalogueRowNotice(const Product& product, const QList<Json>& tariffs, const QString& soldOutReason);

} // namespace norvan
