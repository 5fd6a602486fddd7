/*
 * Checks how sale buttons are ordered and how a new order is saved. Sorting goes through
 * compareSaleProducts, which follows the loaded option, the product data and, for best-sellers, a
 * table of sales counts. Saving sends a complete list of ids with an operation id, then the
 * positions, the sort option, the audit and the journal are read back. The option is cached in the
 * store, so a test that writes the setting directly must reload the configuration before sorting.
 */
#include "data/catalogue/catalogue_arrangement.h"
#include "data/catalogue/catalogue_operations.h"
#include "data/settings/tpv_operations.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "support/refusal.h"
#include "support/store_fixture.h"
#include "support/store_test.h"
#include "support/temp_database.h"

#include <gmock/gmock.h>

#include <algorithm>

using namespace norvan;
using namespace norvan::test;

namespace {

// Names are read as UTF-8 because the tests rely on accented letters. The favorite key is left
// out, not set to false, for an ordinary product.
Product product(const char* id, const char* name, qint64 position, bool favorite = false) {
    Product p;
    p.id = QString::fromLatin1(id);
    p.name = QString::fromUtf8(name);
    p.position = position;
    if (favorite)
        p.details["favorite"] = true;
    return p;
}

class ButtonOrderTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        addEmployee(db(), QStringLiteral("o1"), StaffRole::owner);
        addEmployee(db(), QStringLiteral("w1"), StaffRole::waiter);
        db().exec(
            "INSERT INTO families(id, name, destination, position) VALUES ('f1', 'Bebidas', 'barra', 0), "
            "('f2', 'Cafés', 'barra', 1)");
        // The two families interleave by position.
        const char* rows[][3] = {
            {"a", "f1", "0"}, {"b", "f2", "1"}, {"c", "f1", "2"}, {"d", "f2", "3"}, {"e", "f1", "4"}};
        // The position is converted so that it is bound as a number and not as text.
        for (const auto& row : rows)
            sql::exec(db(),
                      "INSERT INTO products(id, name, family, destination, vat, prices, active, position) "
                      "VALUES (?, ?, ?, 'barra', 10, '{}', 1, ?)",
                      row[0], QStringLiteral("Producto ") + QString::fromLatin1(row[0]), row[1],
                      QString::fromLatin1(row[2]).toLongLong());
        signIn(*store, QStringLiteral("o1"));
    }

    // Writing the row is not enough, as sorting uses the loaded configuration. The test:: prefix
    // is needed because this method hides the free function of the same name.
    void setOption(const char* key, const char* value) {
        test::setOption(db(), key, value);
        TpvOperations(*store).loadTpvConfig();
    }
    // Takes the list by value, so sorting leaves the caller's list alone. std::sort does not keep
    // the order of equal elements, so the result is predictable only if the comparison separates
    // every pair of products.
    QStringList sorted(QList<Product> products, const QHash<QString, qint64>& popularity = {},
                       bool popular = false) {
        std::sort(products.begin(), products.end(), [&](const Product& a, const Product& b) {
            return arrangement.compareSaleProducts(a, b, popularity, popular) < 0;
        });
        QStringList ids;
        for (const Product& p : products)
            ids.append(p.id);
        return ids;
    }
    // Returns kPassed or the refusal's message. Each call uses a new operation id, so two saves in
    // one test are never taken for a retry.
    QString save(const char* table, const QStringList& ids,
                 const std::optional<QString>& family = std::nullopt) {
        return refusalOf([&] {
            arrangement.saveCataloguePositions(QString::fromLatin1(table), ids,
                                               QStringLiteral("op-%1").arg(++m_ops), family);
        });
    }
    // Writes the active products as id and position in order, "a0 b1 c2 d3 e4" after SetUp.
    // group_concat gives NULL when there are no rows, hence the fallback to an empty string.
    QString positions() {
        return sql::text(db(), "SELECT group_concat(id || position, ' ') FROM "
                               "(SELECT id, position FROM products WHERE active = 1 ORDER BY position, id)")
            .value_or(QString());
    }

    CatalogueArrangement arrangement{*store};
    int m_ops = 0;
};

} // namespace

