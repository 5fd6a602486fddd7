/*
 * Holds the pending edits of one article and writes them back in a single store save. Some edits
 * go straight into the JSON details (favourite, colour, bands, own prices, recipes), while
 * allergens, groups, destinations, formats and course live in their own members until save()
 * copies them in. The edits made through another dialog are coroutines: they wait for an answer,
 * check that this model still exists, change the working copy and emit changed(). load() has to
 * run before names and prices per tariff can be shown or edited, since it fills the tariffs.
 */
#include "presentation/catalogue/product_details_model.h"

#include "data/catalogue/catalogue_config.h"
#include "data/catalogue/catalogue_operations.h"
#include "domain/json_fields.h"
#include "domain/pos_exception.h"
#include "presentation/catalogue/config_dialog_model.h"
#include "presentation/catalogue/failure_sentence.h"
#include "presentation/prompts.h"

#include <QPointer>
#include <stdexcept>

namespace norvan {
namespace {

// A reader of the loaded details that a broken record makes throw gives its fallback instead.
template <typename Read, typename Value> auto detailOr(Read read, Value fallback) {
    // Catches std::invalid_argument alone; an exception of another type still reaches the caller.
    try {
        return read();
    } catch (const std::invalid_argument&) {
        return fallback;
    }
}

// A missing key, or a value that is not an array, gives an empty list, so callers need no check of
// their own.
QList<Json> detailsList(const Json& details, const char* key) {
    QList<Json> list;
    if (const Json* stored = jsonField(details, key); stored && stored->is_array())
        for (const Json& each : *stored)
            list.append(each);
    return list;
}

// The bands without every copy of `band` (none: all of them).
QList<Json> bandsBut(QList<Json> bands, const std::optional<Json>& band) {
    // Bands are compared by their JSON text, as they are looked up by content and not by index.
    // With bands A, B, A and `band` A, just B is left.
    if (band) {
        const QString replaced = compactJson(*band);
        bands.removeIf([&replaced](const Json& each) { return compactJson(each) == replaced; });
    }
    return bands;
}

Json jsonArray(const QList<Json>& list) {
    Json array = Json::array();
    for (const Json& each : list)
        array.push_back(each);
    return array;
}

Json textArray(const QStringList& list) {
    Json array = Json::array();
    for (const QString& each : list)
        array.push_back(each.toStdString());
    return array;
}

// Turning on a text already in the list changes nothing, so no duplicate is added; turning it off
// drops all its copies. The order of the others is kept.
void toggleText(QStringList& list, const QString& text, bool on) {
    if (on && !list.contains(text))
        list.append(text);
    else if (!on)
        list.removeAll(text);
}

// Failures end here, so that one unreadable list does not keep load() from filling the other two.
QList<Json> configurationsOf(PosStore& store, const char* kind) {
    try {
        return CatalogueOperations(store).configurations(QString::fromLatin1(kind));
    } catch (...) {
        return {};
    }
}

} // namespace

const QList<qint64>& ProductDetailsModel::colors() {
    return ConfigDialogModel::familyColors();
}

// m_details and m_productPrices are built from m_product, not from the moved-from parameter, so
// m_product must stay declared before them. Both start as an object even if the article stores
// something else, because writing a key into a JSON array or text would throw.
ProductDetailsModel::ProductDetailsModel(PosStore& store, Prompts& prompts, Product product, QObject* parent)
    : QObject(parent), m_store(store), m_prompts(prompts), m_product(std::move(product)),
      m_details(m_product.details.is_object() ? m_product.details : Json::object()),
      m_productPrices(m_product.prices.is_object() ? m_product.prices : Json::object()) {
    code = m_product.code;
    order = QString::number(m_product.position);
    const Product& loaded = m_product;
    m_allergies = detailOr([&loaded] { return loaded.allergens(); }, QStringList());
    m_groupIds = detailOr([&loaded] { return loaded.groups(); }, QStringList());
    // An article whose destinations cannot be read falls back to its single main destination
    // instead of to none.
    m_destIds = detailOr([&loaded] { return loaded.destinations(); }, QStringList{loaded.destination});
    m_formats = detailOr([&loaded] { return loaded.formats(); }, QList<Json>());
    // The fallback course is 0 for an article made at "barra" and 1 for one made elsewhere.
    course = detailOr([&loaded] { return loaded.course(); },
                      qint64(loaded.destination == QLatin1String("barra") ? 0 : 1));
}

bool ProductDetailsModel::favorite() const {
    return isExactlyTrue(m_details, "favorite");
}

void ProductDetailsModel::setFavorite(bool on) {
    m_details["favorite"] = on;
    Q_EMIT changed();
}

qint64 ProductDetailsModel::color() const {
    const Json* color = jsonField(m_details, "color");
    // A missing colour, or one not stored as an integer, reads as 0.
    return color && color->is_number_integer() ? color->get<qint64>() : 0;
}

void ProductDetailsModel::setColor(qint64 color) {
    m_details["color"] = color;
    Q_EMIT changed();
}

void ProductDetailsModel::setAllergen(const QString& name, bool on) {
    toggleText(m_allergies, name, on);
    Q_EMIT changed();
}

void ProductDetailsModel::setGroup(const QString& id, bool on) {
    toggleText(m_groupIds, id, on);
    Q_EMIT changed();
}

void ProductDetailsModel::setDestination(const QString& id, bool on) {
    toggleText(m_destIds, id, on);
    Q_EMIT changed();
}

void ProductDetailsModel::removeFormat(int index) {
    if (index < 0 || index >= m_formats.size())
        return;
    m_formats.removeAt(index);
    Q_EMIT changed();
}

QList<Json> ProductDetailsModel::bands() const {
    return detailsList(m_details, "happyHours");
}

void ProductDetailsModel::removeBand(int index) {
    QList<Json> kept = bands();
    if (index < 0 || index >= kept.size())
        return;
    kept.removeAt(index);
    m_details["happyHours"] = jsonArray(kept);
    Q_EMIT changed();
}

// Two lines joined by a line break. The prices line relies on m_tariffs, which is empty until
// load() has run.
QString ProductDetailsModel::bandTitle(const Json& band) const {
    return HappyHourModel::describe(band) + QLatin1Char('\n') +
           HappyHourModel::describePrices(band, m_tariffs);
}

void ProductDetailsModel::load() {
    QList<Json> groups = configurationsOf(m_store, catalogueKind::modifier);
    QList<Json> destinations = configurationsOf(m_store, catalogueKind::destination);
    QList<Json> tariffs = configurationsOf(m_store, catalogueKind::tariff);
    // The lists are replaced together, after the three reads, and one changed() announces them.
    m_groups = std::move(groups);
    m_destinations = std::move(destinations);
    m_tariffs = std::move(tariffs);
    Q_EMIT changed();
}

QCoro::Task<void> ProductDetailsModel::editFormat(std::optional<Json> format) {
    // The model may be destroyed while the price dialog is open, so `self` is tested before any
    // member is touched after the wait.
    const QPointer<ProductDetailsModel> self(this);
    PriceOptionRequest request;
    request.title = QStringLiteral("Formato");
    request.saveLabel = QStringLiteral("Guardar formato");
    request.tariffs = m_tariffs;
    request.option = format;
    request.useRules = true;
    request.forFormat = true;
    const std::optional<Json> edited = co_await m_prompts.priceOption(std::move(request));
    if (!self || !edited)
        co_return;
    // Looked up by value, since indexes may have shifted during the wait. If no equal format is
    // left, the answer is appended all the same.
    if (format)
        m_formats.removeOne(*format);
    m_formats.append(*edited);
    Q_EMIT changed();
}

QCoro::Task<void> ProductDetailsModel::editPrices() {
    const QPointer<ProductDetailsModel> self(this);
    // This pointer leads into m_details and is used just to fill the request; it must not be used
    // after the co_await, as the details can change meanwhile.
    const Json* own = jsonField(m_details, "ownPrices");
    PriceOptionRequest request;
    request.title = QStringLiteral("Precios por tarifa");
    request.saveLabel = QStringLiteral("Guardar precios");
    request.askName = false; // the article's name is changed on its own form
    request.tariffs = m_tariffs;
    request.option = Json{{"name", m_product.name.toStdString()},
                          {"prices", m_productPrices},
                          {"ownPrices", own ? *own : Json::array()}};
    request.useRules = true;
    const std::optional<Json> edited = co_await m_prompts.priceOption(std::move(request));
    if (!self || !edited)
        co_return;
    // Merged key by key: a tariff that the answer leaves out keeps its price. Prices {a: 200, b:
    // 220} with the answer {a: 210} become {a: 210, b: 220}.
    if (const Json* prices = jsonField(*edited, "prices"); prices && prices->is_object())
        for (const auto& [tariff, cents] : prices->items())
            m_productPrices[tariff] = cents;
    const Json* ownPrices = jsonField(*edited, "ownPrices");
    // Replaced whole, unlike the prices, so a tariff taken off the list stops being marked; an
    // answer without the list clears it.
    m_details["ownPrices"] = ownPrices ? *ownPrices : Json::array();
    Q_EMIT changed();
}

QCoro::Task<void> ProductDetailsModel::happyHour(std::optional<Json> band) {
    if (!m_bandEditor)
        co_return;
    const QPointer<ProductDetailsModel> self(this);
    HappyHourRequest request;
    // The formats as last saved: those of this dialog reach the details on a save attempt.
    request.formats = detailsList(m_details, "formats");
    request.tariffs = m_tariffs;
    request.band = band;
    request.productPrices = m_productPrices;
    request.ownPrices = jsonTextList(m_details, "ownPrices");
    // The band edited leaves its place and is stored after the others.
    request.otherBands = bandsBut(bands(), band);
    const std::optional<Json> edited = co_await m_bandEditor(std::move(request));
    if (!self || !edited)
        co_return;
    // The bands are read again here because they may have changed while the editor was open.
    QList<Json> kept = bandsBut(bands(), band);
    kept.append(*edited);
    m_details["happyHours"] = jsonArray(kept);
    Q_EMIT changed();
}

QCoro::Task<void> ProductDetailsModel::recipe() {
    if (!m_recipeEditor)
        co_return;
    const QPointer<ProductDetailsModel> self(this);
    // The editor gets m_product, whose details are those loaded or last read again, without the
    // pending edits of this model.
    const bool stored = co_await m_recipeEditor(m_product);
    if (!self || !stored)
        co_return;
    std::optional<Product> fresh;
    try {
        for (const Product& each : CatalogueOperations(m_store).products())
            if (each.id == m_product.id)
                fresh = each;
    } catch (...) {
        // Handled below as an article that is gone.
    }
    // The pending edits stay as they are; just the error is set and shown.
    if (!fresh) {
        m_error = QStringLiteral("Artículo no disponible.");
        Q_EMIT changed();
        co_return;
    }
    // The editor opened again starts from what it just stored.
    m_product.details = fresh->details;
    const Json* general = jsonField(fresh->details, "stockRecipe");
    m_details["stockRecipe"] = general ? *general : Json::array();
    const QList<Json> freshFormats = detailsList(fresh->details, "formats");
    // Each pending format takes the stored recipe of the format with the same id. Where there is
    // none the key is erased, so a recipe just deleted in the editor is not written back by
    // save().
    for (Json& format : m_formats) {
        std::optional<Json> recipe;
        for (const Json& each : freshFormats)
            if (each.value("id", Json()) == format.value("id", Json()) && each.contains("stockRecipe"))
                recipe = each["stockRecipe"];
        if (recipe)
            format["stockRecipe"] = *recipe;
        else
            format.erase("stockRecipe");
    }
    Q_EMIT changed();
}

// Sets the text without emitting changed(); save() does that once m_saving is down again.
void ProductDetailsModel::fail(std::exception_ptr failure) {
    m_error = failureSentence(failure, QStringLiteral("No se pudo guardar."));
}

QCoro::Task<bool> ProductDetailsModel::save() {
    // A call made during a running save answers false at once and leaves the error alone.
    if (m_saving)
        co_return false;
    m_saving = true;
    Q_EMIT changed();
    // The separate members reach m_details here. They stay written there after a failed save, and
    // the next attempt overwrites them.
    m_details["allergens"] = textArray(m_allergies);
    m_details["groups"] = textArray(m_groupIds);
    m_details["destinations"] = textArray(m_destIds);
    m_details["formats"] = jsonArray(m_formats);
    m_details["course"] = course;
    bool saved = false;
    try {
        CatalogueProductSave options;
        options.id = m_product.id;
        options.details = m_details;
        options.code = code;
        // An order text that is not an integer is saved as position 0.
        options.position = ConfigDialogModel::integer(order).value_or(0);
        CatalogueOperations(m_store).saveCatalogueProduct(m_product.family, m_product.name, m_productPrices,
                                                          m_product.vat, options);
        saved = true;
    } catch (...) {
        fail(std::current_exception());
    }
    // Lowered before the signal, so that listeners see the end of the save and its error in one
    // redraw.
    m_saving = false;
    Q_EMIT changed();
    co_return saved;
}

} // namespace norvan
