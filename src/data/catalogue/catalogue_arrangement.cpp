// The order of the sale buttons.
#include "data/catalogue/catalogue_arrangement.h"

#include "data/settings/tpv_operations.h"
#include "data/settings/tpv_options.h"
#include "data/store/pos_store.h"
#include "data/store/sql.h"
#include "data/store/write_scope.h"
#include "domain/search_key.h"

#include <QSet>
#include <algorithm>
#include <vector>

namespace norvan {

namespace {

// One sort mode: the key is the value stored in the option and matched by compareSaleProducts, the
// label goes into the audit text, and families says whether the family list takes the mode too.
struct SortMode {
    const char* key;
    const char* label;
    bool families;
};

// setCatalogueSort accepts nothing outside this table. compareSaleProducts treats a key it does
// not know as manual, so a mode added here needs its own branch there.
constexpr SortMode kSortModes[] = {
    {"manual", "A mi gusto", true},     {"az", "Nombre A–Z", true},
    {"za", "Nombre Z–A", true},         {"favorites", "Favoritos primero", false},
    {"popular", "Más vendidos", false},
};

// What a manual save may touch; the caller's table name only selects one of these.
struct PositionTable {
    const char* name;
    const char* activeIds;
    // Binds the position first and the id second.
    const char* setPosition;
    // Settings key that a manual save switches to 'manual'.
    const char* option;
};

const PositionTable kFamilies = {"families", "SELECT id FROM families WHERE active = 1",
                                 "UPDATE families SET position = ? WHERE id = ?", "tpv.ordenFamilias"};
const PositionTable kProducts = {"products", "SELECT id FROM products WHERE active = 1",
                                 "UPDATE products SET position = ? WHERE id = ?", "tpv.ordenArticulos"};

// Cuts a 64-bit difference down to -1, 0 or 1; a plain conversion to int could lose the high bits
// and with them the sign.
int sign(qint64 value) {
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

// By code point: UTF-16 units above the surrogates are moved below them, so that characters
// outside the basic plane sort after every character inside it.
int compareCodePoints(const QString& a, const QString& b) {
    // Surrogates D800–DFFF move up to F800–FFFF, and E000–FFFF moves down to D800–F7FF, so the two
    // ranges swap places without overlapping.
    const auto fixed = [](char16_t unit) {
        if (unit >= 0xE000)
            return unit - 0x800;
        if (unit >= 0xD800)
            return unit + 0x2000;
        return int(unit);
    };
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t x = a.at(i).unicode();
        const char16_t y = b.at(i).unicode();
        if (x != y)
            return sign(fixed(x) - fixed(y));
    }
    // With one text a prefix of the other, the shorter goes first.
    return sign(a.size() - b.size());
}

QStringList idsOf(const QList<Row>& rows) {
    QStringList ids;
    for (const Row& row : rows)
        ids.append(rowText(row, "id"));
    return ids;
}

} // namespace

// Reads the mode and folds both names at each call, which suits a single comparison;
// sortSaleProducts does both once for a whole list.
int CatalogueArrangement::compareSaleProducts(const Product& a, const Product& b,
                                              const QHash<QString, qint64>& popularity, bool popular) const {
    return compareSaleProducts(saleSortMode(popular), a, searchKey(a.name), b, searchKey(b.name), popularity);
}

QString CatalogueArrangement::saleSortMode(bool popular) const {
    return popular ? QStringLiteral("popular") : TpvOperations(m_store).tpvText(option::ordenArticulos);
}

// Puts the mode's own criterion first and breaks ties afterwards. For favorites and popular the
// operands are swapped so that the larger value leads: with popularity 12 for a and 3 for b,
// sign(3 - 12) is -1 and a goes first. A product missing from the popularity table counts as 0.
int CatalogueArrangement::compareSaleProducts(const QString& mode, const Product& a, const QString& aKey,
                                              const Product& b, const QString& bKey,
                                              const QHash<QString, qint64>& popularity) {
    int order = 0;
    if (mode == QLatin1String("az"))
        order = compareCodePoints(aKey, bKey);
    else if (mode == QLatin1String("za"))
        order = compareCodePoints(bKey, aKey);
    else if (mode == QLatin1String("favorites"))
        order = int(b.favorite()) - int(a.favorite());
    else if (mode == QLatin1String("popular"))
        order = sign(popularity.value(b.id, 0) - popularity.value(a.id, 0));
    else
        order = sign(a.position - b.position);
    // Ties fall back to the ascending name and then to the id, so 0 comes out only for equal ids
    // and the order does not depend on how the list arrived.
    if (order == 0)
        order = compareCodePoints(aKey, bKey);
    if (order == 0)
        order = compareCodePoints(a.id, b.id);
    return order;
}

// Sorts pairs of folded name and index instead of the products themselves, then builds the list in
// that order.
void CatalogueArrangement::sortSaleProducts(QList<Product>& products,
                                            const QHash<QString, qint64>& popularity, bool popular) const {
    const QString mode = saleSortMode(popular);
    // Each name folded once, not at every comparison.
    std::vector<std::pair<QString, qsizetype>> keys;
    keys.reserve(std::size_t(products.size()));
    for (qsizetype i = 0; i < products.size(); ++i)
        keys.emplace_back(searchKey(products[i].name), i);
    // The comparator reads products through the stored indexes, so the list must stay untouched
    // until the sort has ended.
    std::stable_sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
        return compareSaleProducts(mode, products[a.second], a.first, products[b.second], b.first,
                                   popularity) < 0;
    });
    // Each index occurs once in keys, so each product is moved from exactly once.
    QList<Product> sorted;
    sorted.reserve(products.size());
    for (const auto& key : keys)
        sorted.append(std::move(products[key.second]));
    products = std::move(sorted);
}

