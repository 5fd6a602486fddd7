/*
 * Checks how a batch of floor plan edits is validated and stored. Two tests call the static limit
 * checks on a single table or drawing without a database; the rest send a FloorLayoutChanges
 * through saveFloorLayout on a seeded store and read the result back with SQL. A save is one unit:
 * the edits are audited piece by piece, archives follow, a floorSaved audit row closes it, and one
 * serviceOperations row records the operation id. A refusal or a failed write has to leave none of
 * these behind.
 */
#include "data/floor/floor_layout_operations.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "support/refusal.h"
#include "support/store_fixture.h"
#include "support/store_test.h"
#include "support/temp_database.h"

#include <gmock/gmock.h>

using namespace norvan;
using namespace norvan::test;

namespace {

// The enum is fixed at barra whatever tariff id is given, so a zone sent with 'terraza' and stored
// as terraza shows that the id decides. With an empty id the enum is used.
Room zone(const char* id, const char* name, const char* tariffId = "") {
    return Room{QString::fromLatin1(id), QString::fromUtf8(name), Tariff::barra,
                QString::fromLatin1(tariffId)};
}

DiningTable table(const char* id, const char* roomId, const char* name) {
    DiningTable table;
    table.id = QString::fromLatin1(id);
    table.roomId = QString::fromLatin1(roomId);
    table.name = QString::fromUtf8(name);
    table.seats = 4;
    return table;
}

// Width and height stay 0, which stands for the natural size of the kind: the audit shows 140×44
// for an unsized texto and 90×90 for an unsized sombrilla.
FloorItem drawing(const char* id, const char* roomId, const char* kind = "planta") {
    return FloorItem{.id = QString::fromLatin1(id),
                     .roomId = QString::fromLatin1(roomId),
                     .kind = QString::fromLatin1(kind)};
}

QSet<QString> ids(std::initializer_list<const char*> list) {
    QSet<QString> set;
    for (const char* id : list)
        set.insert(QString::fromLatin1(id));
    return set;
}

// Starts with two active zones, r1 holding table t1 and r2 holding table t2 and drawing d2, plus
// the archived zone old. The expected messages and counts depend on exactly these rows.
class FloorLayoutSave : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        addEmployee(db(), QStringLiteral("o1"), StaffRole::owner);
        db().exec("INSERT INTO rooms(id, name, tariff, tariffId) VALUES ('r1', 'Salón', 'salon', 'salon'), "
                  "('r2', 'Terraza', 'terraza', 'terraza'), ('old', 'Vieja', 'barra', '')");
        db().exec("UPDATE rooms SET active = 0 WHERE id = 'old'");
        db().exec(
            "INSERT INTO diningTables(id, roomId, name, x, y, seats) VALUES ('t1', 'r1', 'M1', 0, 0, 4), "
            "('t2', 'r2', 'T1', 0, 0, 2)");
        db().exec("INSERT INTO catalogueConfigs(id, kind, name, data) VALUES "
                  "('d2', 'floorItem', 'Sombrilla', '{\"roomId\":\"r2\",\"kind\":\"sombrilla\"}')");
        signIn(*store, QStringLiteral("o1"));
    }

    void save(const char* operationId, const FloorLayoutChanges& changes) {
        floor.saveFloorLayout(QString::fromLatin1(operationId), changes);
    }
    // One line per audit row. Sorting by rowid gives the order of writing, and tests compare the
    // whole text, so an extra, missing or swapped row fails them.
    QString audits() {
        QStringList rows;
        for (const Row& row : sql::rows(db(), "SELECT action, entity, detail FROM audit ORDER BY rowid"))
            rows.append(rowText(row, "action") + QLatin1Char(' ') + rowText(row, "entity") +
                        QLatin1Char(' ') + rowTextOr(row, "detail"));
        return rows.join(QLatin1Char('\n'));
    }
    QString column(const char* query) { return sql::text(db(), query).value_or(QStringLiteral("<none>")); }
    void openAccountOn(const char* tableId) {
        addOpenOrder(db(), QStringLiteral("a1"), QStringLiteral("o1"));
        sql::exec(db(), "UPDATE orders SET tableId = ? WHERE id = 'a1'", tableId);
    }

    // Built together with the fixture object, before SetUp runs, so the base class must already
    // hold its store by the end of its own construction.
    FloorLayoutOperations floor{*store};
};

} // namespace

