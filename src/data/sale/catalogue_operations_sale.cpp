// Selling products: a configured product becomes a line of an account, at the catalogue price.
#include "data/catalogue/catalogue_operations.h"
#include "data/catalogue/catalogue_operations_internal.h"
#include "data/catalogue/personal_service_internal.h"
#include "data/store/pos_store_internal.h"

#include "data/catalogue/catalogue_config.h"
#include "data/catalogue/personal_service.h"
#include "data/catalogue/stock_recipes.h"
#include "data/sale/floor_operations.h"
#include "data/settings/tpv_operations.h"
#include "data/settings/tpv_options.h"
#include "data/store/cached_statement.h"
#include "data/store/pos_store.h"
#include "data/store/sql.h"
#include "data/store/store_caches.h"
#include "data/store/write_scope.h"
#include "domain/ids.h"
#include "domain/json_fields.h"
#include "domain/money.h"
#include "domain/product_details.h"

#include <sqlite3.h>

#include <QSet>
#include <algorithm>

namespace norvan {

namespace {

// Prices a configured product and puts it on an account as a line, and also serves the catalogue
// price and the units sold per product to other callers. A sale enters through
// addConfiguredProduct, which describes the request and opens a store write. Inside that write
// addConfigured checks the account and product, settles the unit price, gathers the modifier
// options and either grows an equal line or inserts a new one. The code counts on refuse not
// returning, since values are dereferenced right after the checks. Amounts are whole cents
// throughout.
constexpr qint64 kMaxUnits = 999;
// In cents, so 10'000'000 is the 100.000 € named in the refusal message.
constexpr qint64 kMaxAskedCents = 10'000'000;

// Gives a shared null value for a missing key or a non-object, so lookups can be chained without
// checks in between. The result refers into the object passed, which must outlive it.
const Json& valueOf(const Json& object, const char* key) {
    static const Json none;
    if (!object.is_object())
        return none;
    const auto found = object.find(key);
    return found == object.end() ? none : *found;
}

// Starts from an array so that an empty list is written as [] and not as null.
Json textList(const QStringList& texts) {
    Json list = Json::array();
    for (const QString& text : texts)
        list.push_back(text);
    return list;
}

// The first format of the product with that id; none when it has no such format.
std::optional<Json> formatOf(const Product& product, const QString& formatId) {
    for (const Json& format : product.formats()) {
        const Json& id = valueOf(format, "id");
        // Only an id stored as a JSON string can match: a stored number 3 is not found by "3".
        if (id.is_string() && toQString(id.get<std::string>()) == formatId)
            return format;
    }
    return std::nullopt;
}

// A stored group bound: absent takes the default the catalogue editor gives it.
std::optional<qint64> groupBound(const Json& group, const char* key, qint64 fallback) {
    // Three outcomes: an absent key gives the fallback, an integer gives itself, and anything
    // else, such as "2" or 1.5, gives nothing, which chooseOptions turns into a refusal.
    const Json* value = jsonField(group, key);
    if (!value)
        return fallback;
    if (!value->is_number_integer())
        return std::nullopt;
    return value->get<qint64>();
}

// The modifier options chosen for a line, in the product's group order.
struct ChosenOptions {
    // The list goes into the line's details and the names into the audit text; the supplements are
    // a sum in cents for one unit. The allergens may still hold repeats, which addConfigured
    // removes.
    Json list = Json::array();
    qint64 supplements = 0;
    QStringList names;
    QStringList allergens;
};

// Walks the product's own groups and not the keys of the selections, so the result has the same
// order however the request was built. A group missing from the selections counts as an empty
// choice, which is refused when its minimum is 1 or more.
ChosenOptions chooseOptions(const Product& product, const Json& selections, const QList<Json>& modifierGroups,
                            const QString& tariffId) {
    const QString invalidSelection = QStringLiteral("Selección de modificadores no válida.");
    const QStringList groups = product.groups();
    if (!selections.is_object())
        refuse(invalidSelection);
    // Checked up front because the loop below looks only at the product's groups: a selection for
    // a foreign group would otherwise be dropped without notice.
    for (const auto& [groupId, chosen] : selections.items()) {
        if (!groups.contains(toQString(groupId)) || !chosen.is_array())
            refuse(invalidSelection);
    }

    ChosenOptions result;
    for (const QString& groupId : groups) {
        const auto group =
            std::find_if(modifierGroups.cbegin(), modifierGroups.cend(),
                         [&](const Json& config) { return jsonTextForm(valueOf(config, "id")) == groupId; });
        if (group == modifierGroups.cend())
            refuse(QStringLiteral("Un grupo de este artículo no está disponible."));
        const std::optional<qint64> min = groupBound(*group, "min", 0);
        const std::optional<qint64> max = groupBound(*group, "max", 1);
        // A stored group whose bounds cannot be compared cannot be chosen from.
        if (!min || !max)
            refuse(QStringLiteral("Un grupo de este artículo no está disponible."));
        const QString groupName = jsonTextForm(valueOf(*group, "name"));

        QStringList chosen;
        const Json& selection = valueOf(selections, groupId.toStdString().c_str());
        if (selection.is_array()) {
            for (const Json& id : selection)
                chosen.append(jsonTextForm(id));
        }
        // The set exposes an option picked twice: ["a", "a"] has two entries but one distinct, and
        // is refused. With the default bounds of 0 and 1, no option passes and two different ones
        // do not.
        const qsizetype distinct = QSet<QString>(chosen.cbegin(), chosen.cend()).size();
        if (distinct != chosen.size() || chosen.size() < *min || chosen.size() > *max)
            refuse(QStringLiteral("Selecciona entre %1 y %2 opciones de %3.")
                       .arg(*min)
                       .arg(*max)
                       .arg(groupName));
        // Sorted by id so that picking b then a gives the same details text as a then b; otherwise
        // equal lines would not be found equal.
        std::sort(chosen.begin(), chosen.end());

        const Json& options = valueOf(*group, "options");
        for (const QString& optionId : chosen) {
            const auto option =
                options.is_array()
                    ? std::find_if(options.cbegin(), options.cend(),
                                   [&](const Json& o) { return jsonTextForm(valueOf(o, "id")) == optionId; })
                    : options.cend();
            if (option == options.cend())
                refuse(QStringLiteral("Opción no disponible."));
            // Supplements keep their own price per tariff: no tariff rule derives them.
            const Json& price = valueOf(valueOf(*option, "prices"), tariffId.toStdString().c_str());
            // An option without an integer price for this tariff is still sold, adding 0 cents.
            const qint64 supplement = price.is_number_integer() ? price.get<qint64>() : 0;
            const QString name = jsonTextForm(valueOf(*option, "name"));
            Json entry = Json::object();
            entry["group"] = groupName;
            entry["id"] = valueOf(*option, "id");
            entry["name"] = name;
            entry["supplement"] = supplement;
            result.list.push_back(std::move(entry));
            result.supplements += supplement;
            result.names.append(name);
            result.allergens += jsonTextList(*option, "allergens");
        }
    }
    return result;
}

} // namespace

void CatalogueOperations::addConfiguredProduct(const QString& orderId, const QString& productId,
                                               const ProductChoices& choices,
                                               const std::optional<QString>& operationId) {
    WriteRules rules;
    // A caller that wants a repeated call recognised as the same operation has to pass its own id,
    // since without one each call takes a new id.
    rules.operationId = operationId.value_or(newId());
    rules.sessionChanged = QStringLiteral("La sesión cambió. Vuelve a añadir el artículo.");
    Json& request = rules.request;
    request["kind"] = "add";
    request["order"] = orderId;
    request["product"] = productId;
    request["selections"] = choices.selections;
    request["format"] = choices.formatId ? Json(*choices.formatId) : Json(nullptr);
    request["note"] = choices.note;
    request["quantity"] = choices.quantity;
    request["seat"] = 0;
    // Left out when unset, unlike the format, which is written as null. The same holds for
    // servedLocally below.
    if (choices.askedPrice)
        request["askedPrice"] = *choices.askedPrice;
    if (choices.servedLocally)
        request["servedLocally"] = true;

    m_store.write(rules, [&](WriteScope& scope) {
        CatalogueOperationsInternal(m_store).addConfigured(scope.db(), orderId, productId, choices);
        return orderId;
    });
}

// Must run inside a write, on that write's transaction, which all reads and writes here share. The
// refusals in this method and in the price and option steps come before the line is touched.
void CatalogueOperationsInternal::addConfigured(SQLite::Database& transaction, const QString& orderId,
                                                const QString& productId, const ProductChoices& choices) {
    // Units served locally are stored as already sent, which a handheld session may not do: it has
    // to send its order explicitly.
    if (choices.servedLocally && m_store.session().handheld)
        refuse(QStringLiteral("El comandero debe enviar la comanda explícitamente."));
    // Only a round served at the bar reads the account's lines (its stamp).
    const TabOrder account = internal(m_store).editable(
        transaction, orderId, /*allowPlan=*/true,
        choices.servedLocally ? PosStoreInternal::Lines::read : PosStoreInternal::Lines::skip);
    const qint64 units = choices.quantity;
    // Limits this one addition to 1 to 999 units.
    if (units < 1 || units > kMaxUnits)
        refuse(QStringLiteral("Revisa unidades y asiento."));
    // An unknown, inactive or sold-out product finds no row, so all three get the same refusal.
    const auto row = sql::row(
        transaction, "SELECT * FROM products WHERE id = ? AND active = 1 AND soldOut = 0", productId);
    if (!row)
        refuse(QStringLiteral("Artículo agotado o no disponible."));
    const Product product = Product::fromRow(*row);

    const std::optional<qint64>& asked = choices.askedPrice;
    const QString tariffId = account.effectiveTariff();
    // Dereferences the asked price, so call it only once that is known to be set. It accepts 1 to
    // 10'000'000 cents, refusing 0 and negative amounts.
    const auto checkAsked = [&asked] {
        if (*asked < 1 || *asked > kMaxAskedCents)
            refuse(QStringLiteral("El importe va de 0,01 € a 100.000 €."));
    };
    // Stays empty for a product that asks its price. Past the branches below, either an asked
    // price is set or this holds the catalogue price; an asked price is accepted only for a
    // product that asks for it or has no price under this tariff.
    std::optional<qint64> listed;
    if (product.askPrice()) {
        if (!asked)
            refuse(QStringLiteral("«%1» pide precio: escribe el importe.").arg(product.name));
        checkAsked();
        if (choices.formatId)
            refuse(QStringLiteral("Este artículo no lleva variantes."));
    } else {
        listed = CatalogueOperations(m_store).cataloguePrice(product, tariffId, choices.formatId);
        // A price left at 0 by oversight is asked like an article without one: never sold for nothing.
        const bool unpriced = product.unpricedAt(tariffId, *listed);
        if (asked && !unpriced)
            refuse(QStringLiteral("«%1» tiene precio de carta.").arg(product.name));
        if (!asked && unpriced)
            refuse(
                QStringLiteral("«%1» no tiene precio en esta tarifa: añádelo en el TPV, que pide el importe.")
                    .arg(product.name));
        if (asked)
            checkAsked();
    }
    // When nothing was asked, the first branch has refused already, so the listed price is present
    // here.
    qint64 unitCents = asked ? *asked : *listed;
    std::optional<Json> format;
    if (choices.formatId)
        format = formatOf(product, *choices.formatId); // found: the price above needed it

    // The modifier groups are loaded only for a product that has some; chooseOptions refuses
    // selections for a product without groups.
    const QList<Json> modifierGroups =
        product.groups().isEmpty()
            ? QList<Json>()
            : configurations(QString::fromLatin1(catalogueKind::modifier), transaction);
    const ChosenOptions options = chooseOptions(product, choices.selections, modifierGroups, tariffId);
    // Supplements also go on top of an asked price: 250 typed plus options of 50 and 30 makes a
    // unit price of 330, while the details keep the typed 250.
    unitCents += options.supplements;

    // Stays empty when no configured tariff has the account's tariff id; the sale goes on.
    QString tariffName;
    for (const Json& tariff : configurations(QString::fromLatin1(catalogueKind::tariff), transaction)) {
        if (jsonTextForm(valueOf(tariff, "id")) == tariffId) {
            tariffName = jsonTextForm(valueOf(tariff, "name"));
            break;
        }
    }
    const QString familyName =
        sql::text(transaction, "SELECT name FROM families WHERE id = ?", product.family).value_or(QString());
    // A format's own recipe, even an empty one, replaces the product's.
    const Json recipe =
        stockRecipe(format && format->contains("stockRecipe") ? (*format)["stockRecipe"]
                                                              : valueOf(product.details, "stockRecipe"));
    // Product and options may name the same allergen. Removing repeats and sorting gives one text
    // for one set, as the comparison of details needs.
    QStringList allergens = product.allergens() + options.allergens;
    allergens.removeDuplicates();
    std::sort(allergens.begin(), allergens.end());

    // Member by member: equal lines are found by comparing this text.
    Json details = Json::object();
    details["productId"] = product.id;
    details["tariffId"] = tariffId;
    details["tariffName"] = tariffName;
    details["family"] = product.family;
    details["familyName"] = familyName;
    details["formatId"] = choices.formatId ? Json(*choices.formatId) : Json(nullptr);
    if (!recipe.empty())
        details["stockRecipe"] = recipe;
    details["options"] = options.list;
    details["allergens"] = textList(allergens);
    details["destinations"] = textList(product.destinations());
    // Being part of the compared text, this keeps a line with a typed price of 250 apart from one
    // whose catalogue price is 250.
    if (asked)
        details["askedPrice"] = *asked;
    if (choices.servedLocally) {
        // The stamp becomes part of the compared text too, so a round served locally joins only a
        // line bearing the same stamp. It is taken from the account whose lines were read above
        // for this purpose.
        const LocalRequestStamp stamp = FloorOperations(m_store).localRequestStamp(account);
        details["servedLocally"] = true;
        details["localOrderedAt"] = stamp.localOrderedAt;
        details["localOrderedBy"] = stamp.localOrderedBy;
    }
    const QString detailsText = compactJson(details);
    const QString name =
        format ? product.name + QStringLiteral(" · ") + jsonTextForm(valueOf(*format, "name")) : product.name;
    // Marks lines added while the account has a partAmount. The search below compares the mark, so
    // they do not join lines without it.
    const qint64 extraRound = account.partAmount ? 1 : 0;
    // Units served locally count as sent at once; others start with none sent.
    const qint64 sent = choices.servedLocally ? units : 0;

    // Remains empty when grouping is switched off, so each addition then gets a line of its own.
    std::optional<QString> equalLine;
    if (TpvOperations(m_store).tpvBool(option::agruparCantidad))
        equalLine =
            sql::text(transaction,
                      "SELECT id FROM lines WHERE orderId = ? AND productId = ? AND voided != 1 "
                      "AND note = ? AND unitCents = ? AND extraRound = ? AND details = ? AND seat = 0 "
                      "AND discount = 0 AND sent = CASE WHEN ? = 1 THEN quantity ELSE 0 END "
                      "ORDER BY rowid LIMIT 1",
                      orderId, productId, choices.note, unitCents, extraRound, detailsText,
                      qint64(choices.servedLocally ? 1 : 0));
    if (equalLine) {
        // Both counts grow together, so a fully sent line stays fully sent and an unsent one stays
        // unsent.
        sql::exec(transaction, "UPDATE lines SET quantity = quantity + ?, sent = sent + ? WHERE id = ?",
                  units, sent, *equalLine);
    } else {
        // Name, price, VAT, destination and course are written into the line itself, so it does
        // not depend on the product's row for them later.
        sql::exec(
            transaction,
            "INSERT INTO lines(id, orderId, productId, name, quantity, sent, unitCents, vat, destination, "
            "note, voided, extraRound, details, course, seat) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, "
            "?, 0)",
            newId(), orderId, productId, name, units, sent, unitCents, product.vat, product.destination,
            choices.note, extraRound, detailsText, product.course());
    }
    PersonalServiceInternal(m_store).rememberServiceProduct(transaction, productId);

    // The amount covers this addition, not the whole line: 2 units at 330 cents are logged as 660
    // cents even when they join a line of 3.
    QString detail = QString::number(units) + QStringLiteral(" x ") + name + QStringLiteral(" · ") +
                     money(units * unitCents) + QStringLiteral(" · ") +
                     options.names.join(QStringLiteral(", "));
    if (choices.servedLocally)
        detail += QStringLiteral(" · atendido en barra, sin comanda");
    internal(m_store).audit(transaction, QStringLiteral("productAdded"), orderId, detail);
    // A second entry records the typed amount alone, without supplements.
    if (asked)
        internal(m_store).audit(transaction, QStringLiteral("askedPrice"), orderId,
                                name + QStringLiteral(" · importe escrito al vender: ") + money(*asked));
}

// Takes the price table of the product, or of the format when one is given, lets the tariff rules
// settle the price, and then lets matching happy hours replace it. Refuses when the format does
// not exist or no price results.
qint64 CatalogueOperations::cataloguePrice(const Product& product, const QString& tariffId,
                                           const std::optional<QString>& formatId) const {
    // Read in place, and the clock only for happy hours: the handheld's snapshot prices every
    // product under every tariff.
    const Json* prices = &product.prices;
    QStringList own = jsonTextList(product.details, "ownPrices");
    // Declared outside the branch because the prices pointer may refer into it until the rules
    // have run.
    std::optional<Json> format;
    if (formatId) {
        format = formatOf(product, *formatId);
        if (!format)
            refuse(QStringLiteral("Formato no disponible."));
        // The format's table and its ownPrices replace the product's together; neither falls back
        // to the product's here.
        prices = &valueOf(*format, "prices");
        own = jsonTextList(*format, "ownPrices");
    }
    std::optional<qint64> price =
        TariffRules::ruledPrice(*prices, tariffId, own, formatId.has_value(), m_store.caches().tariffRules);
    // Comes before the happy hours, so a slot cannot stand in for a missing price.
    if (!price)
        refuse(QStringLiteral("Falta el precio de esta tarifa; configúralo en la carta."));

    // Slot prices are final; the last slot that matches wins.
    const std::string tariff = tariffId.toStdString();
    const Json& slots = valueOf(product.details, "happyHours");
    if (slots.is_array() && !slots.empty()) {
        // Slots are matched in local time, by minute of the day and by weekday from 1 for Monday
        // to 7 for Sunday: 18:30 is minute 1110.
        const QDateTime now = m_store.timeSource()().toLocalTime();
        const qint64 minute = now.time().hour() * 60 + now.time().minute();
        const qint64 weekday = now.date().dayOfWeek();
        for (const Json& slot : slots) {
            // The slot's price is read without a check, so happyHourApplies must accept only slots
            // that hold an integer price for this tariff. With a price of 300 and two matching
            // slots of 250 and 200, the result is 200.
            if (happyHourApplies(slot, weekday, minute, formatId, tariff))
                price = slot["prices"][tariff].get<qint64>();
        }
    }
    return *price;
}

// Returns units sold by product id, from the cache while its key still matches and otherwise from
// productSales. A product without a row is absent from the result, not present with 0.
QHash<QString, qint64> CatalogueOperations::bestSellers() {
    SQLite::Database& db = internal(m_store).database();
    // Kept by the closing of each account (the schema's productSales), at most a row per product;
    // still kept between reloads until this connection writes anything or another one commits.
    // Inside a transaction nothing is kept, since its changes may still be rolled back.
    const bool keep = sqlite3_get_autocommit(db.getHandle()) != 0;
    // Each part catches what the others miss: the change count covers rows written by this
    // connection, data_version covers commits by other connections, and schema_version covers
    // schema changes, which the row count leaves out.
    const QString key = QStringLiteral("%1:%2:%3")
                            .arg(db.getTotalChanges())
                            .arg(sql::integer(db, "PRAGMA data_version").value_or(0))
                            .arg(sql::integer(db, "PRAGMA schema_version").value_or(0));
    StoreCaches& caches = m_store.caches();
    // Within a transaction the cache is bypassed for reading as well as for storing.
    if (keep && caches.bestSellersKey == key)
        return caches.bestSellers;
    QHash<QString, qint64> units;
    sql::CachedStatement st(db, "SELECT productId, units FROM productSales");
    while (st->executeStep())
        units.insert(QString::fromUtf8(st->getColumn(0).getText()), st->getColumn(1).getInt64());
    // The key was taken before the rows were read, so a commit by another connection in between
    // leaves newer rows under an older key. The next call then sees a different key and reads
    // again.
    if (keep) {
        caches.bestSellersKey = key;
        caches.bestSellers = units;
    }
    return units;
}

} // namespace norvan
