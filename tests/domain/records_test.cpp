/*
 * Checks how staff, products, receipts, rooms and tables are built from database rows, and what
 * their getters derive afterwards. The row builders hold the columns of an early schema, and tests
 * add, null or break columns on copies of them. The common rule is that columns added later may be
 * missing or null and get a default, while a required column or a value of the wrong type throws.
 * The tests then cover copies and layout JSON, where the order of members is part of the expected
 * text.
 */
#include "domain/dining_table.h"
#include "domain/employee.h"
#include "domain/product.h"
#include "domain/receipt.h"
#include "domain/removal_scope.h"
#include "domain/room.h"

#include <gtest/gtest.h>

using namespace norvan;

namespace {

// The row of a first-version database: none of the later columns exists yet.
Row employeeRow() {
    return {{"id", "e1"},     {"name", "Pilar Ruiz"}, {"role", "manager"},   {"salt", "s"},
            {"pinHash", "h"}, {"active", qint64(1)},  {"failed", qint64(0)}, {"lockedUntil", qint64(0)}};
}

// Prices exist for barra and salon but not for terraza, which the price test relies on.
Row productRow() {
    return {{"id", "p1"},         {"name", "Caña"},
            {"family", "f1"},     {"destination", "barra"},
            {"vat", qint64(10)},  {"prices", R"({"barra":180,"salon":200})"},
            {"active", qint64(1)}};
}

Product product(const QString& destination, Json details) {
    Product p;
    p.destination = destination;
    p.details = std::move(details);
    return p;
}

} // namespace

TEST(EnumNames, ReadOnlyTheStoredNames) {
    // Each name written must read back as the same value, because these names are what the rows
    // store. Reading is exact, so the capital in Salon is enough to be refused.
    for (Tariff t : kTariffs)
        EXPECT_EQ(tariffFromName(tariffName(t)), t);
    for (StaffRole r : kStaffRoles)
        EXPECT_EQ(staffRoleFromName(staffRoleName(r)), r);
    for (RemovalScope s : kRemovalScopes)
        EXPECT_EQ(removalScopeFromName(removalScopeName(s)), s);
    EXPECT_THROW(tariffFromName("Salon"), std::invalid_argument);
    EXPECT_THROW(staffRoleFromName("admin"), std::invalid_argument);
    EXPECT_THROW(removalScopeFromName(""), std::invalid_argument);
    // The debug text carries the type in front and is not a stored name, so it cannot be read back
    // with the functions above.
    EXPECT_EQ(debugText(Tariff::salon), QStringLiteral("Tariff.salon"));
    EXPECT_EQ(debugText(StaffRole::owner), QStringLiteral("StaffRole.owner"));
    EXPECT_EQ(debugText(RemovalScope::unsent), QStringLiteral("RemovalScope.unsent"));
}

TEST(Employee, FromRowOfAnOlderSchemaGetsDefaults) {
    Row row = employeeRow();
    row["color"] = QVariant();
    row["permissions"] = QVariant();
    row["servicePinHash"] = QVariant();
    // The first row lacks the later columns and the second has some of them as null; both must
    // give the same employee.
    for (const Row& r : {employeeRow(), row}) {
        const Employee e = Employee::fromRow(r);
        EXPECT_EQ(e.role, StaffRole::manager);
        EXPECT_TRUE(e.active);
        EXPECT_EQ(e.alias, QString());
        EXPECT_EQ(e.color, 0xFF3368A5);
        EXPECT_EQ(e.permissions, Json::object());
        EXPECT_FALSE(e.hasServicePin);
        // With no alias, the short name falls back to the full name.
        EXPECT_EQ(e.shortName(), QStringLiteral("Pilar Ruiz"));
    }
}