// Limits are probed on both sides: width 64 and height 600 pass together, 63 and 601 do not. The
// last case breaks both seats and rotation and expects the seats message, so the order of the
// checks is tested as well.
TEST(FloorLayoutBounds, Tables) {
    const QString rotation = QStringLiteral("M: giro no válido.");
    const QString size = QStringLiteral("M: el tamaño va de 64 a 600.");
    const struct {
        std::function<void(DiningTable&)> change;
        QString expected;
    } cases[] = {
        {[](DiningTable&) {}, kPassed},
        {[](DiningTable& t) { t.name = QStringLiteral("   "); },
         QStringLiteral("Cada mesa necesita un nombre (hasta 24).")},
        {[](DiningTable& t) { t.name = QString(25, QLatin1Char('m')); },
         QStringLiteral("Cada mesa necesita un nombre (hasta 24).")},
        {[](DiningTable& t) { t.seats = 51; }, QStringLiteral("M: plazas entre 1 y 50.")},
        {[](DiningTable& t) { t.shape = QStringLiteral("oval"); }, QStringLiteral("M: forma no válida.")},
        {[](DiningTable& t) { t.gridY = 5001; }, QStringLiteral("M: posición fuera del plano.")},
        {[](DiningTable& t) { t.width = 63; }, size},
        {[](DiningTable& t) { t.height = 601; }, size},
        {[](DiningTable& t) { t.width = 64, t.height = 600, t.rotation = 135; }, kPassed},
        {[](DiningTable& t) { t.rotation = 180; }, rotation},
        {[](DiningTable& t) { t.color = 0x100000000LL; }, QStringLiteral("M: color no válido.")},
        {[](DiningTable& t) { t.seats = 0, t.rotation = 180; }, QStringLiteral("M: plazas entre 1 y 50.")},
    };
    for (qsizetype at = 0; at < qsizetype(std::size(cases)); ++at) {
        // Each case gets a fresh valid table, so changes do not add up. The padded name shows that
        // messages use the trimmed text: ' M ' is reported as 'M:'.
        DiningTable t = table("t", "r", " M ");
        cases[at].change(t);
        EXPECT_EQ(refusalOf([&] { FloorLayoutOperations::checkTable(t); }), cases[at].expected)
            << "case " << at;
    }
}

TEST(FloorLayoutBounds, Drawings) {
    const struct {
        std::function<void(FloorItem&)> change;
        QString expected;
    } cases[] = {
        {[](FloorItem&) {}, kPassed},
        {[](FloorItem& i) { i.kind = QStringLiteral("sofa"); }, QStringLiteral("Tipo de dibujo no válido.")},
        {[](FloorItem& i) {
             // 33 characters with the spaces but 30 once trimmed: the limit applies to the trimmed
             // length.
             i.label = QStringLiteral("  ") + QString(30, QLatin1Char('x')) + QStringLiteral(" ");
         },
         kPassed},
        {[](FloorItem& i) { i.label = QString(31, QLatin1Char('x')); },
         QString(31, QLatin1Char('x')) + QStringLiteral(": el texto va hasta 30 caracteres.")},
        {[](FloorItem& i) { i.gridX = -1; }, QStringLiteral("Planta: posición fuera del plano.")},
        {[](FloorItem& i) { i.height = 15; }, QStringLiteral("Planta: el tamaño va de 16 a 1200.")},
        {[](FloorItem& i) { i.width = 1201; }, QStringLiteral("Planta: el tamaño va de 16 a 1200.")},
        {[](FloorItem& i) { i.rotation = 180; }, kPassed},
        {[](FloorItem& i) { i.rotation = 50; }, QStringLiteral("Planta: giro no válido.")},
        {[](FloorItem& i) { i.rotation = 360; }, QStringLiteral("Planta: giro no válido.")},
        {[](FloorItem& i) { i.color = -1; }, QStringLiteral("Planta: color no válido.")},
    };
    for (qsizetype at = 0; at < qsizetype(std::size(cases)); ++at) {
        FloorItem item = drawing("d", "r");
        cases[at].change(item);
        EXPECT_EQ(refusalOf([&] { FloorLayoutOperations::checkItem(item); }), cases[at].expected)
            << "case " << at;
    }
}

