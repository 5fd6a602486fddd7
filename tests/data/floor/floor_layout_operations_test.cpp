/*
 * Covers what the floor screen asks of the store and the sale options that restrict service. The
 * floor tests work out a table's tariff, the zone to show first, the tables with open accounts and
 * the order of drawings, and then change a table's default tariff under permission, repeat and
 * availability rules. The last test switches options one by one and calls the matching guard.
 * Options are read from loaded configuration, so writing a setting has no effect here until
 * loadTpvConfig runs.
 */
#include "data/floor/floor_layout_operations.h"
#include "data/floor/floor_layout_operations_internal.h"
#include "data/settings/tpv_operations.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "domain/ordinary_send.h"
#include "support/refusal.h"
#include "support/store_fixture.h"
#include "support/temp_database.h"

#include <gmock/gmock.h>

using namespace norvan;
using norvan::test::TempDatabase;

namespace {

// The four tables cover the tariff sources: t1 and t4 have none of their own, t2 uses the custom
// tariff happy and t3 names a built-in one that differs from its zone's.
class FloorQueries : public testing::Test {
protected:
    void SetUp() override {
        store = PosStore::open(temp.path());
        db().exec("INSERT INTO rooms(id, name, tariff, tariffId) VALUES ('salon', 'Salón', 'salon', ''), "
                  "('terraza', 'Terraza', 'terraza', 'happy'), ('old', 'Vieja', 'barra', '')");
        db().exec("UPDATE rooms SET active = 0 WHERE id = 'old'");
        db().exec("INSERT INTO catalogueConfigs(id, kind, name, data) VALUES "
                  "('happy', 'tariff', 'Happy', '{\"rule\":{\"base\":\"barra\",\"cents\":-50}}')");
        db().exec("INSERT INTO diningTables(id, roomId, name, x, y, seats, tariffId) VALUES "
                  "('t1', 'salon', 'M1', 0, 0, 4, ''), ('t2', 'salon', 'M2', 0, 0, 4, 'happy'), "
                  "('t3', 'salon', 'M3', 0, 0, 4, 'terraza'), ('t4', 'terraza', 'T1', 0, 0, 4, '')");
        test::addEmployee(db(), QStringLiteral("m"), StaffRole::manager);
        test::addEmployee(db(), QStringLiteral("w"), StaffRole::waiter);
    }
    SQLite::Database& db() { return internal(*store).database(); }
    // Dereferences the row without a check, so the table id must exist.
    TableTariff tariffOf(const char* table) {
        return FloorLayoutOperationsInternal::tableTariff(
            db(), *sql::row(db(), "SELECT * FROM diningTables WHERE id = ?", table));
    }

    // Declared before the store and so destroyed after it: the database path outlives the store
    // opened on it.
    TempDatabase temp;
    std::unique_ptr<PosStore> store;
};

} // namespace

// t1 has no tariff and neither does its zone by id, so the zone's tariff column gives salon. t2
// takes happy, whose rule has the base barra. t4 gets the same happy through its zone, but there
// the enum is the zone's own column, terraza, and not the base of the rule.
TEST_F(FloorQueries, TableTariffIsTheTablesOwnElseItsZones) {
    EXPECT_EQ(tariffOf("t1"), (TableTariff{Tariff::salon, QStringLiteral("salon")}));
    EXPECT_EQ(tariffOf("t2"), (TableTariff{Tariff::barra, QStringLiteral("happy")}));
    EXPECT_EQ(tariffOf("t3"), (TableTariff{Tariff::terraza, QStringLiteral("terraza")}));
    EXPECT_EQ(tariffOf("t4"), (TableTariff{Tariff::terraza, QStringLiteral("happy")}));
}