TEST(Employee, FromRowOfTheCurrentSchema) {
    Row row = employeeRow();
    row["active"] = qint64(0);
    row["alias"] = "Pili";
    row["color"] = qint64(0xFF2E8B57);
    row["permissions"] = R"({"refund":true})";
    row["servicePinHash"] = "abc";
    const Employee e = Employee::fromRow(row);
    EXPECT_FALSE(e.active);
    EXPECT_EQ(e.shortName(), QStringLiteral("Pili"));
    EXPECT_EQ(e.color, 0xFF2E8B57);
    EXPECT_EQ(e.permissions, Json({{"refund", true}}));
    EXPECT_TRUE(e.hasServicePin);

    row["servicePinHash"] = "";
    EXPECT_FALSE(Employee::fromRow(row).hasServicePin);
    for (const QVariant& notOne : {QVariant("1"), QVariant(qint64(2)), QVariant(qint64(-1))}) {
        row["active"] = notOne; // exactly the integer 1 is true
        EXPECT_FALSE(Employee::fromRow(row).active);
    }

    // The row still grants the refund permission, so the empty permissions further down prove that
    // asManager() drops them along with the owner role. The id is kept, so the result still refers
    // to the same person.
    Employee owner = Employee::fromRow(row);
    owner.role = StaffRole::owner;
    const Employee manager = owner.asManager();
    EXPECT_EQ(manager.role, StaffRole::manager);
    EXPECT_EQ(manager.permissions, Json::object());
    EXPECT_EQ(manager.id, owner.id);
}

TEST(Employee, FromRowRefusesBrokenRows) {
    const struct {
        const char* column;
        QVariant value;
    } broken[] = {
        {"role", "admin"},        {"role", QVariant()},  {"name", QVariant()},
        {"permissions", "todos"}, {"permissions", "[]"}, {"color", "azul"},
    };
    // A null role is refused although null permissions are accepted, since there is no default
    // role to fall back on. Valid JSON is not enough for permissions either: an array throws
    // because an object is needed.
    for (const auto& b : broken) {
        Row row = employeeRow();
        row[QLatin1String(b.column)] = b.value;
        EXPECT_THROW(Employee::fromRow(row), std::invalid_argument) << b.column;
    }
}

TEST(Product, FromRowWithDefaultsAndPrices) {
    const Product p = Product::fromRow(productRow());
    EXPECT_EQ(p.vat, 10);
    EXPECT_EQ(p.details, Json::object());
    EXPECT_FALSE(p.soldOut);
    EXPECT_EQ(p.code, QString());
    EXPECT_EQ(p.position, 0);
    EXPECT_EQ(p.price(Tariff::barra), 180);
    EXPECT_EQ(p.price(Tariff::salon), 200);
    // A tariff without a price throws instead of returning 0, so a product cannot be sold for
    // nothing by mistake.
    EXPECT_THROW(p.price(Tariff::terraza), std::invalid_argument);

    Row current = productRow();
    current["details"] = R"({"favorite":true})";
    current["soldOut"] = qint64(1);
    current["position"] = qint64(4);
    current["code"] = "CA01";
    const Product q = Product::fromRow(current);
    EXPECT_TRUE(q.favorite());
    EXPECT_TRUE(q.soldOut);
    EXPECT_EQ(q.position, 4);
    EXPECT_EQ(q.code, QStringLiteral("CA01"));

    // Null is refused here, unlike in the details column. The other two values are valid JSON, a
    // number and an array, but prices have to be an object keyed by tariff.
    for (const QVariant& prices : {QVariant(), QVariant("180"), QVariant("[180]")}) {
        Row row = productRow();
        row["prices"] = prices;
        EXPECT_THROW(Product::fromRow(row), std::invalid_argument);
    }
    Row badDetails = productRow();
    badDetails["details"] = "sin gluten";
    EXPECT_THROW(Product::fromRow(badDetails), std::invalid_argument);
}

