/*
 * Opens the catalogue's editing screens from the main screen and stores what they hand back. An
 * article travels from the form's callback through a small guard coroutine into saveProductForm,
 * which merges it with the stored one, writes it and reloads the context. The entry points that
 * open something first leave quietly when the context is busy or exiting. The context may go away
 * while a coroutine is suspended, so a QPointer to its lifetime object is taken beforehand and
 * tested before the context is used again.
 */
#include "presentation/catalogue/catalogue_entries.h"

#include "data/catalogue/catalogue_arrangement.h"
#include "data/catalogue/catalogue_operations.h"
#include "data/store/pos_store.h"
#include "data/store/staff_permission_keys.h"
#include "data/store/tariff_rules.h"
#include "domain/json_fields.h"
#include "domain/money.h"
#include "domain/pos_exception.h"
#include "presentation/catalogue/catalogue_screens_entries.h"
#include "presentation/catalogue/happy_hour_bands.h"
#include "presentation/catalogue/product_browser_dialog.h"
#include "presentation/catalogue/product_dialog.h"
#include "presentation/catalogue/product_form_model.h"
#include "presentation/catalogue/product_form_sheet.h"
#include "presentation/catalogue/product_input.h"
#include "presentation/catalogue/tariffs_page.h"
#include "presentation/prompts.h"
#include "presentation/shell/access_scope.h"
#include "presentation/shell/action_registry.h"
#include "presentation/shell/main_context.h"
#include "presentation/shell/main_features.h"
#include "presentation/shell/main_screen_data.h"
#include "presentation/shell/route_rights.h"

#include <QHash>
#include <QPointer>
#include <algorithm>
#include <memory>
#include <stdexcept>