TEST_F(FloorQueries, StartZoneAndOpenTables) {
    FloorLayoutOperations floor(*store);
    const QList<Room> rooms = store->rooms();
    EXPECT_EQ(floor.startRoomId(rooms), QStringLiteral("salon"));
    test::setOption(db(), "tpv.salonDefecto", "terraza");
    // The row written above is not seen until the configuration is reloaded; the same holds for
    // the change to 'old' below.
    TpvOperations(*store).loadTpvConfig();
    EXPECT_EQ(floor.startRoomId(rooms), QStringLiteral("terraza"));
    db().exec("UPDATE settings SET value = 'old' WHERE key = 'tpv.salonDefecto'");
    TpvOperations(*store).loadTpvConfig();
    EXPECT_EQ(floor.startRoomId(rooms), QStringLiteral("salon")) << "an archived zone is not shown first";
    EXPECT_EQ(floor.startRoomId({}), std::nullopt);
    // The setting still names the archived zone at this point, so the choice falls to the tables
    // passed in: terraza has one and salon, though first, has none.
    DiningTable onTerrace;
    onTerrace.roomId = QStringLiteral("terraza");
    EXPECT_EQ(floor.startRoomId(rooms, {onTerrace}), QStringLiteral("terraza"))
        << "without a configured zone, the first zone with tables rather than an empty one";

    // o1 sits at t1 and is joined with t3; t1 is recorded in both places but counts once. o2 keeps
    // its orderTables row for t4 after being paid, so the status of the order decides, not the
    // link.
    test::addOpenOrder(db(), QStringLiteral("o1"), QStringLiteral("w"));
    db().exec("UPDATE orders SET tableId = 't1' WHERE id = 'o1'");
    db().exec("INSERT INTO orderTables(orderId, tableId) VALUES ('o1', 't1'), ('o1', 't3')");
    test::addOpenOrder(db(), QStringLiteral("o2"), QStringLiteral("w"));
    db().exec("INSERT INTO orderTables(orderId, tableId) VALUES ('o2', 't4')");
    db().exec("UPDATE orders SET status = 'paid' WHERE id = 'o2'");
    EXPECT_EQ(floor.tablesWithOpenAccounts(), (QSet<QString>{QStringLiteral("t1"), QStringLiteral("t3")}));
    EXPECT_TRUE(PosStoreInternal::tableHasOpenAccount(db(), QStringLiteral("t3"))) << "joined tables count";
    EXPECT_FALSE(PosStoreInternal::tableHasOpenAccount(db(), QStringLiteral("t4")));
}

// The small drawing is inserted first, so insertion order would fail. Its stored 0×0 stands for
// the natural size of a pared, 240×16 = 3840, against 1000×100 = 100000 for b.
TEST_F(FloorQueries, DrawingsComeLargestFirst) {
    db().exec(
        "INSERT INTO catalogueConfigs(id, kind, name, data) VALUES "
        "('a', 'floorItem', 'A', '{\"kind\":\"pared\",\"roomId\":\"salon\",\"width\":0,\"height\":0}'), "
        "('b', 'floorItem', 'B', '{\"kind\":\"pared\",\"roomId\":\"salon\",\"width\":1000,\"height\":100}')");
    const QList<FloorItem> items = FloorLayoutOperations(*store).floorItems();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].id, QStringLiteral("b"));
    EXPECT_EQ(items[1].effectiveWidth() * items[1].effectiveHeight(), 240 * 16);
}

