#pragma once

#include "data/store/write_rules.h"
#include "domain/employee.h"
#include "domain/family.h"
#include "domain/json.h"
#include "domain/product.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace norvan {

class PosStore;

// What a product save may carry besides family, name, prices and VAT.
struct CatalogueProductSave {
    std::optional<QString> id;     // none for a new product
    Json details = Json::object(); // replaces the stored details whole
    QString code;                  // code or PLU; trimmed, empty for none
    qint64 position = 0;           // manual button position
};

// The choices a product is added to an account with.
struct ProductChoices {
    Json selections = Json::object(); // modifier group id → list of chosen option ids
    std::optional<QString> formatId;
    QString note;
    qint64 quantity = 1;
    std::optional<qint64> askedPrice; // cents, for products that ask for their price
    bool servedLocally = false;       // handed over at the counter, no preparation ticket
};

// The catalogue extension of the store: products, their details, families, configurations
// (tariffs, destinations, modifier groups, photos), archiving and sold-out marks.
//
// Operations that change data refuse with a PosException and leave the database unchanged.
class CatalogueOperations {
public:
    explicit CatalogueOperations(PosStore& store) : m_store(store) {}

    // --- Catalogue reads (pos_catalogue.cpp) -------------------------------------------------------
    // Active products by position, family id and name. No permission.
    QList<Product> products();
    // Active families by position and name, or by folded name when the option `ordenFamilias` is
    // "az" or "za". No permission.
    QList<Family> families();
    // Rises with every committed write to products, families or configurations, from any
    // connection: what was read at one revision holds until it moves. Read it before the catalogue.
    qint64 catalogueRevision();

    // --- Product details and saving products (pos_catalogue.cpp) ----------------------------------
    // Every value a whole number of cents from 0 to 10,000,000; the keys are not examined.
    static void checkPrices(const Json& prices);
    // Absent (null) or a list of the 14 allergen labels.
    static void checkAllergens(const Json& allergens);
    // The checks a details object passes before it is stored (recipes, allergens, asked price,
    // groups, destinations, course, formats, happy hours), against the stored configurations.
    void validateProductDetails(const Json& details);
    // Creates (no id) or updates an active product; returns its id. Needs editCatalogue.
    QString saveCatalogueProduct(const QString& familyId, const QString& name, const Json& prices, qint64 vat,
                                 const CatalogueProductSave& options = {});

    // --- Configurations and families (pos_catalogue_config.cpp) -----------------------------------
    // The active configurations of a kind by name, each flattened to one object (`id`, `name`, then
    // the keys of its data; the row's id and name win over data keys of the same name). Missing
    // built-in tariffs and destinations lead the list.
    QList<Json> configurations(const QString& kind);
    // A tariff, destination or modifier group; returns its id. Needs editCatalogue.
    QString saveConfiguration(const QString& kind, const QString& name, const Json& data,
                              const std::optional<QString>& id = std::nullopt);
    // Creates (no id) or updates an active family; returns its id. Needs editCatalogue.
    QString saveCatalogueFamily(const QString& name, const QString& destination, qint64 color,
                                const std::optional<QString>& id = std::nullopt, qint64 position = 0);
    // Archives a record of `families`, `products`, `rooms`, `diningTables` or `catalogueConfigs`.
    // Needs editFloor for rooms and tables, else editCatalogue.
    void archiveCatalogue(const QString& table, const QString& id);

    // --- Photos and sold-out marks (pos_catalogue_photos.cpp) -------------------------------------
    // A PNG or JPEG of at most 614,400 bytes, or none to remove the photo. Needs editCatalogue.
    void saveProductPhoto(const QString& productId, const std::optional<QByteArray>& bytes);
    // Brings the store's photo cache up to date (one signature query when nothing changed).
    QHash<QString, QByteArray> loadProductPhotos();
    // A copy of the cache as it is now: product id to image bytes (not decoded).
    QHash<QString, QByteArray> productPhotos() const;
    // Any signed-in employee.
    void setSoldOut(const QString& productId, bool soldOut);

    // --- Temporary zone and table (pos_catalogue_floor.cpp) ---------------------------------------
    // A table of the zone; returns its id. Needs editFloor.
    QString saveTableDetails(const QString& roomId, const QString& name, qint64 seats, const QString& shape,
                             qint64 gridX, qint64 gridY);
    // A zone with its tariff; returns its id. Needs editFloor.
    QString saveRoomDetails(const QString& name, const QString& tariffId);

    // --- Selling products (pos_catalogue_sale.cpp) -------------------------------------------------
    // One tap on a product button: the product becomes a line of the open account (or grows an
    // equal one). Any signed-in employee; idempotent by operation id (a new one when none).
    void addConfiguredProduct(const QString& orderId, const QString& productId,
                              const ProductChoices& choices = {},
                              const std::optional<QString>& operationId = std::nullopt);
    // Unit price of the product (or one of its formats) under a tariff now, happy hours included.
    // Reads no database.
    qint64 cataloguePrice(const Product& product, const QString& tariffId,
                          const std::optional<QString>& formatId = std::nullopt) const;
    // Units sold per product over paid and written-off accounts, returns and voids left out.
    QHash<QString, qint64> bestSellers();

private:
    // The write rules of an edit whose gates the caller just ran: the editor captured now must
    // still act and, when a right is named, still hold it; else the operation's own sentence.
    WriteRules editRules(const QString& permission, const QString& changed) const;

    PosStore& m_store;
};

} // namespace norvan
