/*
 * Retires and restores tariffs against a store whose rooms, tables and rules are seeded with plain
 * SQL. The tests act through small helpers and then read rooms, tables, config rows and audit
 * straight from the database, so they check what was really stored. Refusals are compared by their
 * full sentence. The rule map cached on the store is the one state kept beside the database, and
 * it must be loaded after the rows are seeded.
 */
#include "data/catalogue/tariff_management.h"

#include "data/catalogue/catalogue_operations.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "data/store/store_caches.h"
#include "support/refusal.h"
#include "support/store_fixture.h"
#include "support/store_test.h"
#include "support/temp_database.h"

#include <gmock/gmock.h>

using namespace norvan;
using namespace norvan::test;

namespace {

// Names the dependent tariff, so it fits only while the fixture's row is called Happy. Retiring
// and archiving a base must both give this sentence.
const QString kDerivedFromHappyBase =
    QStringLiteral("«Happy» se calcula a partir de esta tarifa. Quita antes esa regla de precio.");

class TariffManagementTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        addEmployee(db(), QStringLiteral("o1"), StaffRole::owner);
        addEmployee(db(), QStringLiteral("w1"), StaffRole::waiter);
        // A zone can point at terraza through either column: r1 does it in tariff with an empty
        // tariffId, r2 in tariffId over a different tariff.
        db().exec("INSERT INTO rooms(id, name, tariff, tariffId) VALUES ('r1', 'Patio', 'terraza', ''), "
                  "('r2', 'Porche', 'salon', 'terraza'), ('r3', 'Barra', 'barra', ''), "
                  "('r4', 'Vieja', 'terraza', '')");
        // r4 also names terraza but is inactive, so a retirement has to pass it by.
        db().exec("UPDATE rooms SET active = 0 WHERE id = 'r4'");
        db().exec("INSERT INTO diningTables(id, roomId, name, x, y, seats, tariffId) VALUES "
                  "('t1', 'r3', 'B1', 0, 0, 2, 'terraza'), ('t2', 'r3', 'B2', 0, 0, 2, '')");
        // Happy is salon plus 10 cents, so salon cannot go while Happy is active. The color key
        // shows later whether unrelated data survives.
        config("happy", "Happy", R"({"color": 5, "rule": {"base": "salon", "cents": 10}})");
        signIn(*store, QStringLiteral("o1"));
        // Happy's row went in by SQL, past the cache. Without this load, the later check that
        // retiring drops the cached rule would pass on an empty map.
        TariffRules(*store).loadTariffRules();
    }

    void config(const char* id, const char* name, const char* data) {
        sql::exec(db(), "INSERT INTO catalogueConfigs(id, kind, name, data) VALUES (?, 'tariff', ?, ?)", id,
                  QString::fromUtf8(name), data);
    }
    QString column(const char* query) { return sql::text(db(), query).value_or(QStringLiteral("<none>")); }
    void retire(const char* id, const char* replacement, const char* operationId) {
        tariffs.retireTariff(QString::fromLatin1(id), QString::fromLatin1(replacement),
                             QString::fromLatin1(operationId));
    }
    void restore(const char* id) { tariffs.restoreTariff(QString::fromLatin1(id)); }
    bool listed(const char* id) {
        for (const Json& tariff : CatalogueOperations(*store).configurations(QStringLiteral("tariff"))) {
            if (tariff.at("id") == id)
                return true;
        }
        return false;
    }

    // Built together with the fixture object, before SetUp runs, so the base class must already
    // hold a store by then.
    TariffManagement tariffs{*store};
};

} // namespace

TEST_F(TariffManagementTest, RetiringMovesLiveZonesAndTablesAndKeepsTheRow) {
    retire("terraza", "salon", "x1");
    // The repeat under the same operation id is accepted although terraza is retired by now. A
    // second real run would add another detail to the audit text compared below.
    retire("terraza", "salon", "x1");
    // r1 and r2 end with salon in both columns, whichever one named terraza before.
    EXPECT_EQ(
        column("SELECT group_concat(id || ':' || tariff || ':' || tariffId, ' ') FROM rooms ORDER BY id"),
        QStringLiteral("r1:salon:salon r2:salon:salon r3:barra: r4:terraza:"));
    EXPECT_EQ(column("SELECT group_concat(id || ':' || tariffId, ' ') FROM diningTables ORDER BY id"),
              QStringLiteral("t1:salon t2:"));
    EXPECT_EQ(
        column("SELECT name || ' ' || data || ' ' || active FROM catalogueConfigs WHERE id = 'terraza'"),
        QStringLiteral("Terraza {} 0"));
    // The counts are the moved rows: r1 and r2 make 2 zones, t1 makes 1 table.
    EXPECT_EQ(column("SELECT group_concat(detail) FROM audit WHERE action = 'tariffRetired'"),
              QStringLiteral("Terraza → salon · 2 zonas y 1 mesas · historial y precios conservados"));
    EXPECT_FALSE(listed("terraza"));
    EXPECT_EQ(tariffs.retiredTariffs(), (QList<Json>{Json{{"id", "terraza"}, {"name", "Terraza"}}}));
}

TEST_F(TariffManagementTest, AnotherEmployeeSignedInMidRetirementRollsItBack) {
    addEmployee(db(), QStringLiteral("o2"), StaffRole::owner);
    // o2 is an owner too, so the refusal cannot come from a missing permission, just from the
    // change of employee during the operation.
    signInAtFirstClockRead(*store, QStringLiteral("o2"));
    EXPECT_EQ(refusalOf([&] { retire("terraza", "salon", "x1"); }),
              QStringLiteral("El empleado ha cambiado. Revisa las tarifas."));
    EXPECT_EQ(column("SELECT tariffId FROM rooms WHERE id = 'r2'"), QStringLiteral("terraza"));
    EXPECT_TRUE(listed("terraza"));
}

