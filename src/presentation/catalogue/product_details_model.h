#pragma once

#include "domain/json.h"
#include "domain/product.h"
#include "presentation/catalogue/happy_hour_model.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace norvan {

class PosStore;
class Prompts;

// The article options dialog without widgets: a working copy of what the article form does not
// show (code, button place, colour, course, allergens, groups, destinations, formats, prices per
// tariff, happy hours), written back whole by one store save.
class ProductDetailsModel : public QObject {
    Q_OBJECT

public:
    // The sub-dialogs that answer asynchronously: a band (none when cancelled), and the recipe
    // editor (true when it stored a recipe).
    using BandEditor = std::function<QCoro::Task<std::optional<Json>>(HappyHourRequest request)>;
    using RecipeEditor = std::function<QCoro::Task<bool>(Product product)>;

    static const QList<qint64>& colors();

    ProductDetailsModel(PosStore& store, Prompts& prompts, Product product, QObject* parent = nullptr);
    void setBandEditor(BandEditor editor) { m_bandEditor = std::move(editor); }
    void setRecipeEditor(RecipeEditor editor) { m_recipeEditor = std::move(editor); }

    const Product& product() const { return m_product; }
    const Json& details() const { return m_details; }
    const Json& productPrices() const { return m_productPrices; }

    QString code;
    QString order;
    qint64 course = 0;
    bool favorite() const;
    void setFavorite(bool on);
    qint64 color() const;
    void setColor(qint64 color);
    const QStringList& allergies() const { return m_allergies; }
    const QStringList& groupIds() const { return m_groupIds; }
    const QStringList& destIds() const { return m_destIds; }
    // On appends the id, off removes it.
    void setAllergen(const QString& name, bool on);
    void setGroup(const QString& id, bool on);
    void setDestination(const QString& id, bool on);
    const QList<Json>& formats() const { return m_formats; }
    void removeFormat(int index);
    QList<Json> bands() const;
    void removeBand(int index);
    // Its hours and days, and under them its prices: "17:00–19:00 · L M X J V" and "Barra 2,00 € ·
    // Salón y Terraza a precio normal".
    QString bandTitle(const Json& band) const;

    const QList<Json>& tariffs() const { return m_tariffs; }
    const QList<Json>& groups() const { return m_groups; }
    const QList<Json>& destinations() const { return m_destinations; }
    const std::optional<QString>& error() const { return m_error; }
    bool saving() const { return m_saving; }

    // The modifier groups, destinations and tariffs; a list that cannot be read stays empty.
    void load();
    // A format (none: a new one) through the price dialog; the answer goes to the end.
    QCoro::Task<void> editFormat(std::optional<Json> format);
    // The article's own prices per tariff through the price dialog.
    QCoro::Task<void> editPrices();
    // A band (none: a new one) through the band dialog.
    QCoro::Task<void> happyHour(std::optional<Json> band);
    // The recipe editor; after a stored recipe the recipes are read again so that this dialog's
    // save does not write older ones back.
    QCoro::Task<void> recipe();
    // True when saved; otherwise the error is set and every edit stays.
    QCoro::Task<bool> save();

Q_SIGNALS:
    void changed();

private:
    void fail(std::exception_ptr failure);

    PosStore& m_store;
    Prompts& m_prompts;
    Product m_product;
    Json m_details;
    Json m_productPrices;
    QStringList m_allergies;
    QStringList m_groupIds;
    QStringList m_destIds;
    QList<Json> m_formats;
    QList<Json> m_tariffs;
    QList<Json> m_groups;
    QList<Json> m_destinations;
    std::optional<QString> m_error;
    bool m_saving = false;
    BandEditor m_bandEditor;
    RecipeEditor m_recipeEditor;
};

} // namespace norvan