// One save creates zone r3, moves t2 and d2 into it and archives r2, which they leave. Archiving
// passes because the check for remaining tables and drawings takes the moves in the same request
// into account.
TEST_F(FloorLayoutSave, WritesEveryKindAndAuditsInOrder) {
    // t2 is stored in r2, so this is a move. Its audit line adds the old zone by id and the new
    // one by name; the new table t3 gets no such part.
    DiningTable moved = table("t2", "r3", "  T1 ");
    moved.shape = QStringLiteral("bar");
    moved.gridX = 500;
    moved.gridY = 325;
    // Width is set and height is not, so the audited size is 100×154: each side falls back on its
    // default separately.
    DiningTable added = table("t3", "r1", "M2");
    added.width = 100;
    added.rotation = 45;
    added.tariffId = QStringLiteral("terraza");
    FloorItem label = drawing("d1", "r3", "texto");
    // The padding tells the stored copies apart: the name column and the audit hold the 30 trimmed
    // characters, while the JSON data keeps the label as entered.
    label.label = QStringLiteral("  ") + QString(30, QLatin1Char('x')) + QStringLiteral(" ");
    label.rotation = 180;
    FloorItem umbrella = drawing("d2", "r3", "sombrilla");
    // r3 comes before r1 and d2 before d1 here, yet the audit expects r1, r3 and d1, d2: the order
    // of the caller's edits must not show in the trail.
    save("op1", {.rooms = {zone("r3", " Patio ", "terraza"), zone("r1", "SALON")},
                 .tables = {moved, added},
                 .items = {umbrella, label},
                 .archivedRooms = ids({"r2"})});

    EXPECT_EQ(audits(),
              QStringLiteral("roomSaved r1 SALON · barra\n"
                             "roomSaved r3 Patio · terraza\n"
                             "tableSaved t2 T1 · 4 plazas · bar · 210×154 · 0° · zona r2 → Patio\n"
                             "tableSaved t3 M2 · 4 plazas · square · 100×154 · 45°\n"
                             "floorItemSaved d1 Texto «") +
                  QString(30, QLatin1Char('x')) +
                  QStringLiteral("» · Patio · 140×44 · 180°\n"
                                 "floorItemSaved d2 Sombrilla «Sombrilla» · Patio · 90×90 · 0°\n"
                                 "catalogueArchived r2 rooms\n"
                                 "floorSaved floor 2 zonas, 2 mesas y 2 dibujos guardados · 1 archivados"));
    // r1 was seeded as salon. Its edit carries no tariff id, so both columns become barra from the
    // enum instead of keeping the stored tariff.
    EXPECT_EQ(
        column("SELECT name || ' ' || tariff || ' ' || tariffId || ' ' || active FROM rooms WHERE id = 'r1'"),
        QStringLiteral("SALON barra barra 1"));
    EXPECT_EQ(column("SELECT name || ' ' || tariff || ' ' || tariffId FROM rooms WHERE id = 'r3'"),
              QStringLiteral("Patio terraza terraza"));
    EXPECT_EQ(column("SELECT active FROM rooms WHERE id = 'r2'"), QStringLiteral("0"));
    const auto t2 = sql::row(db(), "SELECT * FROM diningTables WHERE id = 't2'");
    EXPECT_EQ(rowText(*t2, "name"), QStringLiteral("T1"));
    EXPECT_EQ(rowText(*t2, "roomId"), QStringLiteral("r3"));
    EXPECT_DOUBLE_EQ(rowReal(*t2, "x"), 0.5);
    EXPECT_DOUBLE_EQ(rowReal(*t2, "y"), 0.5);
    EXPECT_EQ(column("SELECT tariffId FROM diningTables WHERE id = 't3'"), QStringLiteral("terraza"));
    EXPECT_EQ(column("SELECT name FROM catalogueConfigs WHERE id = 'd1'"), QString(30, QLatin1Char('x')));
    // Width and height stay 0 here although the audit shows 140×44, so the natural size is not
    // stored. The text is compared as it is, which makes the key order matter too.
    EXPECT_EQ(column("SELECT data FROM catalogueConfigs WHERE id = 'd1'"),
              QStringLiteral(R"({"roomId":"r3","kind":"texto","label":"  )") + QString(30, QLatin1Char('x')) +
                  QStringLiteral(R"( ","gridX":0,"gridY":0,"width":0,"height":0,"rotation":180,"color":0})"));
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM serviceOperations"), 1);
}