TEST_F(TariffManagementTest, ADerivedReplacementLeavesTheBarTariffInTheZoneColumn) {
    // Happy has a rule of its own, so tariff gets barra and tariffId holds happy. A plain
    // replacement such as salon goes into both columns.
    retire("terraza", "happy", "x1");
    EXPECT_EQ(column("SELECT tariff || ':' || tariffId FROM rooms WHERE id = 'r1'"),
              QStringLiteral("barra:happy"));
}

TEST_F(TariffManagementTest, RetireRefusalsWriteNothing) {
    addOpenOrder(db(), QStringLiteral("a1"), QStringLiteral("o1"));
    db().exec("UPDATE orders SET tariffId = 'terraza' WHERE id = 'a1'");
    const QString gone = QStringLiteral("La tarifa ya no está disponible. Actualiza la lista.");
    // A blank operation id gets the same sentence as picking the tariff itself. Salon to barra
    // would be a valid pair but fails because Happy starts from salon. Refused attempts leave
    // nothing behind, so the cases can share x1.
    const struct {
        const char* id;
        const char* replacement;
        const char* operationId;
        QString expected;
    } cases[] = {
        {"barra", "salon", "x1",
         QStringLiteral("La tarifa base de barra se conserva como respaldo. Puedes renombrarla y cambiar sus "
                        "precios.")},
        {"salon", "salon", "x1", QStringLiteral("Elige otra tarifa activa como sustituta.")},
        {"salon", "barra", " ", QStringLiteral("Elige otra tarifa activa como sustituta.")},
        {"nada", "barra", "x1", gone},
        {"terraza", "nada", "x1", gone},
        {"salon", "barra", "x1", kDerivedFromHappyBase},
        {"terraza", "barra", "x1",
         QStringLiteral(
             "Hay cuentas abiertas con esta tarifa. Cóbralas o elige otra tarifa para lo siguiente "
             "antes de retirarla. Lo ya servido no se recalcula.")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(refusalOf([&] { retire(c.id, c.replacement, c.operationId); }), c.expected) << c.id;
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM audit"), 0);
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM catalogueConfigs WHERE active = 0"), 0);

    // With the order paid, the same pair goes through.
    db().exec("UPDATE orders SET status = 'paid' WHERE id = 'a1'");
    retire("terraza", "barra", "x2");
    EXPECT_EQ(column("SELECT tariffId FROM rooms WHERE id = 'r1'"), QStringLiteral("barra"));
}

TEST_F(TariffManagementTest, ArchivingARulesBaseIsRefusedToo) {
    config("vip", "VIP", "{}");
    // The map loaded in SetUp still says salon here, so the refusal has to come from the stored
    // row.
    sql::exec(db(), "UPDATE catalogueConfigs SET data = ? WHERE id = 'happy'",
              QStringLiteral(R"({"rule": {"base": "vip", "cents": 10}})"));
    EXPECT_EQ(refusalOf([&] {
                  CatalogueOperations(*store).archiveCatalogue(QStringLiteral("catalogueConfigs"),
                                                               QStringLiteral("vip"));
              }),
              kDerivedFromHappyBase);
    EXPECT_EQ(column("SELECT active FROM catalogueConfigs WHERE id = 'vip'"), QStringLiteral("1"));
}

TEST_F(TariffManagementTest, RestoringBringsTheRowBackWithItsData) {
    retire("happy", "salon", "x1");
    EXPECT_FALSE(store->caches().tariffRules.contains(QStringLiteral("happy")));
    // Salon can go now because Happy, which is built on it, is already retired.
    retire("salon", "barra", "x2");
    const QString stale =
        QStringLiteral("Su regla de precio parte de una tarifa retirada o que ya se calcula con "
                       "otra regla. Recupera o ajusta antes esa tarifa.");
    EXPECT_EQ(refusalOf([&] { restore("happy"); }), stale);

    restore("salon");
    restore("happy");
    // The JSON comes back without the spaces of the seeded text but with the same keys and values.
    EXPECT_EQ(column("SELECT data || ' ' || active FROM catalogueConfigs WHERE id = 'happy'"),
              QStringLiteral(R"({"color":5,"rule":{"base":"salon","cents":10}} 1)"));
    // The stored rule has no formats key and still loads with formats true, so a missing key means
    // that formats are covered.
    EXPECT_EQ(store->caches().tariffRules.value(QStringLiteral("happy")),
              (TariffRule{QStringLiteral("salon"), 10, std::nullopt, true}));
    EXPECT_EQ(column("SELECT detail FROM audit WHERE action = 'tariffRestored' AND entity = 'happy'"),
              QStringLiteral("Happy · precios originales conservados"));
    EXPECT_EQ(refusalOf([&] { restore("happy"); }), QStringLiteral("La tarifa no está retirada."));
}

TEST_F(TariffManagementTest, RestoringUnderATakenNameIsRefused) {
    retire("terraza", "salon", "x1");
    // Padding, capitals and the accent differ from Terraza, yet the names count as equal.
    config("other", "  TERRAZÁ", "{}");
    EXPECT_EQ(
        refusalOf([&] { restore("terraza"); }),
        QStringLiteral("Ya hay otra tarifa activa con ese nombre. Renómbrala antes de recuperar esta."));
    EXPECT_EQ(column("SELECT active FROM catalogueConfigs WHERE id = 'terraza'"), QStringLiteral("0"));

    signIn(*store, QStringLiteral("w1"));
    EXPECT_EQ(refusalOrDenial([&] { tariffs.retiredTariffs(); }),
              QStringLiteral("PermissionDenied editCatalogue"));
}