namespace norvan {
namespace {

// A new article's form: its first save creates the article, every later save updates that one,
// even when the first stored the article and then refused its photo.
QCoro::Task<void> saveNewProductForm(QPointer<QObject> alive, MainContext* context,
                                     std::shared_ptr<std::optional<Product>> stored, ProductInput input) {
    // The context is a raw pointer, usable only while its lifetime object exists. Throwing, not
    // returning, is what tells the form that this save did not happen.
    if (!alive)
        throw PosException(QStringLiteral("No se pudo guardar el artículo. Tus cambios siguen en la ficha."));
    // Empty on the first save, which therefore creates an article; later it holds the stored one,
    // whose id makes the save an update.
    const std::optional<Product> existing = *stored;
    // saveProductForm calls this after the article is written and before its photo is. If it ran
    // at the end, a failing photo would skip it and the next try would create a second article.
    const std::function<void(const Product&)> remember = [stored](const Product& product) {
        *stored = product;
    };
    const Product saved = co_await saveProductForm(*context, existing, std::move(input), remember);
    Q_UNUSED(saved);
}

// The article exists already, so no shared holder is needed: its id goes along with every save.
// The browser gets back the article as it stands after the reload.
QCoro::Task<Product> saveBrowsedProductForm(QPointer<QObject> alive, MainContext* context, Product product,
                                            ProductInput input) {
    if (!alive)
        throw PosException(QStringLiteral("No se pudo guardar el artículo. Tus cambios siguen en la ficha."));
    const std::optional<Product> existing = product;
    const Product saved = co_await saveProductForm(*context, existing, std::move(input));
    co_return saved;
}

} // namespace

// Takes one of three routes by kind: a full page for tariffs, the shared buttons screen for
// families, and a pick list followed by the editor for modifiers and destinations.
QCoro::Task<void> catalogueConfigurations(MainContext& context, QString kind) {
    static const QHash<QString, QString> buttons{
        {QStringLiteral("tariff"), QStringLiteral("Tarifas")},
        {QStringLiteral("family"), QStringLiteral("Familias")},
        {QStringLiteral("modifier"), QStringLiteral("Modificadores")},
        {QStringLiteral("destination"), QStringLiteral("Destinos")}};
    if (context.busy() || context.exiting() || !context.mayOpenOrTell(RoutePlace::carta, buttons.value(kind)))
        co_return;
    const QPointer<QObject> self(context.lifetime());
    PosStore* store = &context.store();
    if (kind == QLatin1String("tariff")) {
        Prompts* prompts = &context.prompts();
        // The page closes itself ("Volver", a refused access): the opener waits for it to go.
        auto page = std::make_shared<QPointer<QWidget>>();
        // The callback has to exist before the page it closes, so both share a holder that is
        // filled just below. The inner QPointer turns null once the page is deleted, which makes a
        // second close harmless. Deletion is deferred because the call can come from the page's
        // own code.
        const std::function<void()> close = [page] {
            if (*page)
                (*page)->deleteLater();
        };
        *page = new AccessScope(
            *store, QString::fromLatin1(permission::editCatalogue), false, false,
            [store, prompts, close](QWidget* parent) {
                return new TariffsPage(*store, *prompts, close, parent);
            },
            close);
        QWidget* opened = page->data();
        co_await context.openPage(opened);
        // Names, colours and retired tariffs show on the sale screen and the floor.
        if (self)
            co_await context.reload();
        co_return;
    }
    if (kind == QLatin1String("family")) {
        co_await openCatalogueButtons(context, true);
        co_return;
    }
    if (kind != QLatin1String("modifier") && kind != QLatin1String("destination")) {
        context.message(unknownActionSentence, true);
        co_return;
    }
    // Read before anything is shown, so a refusal by the store ends in a message instead of an
    // empty list.
    QList<Json> records;
    try {
        records = CatalogueOperations(*store).configurations(kind);
    } catch (const PosException& refusal) {
        context.message(refusal.message(), true);
        co_return;
    }
    // Choice 0 creates; the record at index i is choice i + 1.
    ChooseRequest request;
    request.title = QStringLiteral("Editar o crear");
    request.options.append(QStringLiteral("Crear nueva opción"));
    for (const Json& record : std::as_const(records))
        request.options.append(jsonTextForm(record.value("name", Json())));
    const std::optional<int> chosen = co_await context.prompts().choose(std::move(request));
    // The lifetime test comes first because the features belong to the context. There is one more
    // option than there are records, so a choice equal to records.size() is still valid.
    if (!self || !chosen || *chosen < 0 || *chosen > records.size() || !context.features().configEditor)
        co_return;
    // With two records the choices run from 0 to 2: 0 passes no record and 2 passes records[1].
    const std::optional<Json> record =
        *chosen == 0 ? std::nullopt : std::optional<Json>(records[*chosen - 1]);
    const bool saved = co_await context.features().configEditor(kind, record);
    if (self && saved)
        co_await context.reload();
}

// The filters come from the context's features and the order from the arrangement, which also
// weighs the best sellers. The comparator borrows locals by reference, so it must not be kept
// beyond this call.
CatalogueRows catalogueVisibleProducts(MainContext& context) {
    const CatalogueArrangement arrangement(context.store());
    const QHash<QString, qint64>& sold = context.data().bestSellers;
    return filterCatalogue(context.data().products, context.features().catalogueFilters,
                           [&arrangement, &sold](const Product& a, const Product& b) {
                               return arrangement.compareSaleProducts(a, b, sold);
                           });
}

// A price that cannot be worked out becomes a dash, so one such article does not stop the caller
// from drawing the others.
QString shownPrice(PosStore& store, const Product& product, const QString& tariffId,
                   const std::optional<QString>& formatId) {
    try {
        return money(CatalogueOperations(store).cataloguePrice(product, tariffId, formatId));
    } catch (const PosException&) {
        return QStringLiteral("—");
    } catch (const std::invalid_argument&) {
        return QStringLiteral("—");
    }
}

QString shownBandMark(PosStore& store, const Product& product, const QList<Json>& tariffs) {
    try {
        if (product.askPrice())
            return {};
        const TariffRules rules(store);
        const QStringList own = jsonTextList(product.details, "ownPrices");
        // The moment comes from the store's time source, not straight from the system clock, and
        // is converted to local time before the bands are compared with it.
        return catalogueBandMark(product.details, tariffs, bandMoment(store.timeSource()().toLocalTime()),
                                 [&](const QString& tariffId) {
                                     // Supplies the normal price of a tariff for the mark; a
                                     // tariff for which the rules yield no price shows a dash.
                                     const std::optional<qint64> normal =
                                         rules.ruledPrice(product.prices, tariffId, own);
                                     return normal ? money(*normal) : QStringLiteral("—");
                                 });
    } catch (const std::invalid_argument&) {
        // An invalid argument costs the article its mark only.
        return {};
    }
}

// Opens an empty form when no product is given, otherwise a browser over the visible articles that
// starts at the given one. Both sit inside an access scope on the same kind of sheet.
QCoro::Task<void> productForm(MainContext& context, std::optional<Product> product) {
    if (context.busy() || context.exiting() || !context.canOpenSheets() ||
        !context.mayOpenOrTell(RoutePlace::carta,
                               product ? QStringLiteral("Artículo") : QStringLiteral("Nuevo artículo")))
        co_return;
    const QPointer<QObject> self(context.lifetime());
    MainContext* shown = &context;
    Prompts* prompts = &context.prompts();
    // Copies, because the sheet stays open across saves that reload the context. Qt lists share
    // their data, so copying them is cheap.
    const QList<Family> families = context.data().families;
    const QList<Json> tariffs = context.data().tariffs;
    const QList<Product> catalogue = context.data().products;
    auto* sheet = new ProductFormSheet;
    const QPointer<ProductFormSheet> shownSheet(sheet);
    // Finishes with an empty answer. The weak pointer lets the callback be held by the content and
    // the access scope without keeping the sheet alive or touching a deleted one.
    const std::function<void()> close = [shownSheet] {
        if (shownSheet)
            shownSheet->finish(QVariant());
    };
    AccessScope::Builder content;
    if (!product) {
        // Lives outside the builder, so content built again would still update the article that an
        // earlier save created.
        auto stored = std::make_shared<std::optional<Product>>();
        content = [self, shown, prompts, families, tariffs, catalogue, stored,
                   close](QWidget* parent) -> QWidget* {
            auto* model =
                new ProductFormModel(*prompts, std::nullopt, families, tariffs, std::nullopt,
                                     [self, shown, stored](ProductInput input) {
                                         return saveNewProductForm(self, shown, stored, std::move(input));
                                     });
            model->setCatalogue(catalogue);
            auto* dialog = new ProductDialog(model, parent);
            QObject::connect(model, &ProductFormModel::closeRequested, dialog, close);
            return dialog;
        };
    } else {
        // The list as filtered and sorted now; the tapped article alone when the list lost it.
        QList<Product> visible = catalogueVisibleProducts(context).products();
        const QString id = product->id;
        if (std::none_of(visible.begin(), visible.end(),
                         [&id](const Product& item) { return item.id == id; }))
            visible = {*product};
        // Read once, before the sheet opens, and captured by the builder.
        const QHash<QString, QByteArray> photos = CatalogueOperations(context.store()).productPhotos();
        content = [self, shown, prompts, families, tariffs, catalogue, visible, id, photos,
                   close](QWidget* parent) -> QWidget* {
            auto* browser = new ProductBrowserDialog(
                *prompts, visible, id, families, tariffs, photos,
                [self, shown](Product item, ProductInput input) {
                    return saveBrowsedProductForm(self, shown, std::move(item), std::move(input));
                },
                parent);
            browser->setCatalogue(catalogue);
            QObject::connect(browser, &ProductBrowserDialog::closeRequested, browser, close);
            return browser;
        };
    }
    sheet->setContent(new AccessScope(context.store(), QString::fromLatin1(permission::editCatalogue), false,
                                      true, std::move(content), close, sheet));
    // The answer is unused: saves go through the callbacks while the sheet is open.
    const QVariant closed = co_await context.openSheet(sheet);
    Q_UNUSED(closed);
}

// Saves in two steps, article first and photo second, with a reload after each. A failure in the
// second step leaves the article stored. The arguments other than the context are taken by value
// because they must survive the suspensions.
QCoro::Task<Product> saveProductForm(MainContext& context, std::optional<Product> product, ProductInput input,
                                     std::function<void(const Product&)> stored) {
    const QPointer<QObject> self(context.lifetime());
    MainContext* shown = &context;
    // The input is laid over the stored prices, so tariffs it does not mention keep theirs. Stored
    // a = 1000 and b = 1200 with an input of b = 1300 give a = 1000 and b = 1300.
    Json prices = product && product->prices.is_object() ? product->prices : Json::object();
    for (auto price = input.prices.cbegin(); price != input.prices.cend(); ++price)
        prices[price.key().toStdString()] = price.value();
    CatalogueProductSave options;
    // Starting from the stored details preserves the keys that are not set below.
    options.details = product && product->details.is_object() ? product->details : Json::object();
    // No formats in the input leaves the stored ones alone, while an empty list replaces them with
    // an empty array.
    if (input.formats) {
        Json formats = Json::array();
        for (const Json& format : std::as_const(*input.formats))
            formats.push_back(format);
        options.details["formats"] = formats;
    }
    options.details["ownPrices"] = sortedTariffIds(input.ownPrices);
    // An empty list removes the key, unlike ownPrices, which is written even when empty.
    if (input.freePrices.isEmpty())
        options.details.erase("freePrices");
    else
        options.details["freePrices"] = sortedTariffIds(input.freePrices);
    options.details["askPrice"] = input.askPrice;
    // Without an id the store makes a new article. For an existing one the code and position are
    // carried over, since the input does not supply them here.
    if (product) {
        options.id = product->id;
        options.code = product->code;
        options.position = product->position;
    }
    // Taken before the first suspension, so the photo can still be written without going through
    // the context afterwards.
    PosStore* store = &context.store();
    const QString id = CatalogueOperations(*store).saveCatalogueProduct(input.familyId, input.name, prices,
                                                                        input.vat, options);
    // The list shows the stored article whatever then happens to its photo.
    co_await context.reload();
    // Finds the article in the freshly loaded list. It captures locals by reference and is called
    // only within this coroutine, where they are still alive.
    const auto reloaded = [self, shown, id, &input, &prices, &options]() {
        if (self) {
            const QList<Product>& products = shown->data().products;
            const auto found = std::find_if(products.begin(), products.end(),
                                            [&id](const Product& product) { return product.id == id; });
            if (found != products.end())
                return *found;
        }
        // Reached when the context is gone or its list lacks the article: the result is put
        // together from the values just sent to the store, so the caller still gets the right id.
        Product made;
        made.id = id;
        made.name = input.name;
        made.family = input.familyId;
        made.vat = input.vat;
        made.prices = prices;
        made.details = options.details;
        made.code = options.code;
        made.position = options.position;
        return made;
    };
    Product saved = reloaded();
    // Must stay ahead of the photo, whose write may throw.
    if (stored)
        stored(saved);
    if (!input.photoChanged)
        co_return saved;
    CatalogueOperations(*store).saveProductPhoto(id, input.photo);
    if (self)
        co_await shown->reload();
    // The second reload replaced the list, so the article is looked up again.
    saved = reloaded();
    co_return saved;
}

// Passing no record makes the editor start a new family. The editor is an optional feature, hence
// the test before it is called.
QCoro::Task<void> familyForm(MainContext& context) {
    if (context.busy() || context.exiting() || !context.features().configEditor ||
        !context.mayOpenOrTell(RoutePlace::carta, QStringLiteral("Nueva familia")))
        co_return;
    const QPointer<QObject> self(context.lifetime());
    const bool saved = co_await context.features().configEditor(QStringLiteral("family"), std::nullopt);
    if (self && saved)
        co_await context.reload();
}

QCoro::Task<void> archiveProduct(MainContext& context, Product product) {
    if (context.busy() || context.exiting() || !context.signedIn())
        co_return;
    const QPointer<QObject> self(context.lifetime());
    ConfirmRequest request;
    request.title = QStringLiteral("Archivar ") + product.name;
    request.text = QStringLiteral("Se conserva todo su historial.");
    request.yesLabel = QStringLiteral("Archivar");
    const bool confirmed = co_await context.prompts().confirm(std::move(request));
    // The prompt may outlast the context, so its lifetime is tested before the store is fetched
    // from it.
    if (!self || !confirmed)
        co_return;
    PosStore* store = &context.store();
    const QString id = product.id;
    // Handed to act instead of being run here. It captures the store pointer and a copy of the id,
    // so it holds no reference to this coroutine's locals.
    MainContext::Operation archive = [store, id](const OneOffAuthorization*) -> QCoro::Task<void> {
        CatalogueOperations(*store).archiveCatalogue(QStringLiteral("products"), id);
        co_return;
    };
    ActOptions options;
    co_await context.act(std::move(archive), std::move(options));
}

} // namespace norvan