// An empty request is a valid save and not a refusal: it still takes up its operation id and
// leaves the closing audit row, with zero counts.
TEST_F(FloorLayoutSave, EmptySaveStillAuditsAndJournals) {
    save("op1", {});
    EXPECT_EQ(audits(),
              QStringLiteral("floorSaved floor 0 zonas, 0 mesas y 0 dibujos guardados · 0 archivados"));
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM serviceOperations"), 1);
}

// The cases share one database, which works because each refusal leaves it as seeded. Name clashes
// ignore case, accents and outer spaces: '  terrazá ' meets Terraza and 'm1 ' meets M1. Archiving
// r2 shows the order of the checks: alone it is stopped by its table, together with t2 by its
// drawing, and with both zones emptied by the rule that one zone must remain.
TEST_F(FloorLayoutSave, RefusalsWriteNothing) {
    const struct {
        FloorLayoutChanges changes;
        QString expected;
    } cases[] = {
        {{.rooms = {zone("r1", "Salón"), zone("r1", "Otra")}},
         QStringLiteral("Hay cambios repetidos en el plano.")},
        {{.tables = {table("t1", "r1", "M1")}, .archivedTables = ids({"t1"})},
         QStringLiteral("Hay cambios repetidos en el plano.")},
        {{.rooms = {zone("r9", " ")}}, QStringLiteral("Cada zona necesita un nombre (hasta 40).")},
        {{.rooms = {zone("old", "Vieja")}}, QStringLiteral("Una zona ya está archivada.")},
        {{.rooms = {zone("r9", "Nueva", "vip")}}, QStringLiteral("Elige una tarifa válida para Nueva.")},
        {{.archivedRooms = ids({"old"})}, QStringLiteral("Esa zona no está disponible.")},
        {{.rooms = {zone("r9", "  terrazá ")}}, QStringLiteral("Ya hay una zona llamada «terrazá».")},
        {{.rooms = {zone("r1", "Terraza")}}, QStringLiteral("Ya hay una zona llamada «Terraza».")},
        {{.tables = {table("t9", "r1", "m1 ")}}, QStringLiteral("Ya existe una mesa llamada «m1» en Salón.")},
        {{.tables = {table("t9", "old", "M9")}}, QStringLiteral("La zona de M9 no está disponible.")},
        {{.archivedTables = ids({"nope"})}, QStringLiteral("Esa mesa no está disponible.")},
        {{.archivedRooms = ids({"r2"})}, QStringLiteral("Archiva o traslada antes las mesas de Terraza.")},
        {{.archivedRooms = ids({"r2"}), .archivedTables = ids({"t2"})},
         QStringLiteral("Quita antes los dibujos de Terraza.")},
        {{.archivedRooms = ids({"r1", "r2"}),
          .archivedTables = ids({"t1", "t2"}),
          .archivedItems = ids({"d2"})},
         QStringLiteral("Debe quedar al menos una zona.")},
        {{.items = {drawing("d9", "old")}}, QStringLiteral("La zona de un dibujo no está disponible.")},
        {{.archivedItems = ids({"d9"})}, QStringLiteral("Ese dibujo no está disponible.")},
    };
    for (qsizetype at = 0; at < qsizetype(std::size(cases)); ++at) {
        // A new operation id per case, op0 to op15, keeps a refusal from being confused with a
        // reused id. The temporary behind qPrintable lives until the end of the full expression,
        // so its pointer stays valid during the save.
        EXPECT_EQ(refusalOf([&] { save(qPrintable(QStringLiteral("op%1").arg(at)), cases[at].changes); }),
                  cases[at].expected)
            << "case " << at;
    }
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM audit"), 0);
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM serviceOperations"), 0);
}

TEST_F(FloorLayoutSave, ArchivingAZoneWithEverythingInIt) {
    save("op1", {.archivedRooms = ids({"r2"}), .archivedTables = ids({"t2"}), .archivedItems = ids({"d2"})});
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM rooms WHERE active = 1"), 1);
    // Tables and zones are both audited as catalogueArchived, which is why it appears twice; a
    // drawing is audited as floorItemRemoved.
    EXPECT_EQ(column("SELECT group_concat(action, ',') FROM audit"),
              QStringLiteral("catalogueArchived,floorItemRemoved,catalogueArchived,floorSaved"));
    EXPECT_EQ(column("SELECT detail FROM audit WHERE action = 'floorItemRemoved'"),
              QStringLiteral("Sombrilla"));

    // The last stored zone goes when the same save makes another and moves everything there.
    save("op2",
         {.rooms = {zone("r9", "Nueva")}, .tables = {table("t1", "r9", "M1")}, .archivedRooms = ids({"r1"})});
    // r1 and r2 are both archived by now. The rule that one zone must remain looks at the outcome
    // of the save, so r9 counts although it did not exist before it.
    EXPECT_EQ(column("SELECT group_concat(id) FROM rooms WHERE active = 1"), QStringLiteral("r9"));
}