TEST_F(ButtonOrderTest, SortModesAndTheirTieBreaks) {
    // "Agua" and "ÁGUA" share one search key, so only their ids tell them apart.
    const QList<Product> products = {product("x2", "ÁGUA", 1), product("x1", "Agua", 1),
                                     product("y", "Zumo", 0, true), product("z", "Café", 1, true)};
    // x1 and y are missing here on purpose: without a count they come after the products that have
    // one.
    const QHash<QString, qint64> popularity = {{QStringLiteral("z"), 9}, {QStringLiteral("x2"), 3}};
    struct Case {
        const char* mode; // null: the option is unset
        QStringList expected;
    };
    const QList<Case> cases = {
        {nullptr, {"y", "x1", "x2", "z"}},     {"manual", {"y", "x1", "x2", "z"}},
        {"az", {"x1", "x2", "z", "y"}},        {"za", {"y", "z", "x1", "x2"}},
        {"favorites", {"z", "y", "x1", "x2"}}, {"popular", {"z", "x2", "x1", "y"}},
    };
    // By position, y (0) leads and the three at 1 go by name, then id. In "za" the names are
    // reversed but x1 still precedes x2, so the id tie-break stays ascending. Favourites are
    // ordered by name: Café comes before Zumo although Zumo has the lower position. In "popular",
    // z (9) and x2 (3) lead and the uncounted rest follow by name.
    for (const Case& c : cases) {
        // Clears the previous case's value, so that the null mode really runs with the option
        // unset.
        db().exec("DELETE FROM settings WHERE key = 'tpv.ordenArticulos'");
        if (c.mode)
            setOption("tpv.ordenArticulos", c.mode);
        else
            TpvOperations(*store).loadTpvConfig();
        EXPECT_EQ(sorted(products, popularity), c.expected) << (c.mode ? c.mode : "unset");
    }
    // The best-sellers view wins over the option.
    setOption("tpv.ordenArticulos", "az");
    EXPECT_EQ(sorted(products, popularity, /*popular=*/true), (QStringList{"z", "x2", "x1", "y"}));
}

TEST_F(ButtonOrderTest, SavingOneFamilyKeepsTheSlotsOfTheOther) {
    // Starts from a mode other than manual, so that the switch made by the save can be seen.
    setOption("tpv.ordenArticulos", "az");
    EXPECT_EQ(save("products", {"e", "a", "c"}, QStringLiteral("f1")), kPassed);
    // Family f1 holds slots 0, 2 and 4, and its new order e, a, c is dealt into them in turn.
    // Products b and d of f2 stay at 1 and 3.
    EXPECT_EQ(positions(), QStringLiteral("e0 b1 a2 d3 c4"));
    // A hand-made order would not show under "az", so saving also sets the mode to manual. The
    // check below finds it in the loaded configuration too, without a reload by the test.
    EXPECT_EQ(store->setting(QStringLiteral("tpv.ordenArticulos")), QStringLiteral("manual"));
    EXPECT_EQ(TpvOperations(*store).tpvText(QStringLiteral("ordenArticulos")), QStringLiteral("manual"));
    EXPECT_EQ(sql::text(db(), "SELECT detail FROM audit WHERE action = 'catalogueReordered'"),
              QStringLiteral("3 botones · familia f1"));

    // Without a family the list has to name all active products, and they are numbered from 0.
    EXPECT_EQ(save("products", {"d", "c", "b", "a", "e"}), kPassed);
    EXPECT_EQ(positions(), QStringLiteral("d0 c1 b2 a3 e4"));
    EXPECT_EQ(save("families", {"f2", "f1"}), kPassed);
    EXPECT_EQ(
        sql::text(db(), "SELECT group_concat(id, ' ') FROM (SELECT id FROM families ORDER BY position)"),
        QStringLiteral("f2 f1"));
}

