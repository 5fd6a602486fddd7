/*
 * Checks PosStore::openOrder, which opens an account at the bar or on a table and can add a first
 * article in the same call. The fixture prepares one product with a price for each tariff, a
 * terrace room with an active and an inactive table, an open shift and a signed-in waiter. Tests
 * then change one of these conditions and look at the account returned, the refusal, or the rows
 * left behind.
 */
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "support/refusal.h"
#include "support/seeds.h"
#include "support/store_fixture.h"
#include "support/store_test.h"
#include "support/temp_database.h"

#include <gmock/gmock.h>

using namespace norvan;
using norvan::test::TempDatabase;

namespace {

class OpenOrder : public test::StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        test::addEmployee(db(), QStringLiteral("w"), StaffRole::waiter);
        test::addEmployee(db(), QStringLiteral("m"), StaffRole::manager);
        test::addProduct(db(), QStringLiteral("cana"));
        // Three different prices, in cents, under the names of the tariffs. No WHERE is needed, as
        // this is the only product seeded here.
        sql::exec(db(), "UPDATE products SET prices = '{\"barra\":200,\"salon\":250,\"terraza\":300}'");
        db().exec("INSERT INTO rooms(id, name, tariff) VALUES ('terraza', 'Terraza', 'terraza')");
        db().exec("INSERT INTO diningTables(id, roomId, name, x, y, seats) VALUES ('t1', 'terraza', 'T1', 0, "
                  "0, 4), "
                  "('gone', 'terraza', 'T9', 0, 0, 4)");
        // The table keeps its row but is inactive, which lets a test tell it from a table that was
        // never there.
        db().exec("UPDATE diningTables SET active = 0 WHERE id = 'gone'");
        // Needed by every successful opening: without an open shift openOrder refuses.
        test::seed(db(), test::ShiftSeed{.id = QStringLiteral("s"), .employeeId = QStringLiteral("w")});
        test::signIn(*store, QStringLiteral("w"));
    }
    // Pass false to get an account with no lines, where the article would only be in the way.
    PosStore::OpenOrderRequest onTable(const char* table, bool withProduct = true) {
        PosStore::OpenOrderRequest request;
        request.tableId = QString::fromLatin1(table);
        if (withProduct)
            request.firstProductId = QStringLiteral("cana");
        return request;
    }
};

} // namespace

// The second tap finds the table's open account, adds its article there and returns the same id.
// Label and tariff are not in the request; they come from the table and its room.
TEST_F(OpenOrder, TwoTapsOnATableGiveOneAccountAtTheTablesTariff) {
    const QString first = store->openOrder(onTable("t1"));
    const QString second = store->openOrder(onTable("t1"));
    EXPECT_EQ(first, second);
    const TabOrder account = *store->order(first);
    // Accepts either way of storing the two articles: one line with quantity 2, or two lines. With
    // one line of quantity 1 it compares 1 with 2 and fails.
    EXPECT_EQ(account.lines.size() == 1 ? account.lines[0].quantity : account.lines.size(), 2)
        << "both articles";
    EXPECT_EQ(account.label, QStringLiteral("T1"));
    EXPECT_EQ(account.tariff, Tariff::terraza);
    EXPECT_EQ(account.tariffId, QStringLiteral("terraza"));
    EXPECT_EQ(account.tables, QStringList{QStringLiteral("t1")});
    EXPECT_EQ(test::countOf(db(), "SELECT COUNT(*) FROM audit WHERE action = 'orderOpened'"), 1);
}

TEST_F(OpenOrder, ASeparateAccountOnAnOccupiedTable) {
    const QString first = store->openOrder(onTable("t1", false));
    PosStore::OpenOrderRequest separate = onTable("t1", false);
    separate.separateOnTable = true;
    const QString second = store->openOrder(separate);
    EXPECT_NE(first, second);
    const TabOrder account = *store->order(second);
    // The separate account leaves tableId empty and is linked to the table through its list of
    // tables, from which it still gets the label.
    EXPECT_FALSE(account.tableId);
    EXPECT_EQ(account.label, QStringLiteral("T1"));
    EXPECT_EQ(account.tables, QStringList{QStringLiteral("t1")});
}