TEST_F(FloorQueries, DefaultTariffOfATable) {
    FloorLayoutOperations floor(*store);
    test::signIn(*store, QStringLiteral("w"));
    // The denied attempt uses op1 and the manager succeeds with the same id below, so a denial
    // does not use up the operation id.
    EXPECT_THROW(
        floor.setTableDefaultTariff(QStringLiteral("t1"), QStringLiteral("happy"), QStringLiteral("op1")),
        PermissionDenied);
    test::signIn(*store, QStringLiteral("m"));
    floor.setTableDefaultTariff(QStringLiteral("t1"), QStringLiteral("happy"), QStringLiteral("op1"));
    floor.setTableDefaultTariff(QStringLiteral("t1"), QStringLiteral("happy"), QStringLiteral("op1"));
    EXPECT_EQ(sql::text(db(), "SELECT tariffId FROM diningTables WHERE id = 't1'"), QStringLiteral("happy"));
    EXPECT_EQ(test::countOf(db(), "SELECT COUNT(*) FROM audit WHERE action = 'tableDefaultTariffChanged'"),
              1);
    EXPECT_EQ(sql::text(db(), "SELECT detail FROM audit WHERE action = 'tableDefaultTariffChanged'"),
              QStringLiteral("M1 · La de la zona → Happy · nuevas cuentas; las abiertas se conservan"));
    // happy is still the tariff of t4's zone, but once archived it can no longer be chosen for a
    // table.
    db().exec("UPDATE catalogueConfigs SET active = 0 WHERE id = 'happy'");
    EXPECT_EQ(test::refusalOf([&] {
                  floor.setTableDefaultTariff(QStringLiteral("t4"), QStringLiteral("happy"),
                                              QStringLiteral("op2"));
              }),
              QStringLiteral("Elige una tarifa disponible."));
    EXPECT_EQ(test::refusalOf([&] {
                  floor.setTableDefaultTariff(QStringLiteral("zz"), QStringLiteral("salon"),
                                              QStringLiteral("op3"));
              }),
              QStringLiteral("Mesa no disponible."));
}

TEST_F(FloorQueries, SaleOptionGuards) {
    TpvOperations tpv(*store);
    // Writes and reloads in one step, because the guards look at the loaded configuration.
    const auto setOption = [&](const char* key, const char* value) {
        test::setOption(db(), QStringLiteral("tpv.") + QLatin1String(key), value);
        tpv.loadTpvConfig();
    };
    TabOrder account;
    OrderLine line;
    line.quantity = 3;
    account.lines = {line};
    setOption("noCobrarSinEnviar", "true");
    // Captures account by reference, so raising sent to 3 later changes the outcome of the same
    // call: 3 - 0 units are pending first, then 3 - 3.
    const auto withoutSending = [&] {
        tpv.guardCheckout(paymentSend(account, true, false, HeldAtClose::served));
    };
    EXPECT_EQ(test::refusalOf(withoutSending),
              QStringLiteral("Configuración: envía antes 3 artículos pendientes a cocina o barra."));
    account.lines[0].sent = 3;
    EXPECT_EQ(test::refusalOf(withoutSending), test::kPassed);

    test::addEmployee(db(), QStringLiteral("owner"), StaffRole::owner);
    test::signIn(*store, QStringLiteral("owner"));
    setOption("noBorrarLineas", "true");
    EXPECT_EQ(test::refusalOf([&] { tpv.guardLineRemoval(true); }), test::kPassed);
    // The same owner passes before this line and is refused after it: in a service session the
    // role alone does not lift the ban on removing lines.
    store->setServiceSession(true);
    EXPECT_EQ(test::refusalOf([&] { tpv.guardLineRemoval(true); }),
              QStringLiteral(
                  "Configuración: no se pueden eliminar líneas. Solo la propiedad con su PIN completo."));
    // The full ban is lifted before the PIN option is tried, otherwise its refusal would come in
    // place of the PermissionDenied expected for the waiter.
    setOption("noBorrarLineas", "false");
    setOption("pinBorrarLineas", "true");
    test::signIn(*store, QStringLiteral("w"));
    EXPECT_THROW(tpv.guardLineRemoval(false), PermissionDenied);
    EXPECT_NO_THROW(tpv.guardLineRemoval(true)) << "sent units are guarded by their own permission";

    EXPECT_NO_THROW(tpv.guardPriceChange());
    EXPECT_NO_THROW(tpv.guardCancelOrder());
    setOption("permitirModificarPrecio", "false");
    setOption("permitirCancelarTicket", "false");
    EXPECT_EQ(test::refusalOf([&] { tpv.guardPriceChange(); }),
              QStringLiteral("Configuración: cambiar precios está desactivado."));
    EXPECT_EQ(
        test::refusalOf([&] { tpv.guardCancelOrder(); }),
        QStringLiteral("Configuración: cancelar cuentas está desactivado. Cóbrala o ciérrala por impago."));
    setOption("pinCambiarMesa", "true");
    EXPECT_THROW(tpv.guardTableChange(), PermissionDenied);
}