TEST(Product, DetailsGetters) {
    // Without a stored course the destination decides: barra gives 0 and cocina gives 1. An
    // explicit course replaces that default, and one stored as text throws instead of falling back
    // to it.
    EXPECT_EQ(product("barra", {}).course(), 0);
    EXPECT_EQ(product("cocina", {}).course(), 1);
    EXPECT_EQ(product("barra", {{"course", 3}}).course(), 3);
    EXPECT_THROW(product("barra", {{"course", "3"}}).course(), std::invalid_argument);

    const Product rich = product("cocina", {{"destinations", {"cocina", "horno"}},
                                            {"formats", Json::array({{{"name", "Media"}, {"prices", {}}}})},
                                            {"groups", {"g1"}},
                                            {"allergens", {"Gluten", "Huevos"}},
                                            {"askPrice", true}});
    // The list in the details replaces the single destination field; the next line shows the field
    // used when there is no list.
    EXPECT_EQ(rich.destinations(), (QStringList{"cocina", "horno"}));
    EXPECT_EQ(product("barra", {}).destinations(), QStringList{"barra"});
    ASSERT_EQ(rich.formats().size(), 1);
    EXPECT_EQ(rich.formats().first()["name"], "Media");
    EXPECT_EQ(rich.groups(), QStringList{"g1"});
    EXPECT_EQ(rich.allergens(), (QStringList{"Gluten", "Huevos"}));
    EXPECT_TRUE(rich.askPrice());
    EXPECT_FALSE(rich.favorite());
    // Flags need the JSON value true. The number 1 and the text true read as false and do not
    // throw, which differs from the lists below.
    EXPECT_FALSE(product("barra", {{"askPrice", 1}}).askPrice());
    EXPECT_FALSE(product("barra", {{"favorite", "true"}}).favorite());

    // List entries are checked for their type when read: a format must be an object and a group
    // must be text.
    EXPECT_THROW(product("barra", {{"formats", {"Media"}}}).formats(), std::invalid_argument);
    EXPECT_THROW(product("barra", {{"groups", {1}}}).groups(), std::invalid_argument);
}

TEST(Receipt, FromRowCarriesTheSnapshotUnchanged) {
    // The snapshot has b before a and writes 1.0 with its decimal, so sorting members or
    // shortening numbers while reading would show in the comparison below. A null shift is
    // accepted.
    const Row row{{"id", "r1"},
                  {"orderId", "o1"},
                  {"number", "T-000042"},
                  {"label", "Mesa 4"},
                  {"total", qint64(1250)},
                  {"snapshot", R"({"total":1250,"lines":[],"b":1.0,"a":1})"},
                  {"createdAt", "2024-03-05T08:07:00.000Z"},
                  {"shiftId", QVariant()}};
    const Receipt r = Receipt::fromRow(row);
    EXPECT_EQ(r.number, QStringLiteral("T-000042"));
    EXPECT_EQ(r.total, 1250);
    EXPECT_EQ(compactJson(r.snapshot), QStringLiteral(R"({"total":1250,"lines":[],"b":1.0,"a":1})"));

    // These five columns have no default, and a null in any one of them makes the row unreadable.
    for (const char* column : {"id", "number", "label", "total", "snapshot"}) {
        Row broken = row;
        broken[QLatin1String(column)] = QVariant();
        EXPECT_THROW(Receipt::fromRow(broken), std::invalid_argument) << column;
    }
}

TEST(Room, EffectiveTariffCopyAndLayout) {
    const Room room =
        Room::fromRow({{"id", "z1"}, {"name", "Terraza"}, {"tariff", "terraza"}, {"active", qint64(1)}});
    EXPECT_EQ(room.tariff, Tariff::terraza);
    EXPECT_EQ(room.tariffId, QString());
    // No tariff id is set, so the name of the built-in tariff is used.
    EXPECT_EQ(room.effectiveTariff(), QStringLiteral("terraza"));
    EXPECT_THROW(Room::fromRow({{"id", "z1"}, {"name", "T"}, {"tariff", "Terraza"}}), std::invalid_argument);

    // An id that names a built-in tariff moves the enum along with it, so the two cannot disagree.
    const Room salon = room.copyWith({.tariffId = QStringLiteral("salon")});
    EXPECT_EQ(salon.tariff, Tariff::salon);
    EXPECT_EQ(salon.tariffId, QStringLiteral("salon"));
    const Room happy = room.copyWith({.tariffId = QStringLiteral("cfg-happy")});
    // An id that is no built-in name resets the enum to barra, even though the source room had
    // terraza. effectiveTariff() still returns the id, so code that prices by configuration should
    // ask that and not the enum.
    EXPECT_EQ(happy.tariff, Tariff::barra);
    EXPECT_EQ(happy.tariffId, QStringLiteral("cfg-happy"));
    EXPECT_EQ(happy.effectiveTariff(), QStringLiteral("cfg-happy"));
    // Fields left out of the change keep their value, including the tariff id set by the copy
    // before.
    const Room renamed = happy.copyWith({.name = QStringLiteral("Patio")});
    EXPECT_EQ(renamed.name, QStringLiteral("Patio"));
    EXPECT_EQ(renamed.tariffId, QStringLiteral("cfg-happy"));
    EXPECT_EQ(renamed.id, QStringLiteral("z1"));

    // The room has no tariff id of its own, so the layout writes the effective tariff under that
    // member.
    EXPECT_EQ(compactJson(room.toLayoutJson()),
              QStringLiteral(R"({"id":"z1","name":"Terraza","tariffId":"terraza"})"));
}