TEST_F(FloorLayoutSave, OpenAccountsKeepTheirTableInItsZone) {
    openAccountOn("t1");
    DiningTable t1 = table("t1", "r2", "M1");
    EXPECT_EQ(
        refusalOf([&] { save("op1", {.tables = {t1}}); }),
        QStringLiteral("M1 tiene una cuenta abierta. Cóbrala o trasládala antes de cambiarla de zona."));
    EXPECT_EQ(refusalOf([&] { save("op2", {.archivedTables = ids({"t1"})}); }),
              QStringLiteral("M1 tiene una cuenta abierta. Resuélvela antes de archivar la mesa."));
    t1.roomId = QStringLiteral("r1");
    t1.width = 200;
    save("op3", {.tables = {t1}});
    EXPECT_EQ(column("SELECT width FROM diningTables WHERE id = 't1'"), QStringLiteral("200"));
    // The stored table of r2 is T1, so M1 is free there: names are unique within a zone, not
    // across the floor.
    save("op4", {.tables = {table("t9", "r2", "M1")}});
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM diningTables WHERE name = 'M1'"), 2)
        << "same name, other zone";
}

// The second call holds the same edits in another order and must pass as a repeat, so the
// comparison with the journalled request cannot depend on list order. The third reuses the id with
// other content and is refused.
TEST_F(FloorLayoutSave, RepeatedSaveInAnotherOrderAppliesOnce) {
    const FloorLayoutChanges changes{.rooms = {zone("r3", "Patio"), zone("r1", "Salón")},
                                     .tables = {table("t3", "r3", "P1"), table("t4", "r3", "P2")},
                                     .items = {drawing("d3", "r3"), drawing("d4", "r1")}};
    save("op1", changes);
    save("op1", {.rooms = {zone("r1", "Salón"), zone("r3", "Patio")},
                 .tables = {table("t4", "r3", "P2"), table("t3", "r3", "P1")},
                 .items = {drawing("d4", "r1"), drawing("d3", "r3")}});
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM audit WHERE action = 'floorSaved'"), 1);
    EXPECT_EQ(refusalOf([&] { save("op1", {.rooms = {zone("r3", "Patio 2")}}); }),
              QStringLiteral("La operación ya tiene otros datos."));
}

// o2 is an owner too, so the refusal comes from the change of identity during the save and not
// from a missing permission.
TEST_F(FloorLayoutSave, AnotherEmployeeSignedInMidSaveRollsItBack) {
    addEmployee(db(), QStringLiteral("o2"), StaffRole::owner);
    // Must be set up before the save: the switch happens when the store first reads its clock,
    // once the save is under way.
    signInAtFirstClockRead(*store, QStringLiteral("o2"));
    EXPECT_EQ(refusalOf([&] { save("op1", {.rooms = {zone("r3", "Patio")}}); }),
              QStringLiteral("El empleado ha cambiado. Revisa el plano y vuelve a guardarlo."));
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM rooms WHERE id = 'r3'"), 0);
}

// The failure is placed at the closing audit row, which comes after the audit rows of the
// individual edits, so the test covers a rollback of work already done and not an early refusal.
TEST_F(FloorLayoutSave, RefusedFinalAuditRollsEverythingBack) {
    db().exec("CREATE TRIGGER refuse_floor BEFORE INSERT ON audit WHEN NEW.action = 'floorSaved' "
              "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_ANY_THROW(save("op1", {.rooms = {zone("r3", "Patio")},
                                  .tables = {table("t3", "r3", "P1")},
                                  .items = {drawing("d3", "r3")},
                                  .archivedTables = ids({"t2"})}));
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM rooms WHERE id = 'r3'"), 0);
    // Covers two things in one count: t3 must not exist and t2 must still be active.
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM diningTables WHERE id = 't3' OR active = 0"), 0);
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM catalogueConfigs WHERE id = 'd3'"), 0);
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM audit"), 0);
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM serviceOperations"), 0);
}
