/*
 * Lists, prices, edits and archives the articles of the catalogue. productForm builds a sheet with
 * either an empty form or a browser over the visible articles, and their saves pass through one of
 * two helpers into saveProductForm. That method writes the article, reloads the shared data in
 * m_data, and writes a changed photo last. The state may be destroyed while a coroutine waits, so
 * the code holds it in a QPointer and tests that before using members again.
 */
#include "data/catalogue/catalogue_arrangement.h"
#include "data/catalogue/catalogue_operations.h"
#include "data/store/pos_store.h"
#include "data/store/staff_permission_keys.h"
#include "domain/money.h"
#include "domain/pos_exception.h"
#include "presentation/catalogue/product_browser_dialog.h"
#include "presentation/catalogue/product_dialog.h"
#include "presentation/catalogue/product_form_model.h"
#include "presentation/catalogue/product_form_sheet.h"
#include "presentation/catalogue/product_input.h"
#include "presentation/main/pos_app_state.h"
#include "presentation/prompts.h"
#include "presentation/shell/access_scope.h"

#include <QPointer>
#include <algorithm>
#include <memory>
#include <stdexcept>

namespace norvan {
namespace {

// A new article's form: its first save creates the article, every later save updates that one,
// even when the first stored the article and then refused its photo.
QCoro::Task<void> saveNewProductForm(QPointer<PosAppState> state,
                                     std::shared_ptr<std::optional<Product>> stored, ProductInput input) {
    // Returning quietly would look like a finished save to the form, so a state that has gone is
    // reported as an exception.
    if (!state)
        throw PosException(QStringLiteral("No se pudo guardar el artículo. Tus cambios siguen en la ficha."));
    // Empty on the first save, which makes saveProductForm create an article. Once remember has
    // filled the shared slot, the next save passes that article in and so reuses its id.
    const std::optional<Product> existing = *stored;
    const std::function<void(const Product&)> remember = [stored](const Product& product) {
        *stored = product;
    };
    const Product saved = co_await state->saveProductForm(existing, std::move(input), remember);
    Q_UNUSED(saved);
}

// The browser hands over the article it is showing, which serves as the base of the save: id,
// code, position and untouched details come from it. The article as stored goes back to the
// browser.
QCoro::Task<Product> saveBrowsedProductForm(QPointer<PosAppState> state, Product product,
                                            ProductInput input) {
    if (!state)
        throw PosException(QStringLiteral("No se pudo guardar el artículo. Tus cambios siguen en la ficha."));
    const std::optional<Product> existing = product;
    const Product saved = co_await state->saveProductForm(existing, std::move(input));
    co_return saved;
}

} // namespace

CatalogueRows PosAppState::catalogueVisibleProducts() const {
    // The comparator refers to this local object and to the best sellers in m_data, so it must not
    // be kept beyond this call.
    const CatalogueArrangement arrangement(m_store);
    const QHash<QString, qint64>& sold = m_data.bestSellers;
    return filterCatalogue(m_data.products, m_catalogueFilters,
                           [&arrangement, &sold](const Product& a, const Product& b) {
                               return arrangement.compareSaleProducts(a, b, sold);
                           });
}

// A price that is refused or cannot be worked out shows as a dash, so one such article does not
// stop the rest from being shown. Exceptions of other types still reach the caller.
QString PosAppState::shownPrice(const Product& product, const QString& tariffId) const {
    try {
        return money(CatalogueOperations(m_store).cataloguePrice(product, tariffId));
    } catch (const PosException&) {
        return QStringLiteral("—");
    } catch (const std::invalid_argument&) {
        return QStringLiteral("—");
    }
}

QCoro::Task<void> PosAppState::productForm(std::optional<Product> product) {
    // The access check comes last because it may tell the user something; when the state is busy,
    // leaving or has no sheet opener, the method ends before reaching it.
    if (m_busy || m_exiting || !m_sheetOpener ||
        !mayOpenOrTell(RoutePlace::carta,
                       product ? QStringLiteral("Artículo") : QStringLiteral("Nuevo artículo")))
        co_return;
    const QPointer<PosAppState> self(this);
    Prompts* prompts = &m_prompts;
    // Copies, not references: a save from the open sheet reloads m_data, while the builders below
    // keep using the lists they captured.
    const QList<Family> families = m_data.families;
    const QList<Json> tariffs = m_data.tariffs;
    const QList<Product> catalogue = m_data.products;
    auto* sheet = new ProductFormSheet;
    const QPointer<ProductFormSheet> shownSheet(sheet);
    // Goes through a guarded pointer, so calling it after the sheet has been destroyed does
    // nothing.
    const std::function<void()> close = [shownSheet] {
        if (shownSheet)
            shownSheet->finish(QVariant());
    };
    AccessScope::Builder content;
    if (!product) {
        // This slot lives outside the builder and is shared by every save of the sheet. A form
        // built again from the same builder would therefore go on updating the article already
        // created.
        auto stored = std::make_shared<std::optional<Product>>();
        content = [self, prompts, families, tariffs, catalogue, stored, close](QWidget* parent) -> QWidget* {
            auto* model = new ProductFormModel(*prompts, std::nullopt, families, tariffs, std::nullopt,
                                               [self, stored](ProductInput input) {
                                                   return saveNewProductForm(self, stored, std::move(input));
                                               });
            model->setCatalogue(catalogue);
            auto* dialog = new ProductDialog(model, parent);
            QObject::connect(model, &ProductFormModel::closeRequested, dialog, close);
            return dialog;
        };
    } else {
        // The list as filtered and sorted now; the tapped article alone when the list lost it.
        QList<Product> visible = catalogueVisibleProducts().products();
        const QString id = product->id;
        if (std::none_of(visible.begin(), visible.end(),
                         [&id](const Product& item) { return item.id == id; }))
            visible = {*product};
        // Read once for the whole catalogue and captured by value, so the browser can move between
        // articles without this method reading the store again.
        const QHash<QString, QByteArray> photos = CatalogueOperations(m_store).productPhotos();
        content = [self, prompts, families, tariffs, catalogue, visible, id, photos,
                   close](QWidget* parent) -> QWidget* {
            auto* browser = new ProductBrowserDialog(
                *prompts, visible, id, families, tariffs, photos,
                [self](Product item, ProductInput input) {
                    return saveBrowsedProductForm(self, std::move(item), std::move(input));
                },
                parent);
            browser->setCatalogue(catalogue);
            QObject::connect(browser, &ProductBrowserDialog::closeRequested, browser, close);
            return browser;
        };
    }
    // The scope and the form inside it receive the same close callback, so either of them can
    // finish the sheet.
    sheet->setContent(new AccessScope(m_store, QString::fromLatin1(permission::editCatalogue), false, true,
                                      std::move(content), close, sheet));
    const QVariant closed = co_await m_sheetOpener(sheet);
    Q_UNUSED(closed);
}

// Creates an article when product is empty and updates it otherwise. The order is fixed: write the
// article, reload, call stored, then write the photo. An exception from the photo step leaves the
// article saved, and the caller already knows it through stored.
QCoro::Task<Product> PosAppState::saveProductForm(std::optional<Product> product, ProductInput input,
                                                  std::function<void(const Product&)> stored) {
    const QPointer<PosAppState> self(this);
    // Starts from the stored prices and replaces just those the form sent. With stored prices a=2
    // and b=3 and an input of b=4, the result is a=2 and b=4. Prices that are not a JSON object
    // count as none.
    Json prices = product && product->prices.is_object() ? product->prices : Json::object();
    for (auto price = input.prices.cbegin(); price != input.prices.cend(); ++price)
        prices[price.key().toStdString()] = price.value();
    CatalogueProductSave options;
    // Begins with the stored details so that keys this method does not set survive the save.
    options.details = product && product->details.is_object() ? product->details : Json::object();
    // Unset formats leave the stored ones alone, whereas a set but empty list overwrites them with
    // an empty array.
    if (input.formats) {
        Json formats = Json::array();
        for (const Json& format : std::as_const(*input.formats))
            formats.push_back(format);
        options.details["formats"] = formats;
    }
    // This key is written even when the set is empty. An empty freePrices removes its key instead,
    // so nothing from an earlier save lingers there.
    options.details["ownPrices"] = sortedTariffIds(input.ownPrices);
    if (input.freePrices.isEmpty())
        options.details.erase("freePrices");
    else
        options.details["freePrices"] = sortedTariffIds(input.freePrices);
    options.details["askPrice"] = input.askPrice;
    // Without a product these three keep their defaults, and that is what marks the save as a new
    // article.
    if (product) {
        options.id = product->id;
        options.code = product->code;
        options.position = product->position;
    }
    // The photo is written after a wait, when members can no longer be read if the state has gone,
    // so the store is reached through this pointer.
    PosStore* store = &m_store;
    const QString id = CatalogueOperations(*store).saveCatalogueProduct(input.familyId, input.name, prices,
                                                                        input.vat, options);
    // The list shows the stored article whatever then happens to its photo.
    co_await reload();
    // Looks the article up by id in the reloaded list. If the state has gone or the list lacks
    // that id, it builds the article from the values just sent, so the caller still gets one with
    // the right id.
    const auto reloaded = [self, id, &input, &prices, &options]() {
        if (self) {
            const QList<Product>& products = self->m_data.products;
            const auto found = std::find_if(products.begin(), products.end(),
                                            [&id](const Product& product) { return product.id == id; });
            if (found != products.end())
                return *found;
        }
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
    // Must run before the photo is written: if that throws, the new article's id is already
    // remembered and a retry does not create a second one.
    if (stored)
        stored(saved);
    if (!input.photoChanged)
        co_return saved;
    CatalogueOperations(*store).saveProductPhoto(id, input.photo);
    if (self)
        co_await reload();
    // Looked up again because the photo write and the second reload may have changed the article
    // since the first lookup.
    saved = reloaded();
    co_return saved;
}

QCoro::Task<void> PosAppState::familyForm() {
    if (m_busy || m_exiting || !m_configEditor ||
        !mayOpenOrTell(RoutePlace::carta, QStringLiteral("Nueva familia")))
        co_return;
    const QPointer<PosAppState> self(this);
    const bool saved = co_await m_configEditor(QStringLiteral("family"), std::nullopt);
    if (self && saved)
        co_await reload();
}

// Asks for confirmation first and then leaves the work to act. The guard is tested before the
// question, and the state's existence again after it.
QCoro::Task<void> PosAppState::archiveProduct(Product product) {
    if (m_busy || m_exiting || !signedIn())
        co_return;
    const QPointer<PosAppState> self(this);
    ConfirmRequest request;
    request.title = QStringLiteral("Archivar ") + product.name;
    request.text = QStringLiteral("Se conserva todo su historial.");
    request.yesLabel = QStringLiteral("Archivar");
    const bool confirmed = co_await m_prompts.confirm(std::move(request));
    if (!self || !confirmed)
        co_return;
    PosStore* store = &m_store;
    const QString id = product.id;
    // Captures the store and the id by value and not this, so the operation does not depend on
    // locals of this coroutine.
    Operation archive = [store, id](const OneOffAuthorization*) -> QCoro::Task<void> {
        CatalogueOperations(*store).archiveCatalogue(QStringLiteral("products"), id);
        co_return;
    };
    ActOptions options;
    co_await act(std::move(archive), std::move(options));
}

} // namespace norvan