TEST(DiningTable, RowOfTheFirstSchemaGetsDefaults) {
    // The positions come as a real and as an integer; both are read as floating point.
    const Row firstVersion{{"id", "t1"}, {"roomId", "z1"}, {"name", "4"},
                           {"x", 0.25},  {"y", qint64(1)}, {"seats", qint64(4)}};
    const DiningTable t = DiningTable::fromRow(firstVersion);
    EXPECT_DOUBLE_EQ(t.x, 0.25);
    EXPECT_DOUBLE_EQ(t.y, 1.0);
    EXPECT_EQ(t.gridX, 0);
    EXPECT_EQ(t.shape, QStringLiteral("square"));
    EXPECT_EQ(t.width, 0);
    EXPECT_EQ(t.color, 0);
    EXPECT_EQ(t.tariffId, QString());

    Row nulls = firstVersion;
    for (const char* column : {"gridX", "gridY", "shape", "width", "height", "rotation", "color", "tariffId"})
        nulls[QLatin1String(column)] = QVariant();
    // Compares whole tables, so a null column must give the same default as a missing one in each
    // field that the comparison covers.
    EXPECT_EQ(DiningTable::fromRow(nulls), t);

    // Text is not parsed into a position, and a fraction in an integer column is refused instead
    // of being cut to 1.
    for (const auto& [column, value] : {std::pair{"x", QVariant("0.25")}, std::pair{"seats", QVariant()},
                                        std::pair{"gridX", QVariant(1.5)}}) {
        Row broken = firstVersion;
        broken[QLatin1String(column)] = value;
        EXPECT_THROW(DiningTable::fromRow(broken), std::invalid_argument) << column;
    }
}

TEST(DiningTable, LayoutIgnoresLegacyPositions) {
    DiningTable a;
    a.id = QStringLiteral("t1");
    a.roomId = QStringLiteral("z1");
    a.name = QStringLiteral("4");
    a.seats = 4;
    a.gridX = 120;
    a.gridY = 80;
    a.x = 0.1;
    DiningTable b = a;
    b.id = QStringLiteral("t2");
    b.x = 0.9;
    b.y = 0.9;
    // The ids differ as well as x and y, so sameLayout() compares neither; the tariff id set next
    // does count.
    EXPECT_TRUE(a.sameLayout(b));
    b.tariffId = QStringLiteral("salon");
    EXPECT_FALSE(a.sameLayout(b));

    EXPECT_EQ(DiningTable::defaultWidth("bar"), 210);
    EXPECT_EQ(DiningTable::defaultWidth("rectangle"), 210);
    EXPECT_EQ(DiningTable::defaultWidth("round"), 164);
    EXPECT_EQ(DiningTable::defaultWidth("square"), 164);

    // Width and height are written as the stored 0 and not replaced by defaultWidth(), and the old
    // x and y are left out.
    EXPECT_EQ(
        compactJson(a.toLayoutJson()),
        QStringLiteral(R"({"id":"t1","roomId":"z1","name":"4","seats":4,"gridX":120,"gridY":80,)"
                       R"("shape":"square","width":0,"height":0,"rotation":0,"color":0,"tariffId":""})"));
}