// Each step removes the previous obstacle before adding its own, so one reason for refusal is in
// play at a time.
TEST_F(OpenOrder, Refusals) {
    PosStore::OpenOrderRequest bar;
    bar.tariff = Tariff::salon;
    db().exec("UPDATE employees SET permissions = '{\"saleTariff\":false}' WHERE id = 'w'");
    test::signIn(*store, QStringLiteral("w"));
    EXPECT_THROW(store->openOrder(bar), PermissionDenied) << "selling at another tariff needs saleTariff";
    bar.tariff = Tariff::barra;
    // Back at the bar tariff the missing permission no longer matters, which leaves the number of
    // guests: 101 is refused and 100 is accepted.
    bar.guests = 101;
    EXPECT_EQ(test::refusalOf([&] { store->openOrder(bar); }),
              QStringLiteral("Número de comensales no válido."));
    bar.guests = 100;
    EXPECT_EQ(test::refusalOf([&] { store->openOrder(bar); }), test::kPassed);
    EXPECT_EQ(test::refusalOf([&] { store->openOrder(onTable("gone")); }),
              QStringLiteral("La mesa no existe."));
    EXPECT_EQ(test::refusalOf([&] { store->openOrder(onTable("nowhere")); }),
              QStringLiteral("La mesa no existe."));
    PosStore::OpenOrderRequest unknownTariff;
    unknownTariff.tariffId = QStringLiteral("retired");
    // The manager signs in because the waiter lacks saleTariff by now and might be refused for
    // that instead of for the unknown tariff.
    test::signIn(*store, QStringLiteral("m"));
    EXPECT_EQ(test::refusalOf([&] { store->openOrder(unknownTariff); }),
              QStringLiteral("Tarifa no disponible."));

    // Opened while the shift is still open, so that the later call would have an account to join.
    const QString open = store->openOrder(onTable("t1", false));
    db().exec("UPDATE shifts SET closedAt = '2026-01-01T20:00:00.000Z'");
    EXPECT_EQ(test::refusalOf([&] { store->openOrder(onTable("t1")); }),
              QStringLiteral("Abre la caja antes de comenzar el servicio."))
        << "even on a table that has its account";
    // The first article of the refused call was not added to the existing account either.
    EXPECT_EQ(store->order(open)->lines.size(), 0);
}

// Opening and adding the first article succeed or fail together; otherwise a sold-out product
// would leave an empty account behind.
TEST_F(OpenOrder, ARefusedFirstArticleLeavesNoAccount) {
    db().exec("UPDATE products SET soldOut = 1");
    PosStore::OpenOrderRequest bar;
    bar.firstProductId = QStringLiteral("cana");
    EXPECT_THROW(store->openOrder(bar), PosException);
    EXPECT_EQ(test::countOf(db(), "SELECT COUNT(*) FROM orders"), 0);
}

// Repeating the request with its operation id returns the first account instead of opening
// another. The id is tied to the data sent with it, so using it with a different label is refused.
TEST_F(OpenOrder, JournaledOpeningsReplayAndLabelsAreTrimmed) {
    PosStore::OpenOrderRequest bar;
    bar.label = QStringLiteral("  Ana  ");
    bar.operationId = QStringLiteral("op-1");
    const QString id = store->openOrder(bar);
    EXPECT_EQ(store->openOrder(bar), id);
    EXPECT_EQ(test::countOf(db(), "SELECT COUNT(*) FROM orders"), 1);
    EXPECT_EQ(store->order(id)->label, QStringLiteral("Ana"));
    // The account stores the trimmed label, while the audit keeps the text as it was given, spaces
    // included.
    EXPECT_EQ(sql::text(db(), "SELECT detail FROM audit WHERE action = 'orderOpened'"),
              QStringLiteral("  Ana  "));
    bar.label = QStringLiteral("Otra");
    EXPECT_EQ(test::refusalOf([&] { store->openOrder(bar); }),
              QStringLiteral("La operación ya tiene otros datos."));
}