// Checks the new order against the active records inside the write, then numbers them again from
// 0.
void CatalogueArrangement::saveCataloguePositions(const QString& table, const QStringList& ids,
                                                  const QString& operationId,
                                                  const std::optional<QString>& family) {
    const PositionTable* target = table == QLatin1String("families")   ? &kFamilies
                                  : table == QLatin1String("products") ? &kProducts
                                                                       : nullptr;
    // A family narrows a list of products, so it is refused together with the families table.
    if (!target || (family && target != &kProducts))
        throw PosException(QStringLiteral("Lista no válida."));
    m_store.requirePermission(permission::editCatalogue);
    WriteRules rules;
    rules.captured = m_store.captureSession();
    rules.sessionChanged = QStringLiteral("La sesión cambió. Revisa la ordenación.");
    rules.operationId = operationId;

    // Holds all that defines this save: the table, the ids in their new order, the family (null
    // for the whole list) and the employee.
    Json request = Json::object();
    request["kind"] = "cataloguePositions";
    request["table"] = target->name;
    request["ids"] = Json::array();
    for (const QString& id : ids)
        request["ids"].push_back(id);
    request["family"] = family ? Json(*family) : Json(nullptr);
    request["employee"] = rules.captured->actor.id;
    rules.request = std::move(request);

    rules.stock = false;
    m_store.write(rules, [&](WriteScope& scope) {
        SQLite::Database& db = scope.db();
        const QStringList active =
            family ? idsOf(sql::rows(db, "SELECT id FROM products WHERE active = 1 AND family = ?", *family))
                   : idsOf(sql::rows(db, target->activeIds));
        const QSet<QString> given(ids.cbegin(), ids.cend());
        // Equal counts alone would let a duplicate hide a missing id: a, a, b against the active
        // a, b, c has three entries but two distinct ones, and is refused. The set comparison then
        // catches an id that was swapped for another.
        if (ids.size() != active.size() || given.size() != ids.size() ||
            given != QSet<QString>(active.cbegin(), active.cend()))
            throw PosException(QStringLiteral("La carta ha cambiado. Recarga antes de ordenar."));

        // The family's products keep the slots they hold among all products and take the new
        // order within them.
        QStringList order = ids;
        // With products C1, B1, C2 in order and family C sent as C2, C1, the result is C2, B1, C1.
        // The check above made ids exactly the family's active products, so next cannot run past
        // its end.
        if (family) {
            order.clear();
            qsizetype next = 0;
            for (const Row& product : sql::rows(db, "SELECT id, family FROM products WHERE active = 1 "
                                                    "ORDER BY position, family, name, id"))
                order.append(rowText(product, "family") == *family ? ids.at(next++) : rowText(product, "id"));
        }
        // Every active record gets a new number without gaps, also those of other families;
        // archived ones keep the position they had.
        for (qsizetype position = 0; position < order.size(); ++position)
            sql::exec(db, target->setPosition, qint64(position), order.at(position));

        // Without this a terminal sorting by name or favourites would go on ignoring the positions
        // just saved.
        sql::exec(db, "INSERT OR REPLACE INTO settings(key, value) VALUES (?, 'manual')", target->option);
        scope.audit(QStringLiteral("catalogueReordered"), QString::fromLatin1(target->name),
                    QString::number(ids.size()) + QStringLiteral(" botones · familia ") +
                        family.value_or(QStringLiteral("todas")));
        return QStringLiteral("ok");
    });
    // The option was written by direct SQL, and the comparison reads the cached options, so they
    // are loaded again after the write.
    TpvOperations(m_store).loadTpvConfig();
}

void CatalogueArrangement::setCatalogueSort(bool families, const QString& mode) {
    const SortMode* chosen = nullptr;
    for (const SortMode& candidate : kSortModes) {
        // Families refuse favorites and popular, whose table entries have the flag off.
        if (mode == QLatin1String(candidate.key) && (candidate.families || !families))
            chosen = &candidate;
    }
    if (!chosen)
        throw PosException(QStringLiteral("Orden no válido."));
    const QString permission = permission::editCatalogue;
    const Employee employee = m_store.requirePermission(permission);
    // The permission check is also handed over as a callback, which captures its own copy of the
    // permission name.
    TpvOperations(m_store).saveTpvSetting(
        families ? option::ordenFamilias : option::ordenArticulos, mode,
        QStringLiteral("Orden de botonera: ") + QString::fromUtf8(chosen->label),
        [this, permission] { return m_store.requirePermission(permission); }, employee);
}

} // namespace norvan
