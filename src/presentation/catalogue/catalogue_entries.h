#pragma once

#include "domain/product.h"
#include "presentation/catalogue/catalogue_filters.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

namespace norvan {

class MainContext;
class PosStore;
struct ProductInput;

// The editor of a kind of configuration: "tariff" the tariffs page, "family" the families'
// buttons, "modifier" and "destination" a choice of record and the dialog; the data is read again
// after a change.
QCoro::Task<void> catalogueConfigurations(MainContext& context, QString kind);
// The articles "Tu carta" shows under its filters.
CatalogueRows catalogueVisibleProducts(MainContext& context);
// The article's price under the tariff now, or "—".
QString shownPrice(PosStore& store, const Product& product, const QString& tariffId,
                   const std::optional<QString>& formatId = std::nullopt);
// What its happy-hour bands do to the prices shown now (`catalogueBandMark`); empty without one.
QString shownBandMark(PosStore& store, const Product& product, const QList<Json>& tariffs);
// The article form: alone for a new article, else the browser over the visible articles.
QCoro::Task<void> productForm(MainContext& context, std::optional<Product> product = std::nullopt);
// Merges the form's record into the stored article (none: a new one), stores it, reloads, then
// stores a changed photo; resolves to the article as reloaded or throws the store's refusal.
// `stored` hears of the article as soon as it is stored, even when its photo is refused after.
QCoro::Task<Product> saveProductForm(MainContext& context, std::optional<Product> product, ProductInput input,
                                     std::function<void(const Product&)> stored = {});
QCoro::Task<void> familyForm(MainContext& context);
// After a confirmation.
QCoro::Task<void> archiveProduct(MainContext& context, Product product);

} // namespace norvan