TEST_F(ButtonOrderTest, AListOfAnotherCatalogueIsRefusedWhole) {
    db().exec("UPDATE products SET active = 0 WHERE id = 'e'");
    const QString stale = QStringLiteral("La carta ha cambiado. Recarga antes de ordenar.");
    // The active products are now a, b, c and d. The lists fail in turn for leaving out d, for
    // repeating c at the right length, for naming the inactive e, for naming e within its own
    // family, and for putting a product id among the families.
    EXPECT_EQ(save("products", {"a", "b", "c"}), stale);
    EXPECT_EQ(save("products", {"a", "b", "c", "c"}), stale);
    EXPECT_EQ(save("products", {"a", "b", "c", "e"}), stale);
    EXPECT_EQ(save("products", {"a", "c", "e"}, QStringLiteral("f1")), stale);
    EXPECT_EQ(save("families", {"f1", "b"}), stale);

    const QString invalid = QStringLiteral("Lista no válida.");
    // A family filter has no meaning for the list of families, so the combination is refused.
    EXPECT_EQ(save("families", {"f2", "f1"}, QStringLiteral("f1")), invalid);
    EXPECT_EQ(save("products; DROP TABLE products", {"a"}), invalid);
    // None of the refused lists moved anything; e is absent only because it is inactive. The empty
    // journal below shows that no operation id was used up either.
    EXPECT_EQ(positions(), QStringLiteral("a0 b1 c2 d3"));
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM serviceOperations"), 0);

    signIn(*store, QStringLiteral("w1"));
    EXPECT_THROW(
        arrangement.saveCataloguePositions(QStringLiteral("families"), {"f2", "f1"}, QStringLiteral("w")),
        PermissionDenied);
}

TEST_F(ButtonOrderTest, ARetriedSaveIsAnsweredFromTheJournal) {
    arrangement.saveCataloguePositions(QStringLiteral("families"), {"f2", "f1"}, QStringLiteral("same"));
    // Marks the rows with a value no save of two families would give. A retry that wrote again
    // would leave 0 and 1, so a minimum of 7 proves that it did not.
    db().exec("UPDATE families SET position = 7");
    arrangement.saveCataloguePositions(QStringLiteral("families"), {"f2", "f1"}, QStringLiteral("same"));
    EXPECT_EQ(countOf(db(), "SELECT MIN(position) FROM families"), 7);
    // The same id with the ids in another order is a different request, so it is refused and not
    // answered as a retry.
    EXPECT_EQ(refusalOf([&] {
                  arrangement.saveCataloguePositions(QStringLiteral("families"), {"f1", "f2"},
                                                     QStringLiteral("same"));
              }),
              QStringLiteral("La operación ya tiene otros datos."));
}

TEST_F(ButtonOrderTest, SortModeChoice) {
    const QString invalid = QStringLiteral("Orden no válido.");
    // The flag selects families when true and products when false. "favorites" is therefore
    // invalid here, yet accepted for products further down.
    EXPECT_EQ(refusalOf([&] { arrangement.setCatalogueSort(true, QStringLiteral("favorites")); }), invalid);
    EXPECT_EQ(refusalOf([&] { arrangement.setCatalogueSort(false, QStringLiteral("price")); }), invalid);

    arrangement.setCatalogueSort(false, QStringLiteral("favorites"));
    arrangement.setCatalogueSort(true, QStringLiteral("za"));
    // Each flag writes its own option, and both values can be read without reloading the
    // configuration.
    EXPECT_EQ(TpvOperations(*store).tpvText(QStringLiteral("ordenArticulos")), QStringLiteral("favorites"));
    EXPECT_EQ(TpvOperations(*store).tpvText(QStringLiteral("ordenFamilias")), QStringLiteral("za"));
    EXPECT_EQ(
        countOf(db(), "SELECT COUNT(*) FROM audit WHERE detail = 'Orden de botonera: Favoritos primero'"), 1);

    signIn(*store, QStringLiteral("w1"));
    EXPECT_THROW(arrangement.setCatalogueSort(false, QStringLiteral("az")), PermissionDenied);
}
