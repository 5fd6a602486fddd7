/*
 * Checks the arithmetic of a single order line first, then that of the account holding a list of
 * such lines. A line derives its total from quantity, unit price, discount and details, and the
 * account sums those results, so voided and negative lines have to count the same way in both.
 * Strictness differs by source: a broken row or a malformed list in the details throws, while a
 * details value of the wrong type in the number and id getters reads as absent. The account's own
 * column readers give an empty result on damage instead of throwing.
 */
#include "domain/order_line.h"
#include "domain/tab_order.h"

#include <gtest/gtest.h>

using namespace norvan;

namespace {

// Fields not set here keep their OrderLine defaults, and the expected numbers depend on that: no
// discount, not voided and nothing sent. Each line gets the same id, so a test that tells lines
// apart must assign its own.
OrderLine line(qint64 quantity, qint64 unitCents, Json details = Json::object()) {
    OrderLine l;
    l.id = QStringLiteral("l");
    l.name = QStringLiteral("Caña");
    l.destination = QStringLiteral("barra");
    l.quantity = quantity;
    l.unitCents = unitCents;
    l.details = std::move(details);
    return l;
}

} // namespace

TEST(OrderLine, TotalHonoursDiscountVoidAndNegative) {
    OrderLine l = line(3, 250);
    l.discount = 50;
    // 3 × 250 = 750, less the discount of 50, is 700. The sign is applied after the discount,
    // which gives -700 and not -800, and voiding outranks both.
    EXPECT_EQ(l.total(), 700);
    l.details["negative"] = true;
    EXPECT_EQ(l.total(), -700);
    l.voided = true;
    EXPECT_EQ(l.total(), 0);

    // Only the JSON value true makes a line subtract.
    for (const Json& notTrue : {Json(1), Json("true"), Json(nullptr)})
        EXPECT_EQ(line(1, 100, {{"negative", notTrue}}).total(), 100) << notTrue.dump();
}

TEST(OrderLine, RemovedTotalSharesTheDiscountPerUnit) {
    OrderLine l = line(3, 250);
    l.discount = 100;
    // The whole line is worth 750 - 100 = 650, so one unit is 216.67 and rounds to 217. Three
    // single results would add up to 651, so removing all units has to be computed in one step to
    // match total() exactly.
    EXPECT_EQ(l.removedTotal(1), 217);
    EXPECT_EQ(l.removedTotal(3), 650);
    EXPECT_EQ(l.removedTotal(3), l.total());
    l.details["negative"] = true;
    EXPECT_EQ(l.removedTotal(1), -217);
    EXPECT_EQ(l.removedTotal(3), l.total());

    // A hand-built line without units must not divide by zero.
    EXPECT_THROW(line(0, 250).removedTotal(1), std::invalid_argument);
}

TEST(OrderLine, RemovableUnitsPerScope) {
    OrderLine l = line(5, 100);
    l.sent = 2;
    // The scopes split the line without overlap: 2 sent plus 3 unsent make the 5 units of the
    // whole.
    EXPECT_EQ(l.removableUnits(RemovalScope::all), 5);
    EXPECT_EQ(l.removableUnits(RemovalScope::sent), 2);
    EXPECT_EQ(l.removableUnits(RemovalScope::unsent), 3);
}

TEST(OrderLine, DetailsGetters) {
    OrderLine plain = line(2, 100);
    plain.sent = 2;
    // Without a list in the details, destinations() falls back to the line's single destination
    // field. kitchenSent() equals sent here because nothing marks the line as served locally.
    EXPECT_EQ(plain.destinations(), QStringList{"barra"});
    EXPECT_EQ(plain.optionsText(), QString());
    EXPECT_TRUE(plain.allergens().isEmpty());
    EXPECT_EQ(plain.kitchenSent(), 2);

    OrderLine rich =
        line(2, 100,
             {{"options", Json::array({{{"name", "Sin hielo"}}, {{"name", "Doble"}}, {{"id", "x"}}})},
              {"destinations", {"barra", "cocina"}},
              {"allergens", {"Gluten"}},
              {"servedLocally", true}});
    rich.sent = 2;
    // The third option has an id but no name, so it is left out of the text and adds no stray
    // separator.
    EXPECT_EQ(rich.optionsText(), QStringLiteral("Sin hielo, Doble"));
    EXPECT_EQ(rich.destinations(), (QStringList{"barra", "cocina"}));
    EXPECT_EQ(rich.allergens(), QStringList{"Gluten"});
    EXPECT_TRUE(rich.servedLocally());
    // Two units are sent, yet none counts for the kitchen once servedLocally is true.
    EXPECT_EQ(rich.kitchenSent(), 0);

    // Lists are checked when the getter runs, since the builder just stores the details. A bare
    // text in place of the array is refused, and so is an array with a single entry that is not
    // text; the valid entries are not returned on their own.
    EXPECT_THROW(line(1, 1, {{"allergens", "Gluten"}}).allergens(), std::invalid_argument);
    EXPECT_THROW(line(1, 1, {{"destinations", {"barra", 3}}}).destinations(), std::invalid_argument);
}

TEST(OrderLine, StoredDetailsReadWithTheirDefaults) {
    // Missing keys give zero for numbers and empty text for the family. The product id and the
    // local order time come back as nullopt, so a caller can tell that no value was stored.
    const OrderLine plain = line(1, 100);
    EXPECT_EQ(plain.discountDetail(), 0);
    EXPECT_EQ(plain.invitation(), 0);
    EXPECT_EQ(plain.round(), 0);
    EXPECT_EQ(plain.productId(), std::nullopt);
    EXPECT_EQ(plain.family(), QString());
    EXPECT_EQ(plain.localOrderedAt(), std::nullopt);
    EXPECT_FALSE(plain.roundStamped());

    // The discount key in the details is read through discountDetail() and is separate from the
    // line's discount field, which fromRow() fills from its own column.
    const OrderLine stamped = line(1, 100,
                                   {{"discount", 30},
                                    {"invitation", 20},
                                    {"round", 3},
                                    {"productId", "cana"},
                                    {"family", "Bebidas"},
                                    {"localOrderedAt", "2026-05-15T21:00:00.000Z"},
                                    {"localOrderedBy", "Ana"},
                                    {"roundAt", "2026-05-15T21:05:00.000Z"}});
    EXPECT_EQ(stamped.discountDetail(), 30);
    EXPECT_EQ(stamped.invitation(), 20);
    EXPECT_EQ(stamped.round(), 3);
    EXPECT_EQ(stamped.productId(), QStringLiteral("cana"));
    EXPECT_EQ(stamped.family(), QStringLiteral("Bebidas"));
    EXPECT_EQ(stamped.localOrderedAt(), QStringLiteral("2026-05-15T21:00:00.000Z"));
    EXPECT_EQ(stamped.localOrderedBy(), QStringLiteral("Ana"));
    EXPECT_TRUE(stamped.roundStamped());

    // Values of another type read as absent.
    const OrderLine odd = line(1, 100, {{"discount", "30"}, {"productId", 7}, {"round", 1.5}});
    // Nothing is converted: the text 30 does not become a number, and 1.5 is not cut down to round
    // 1.
    EXPECT_EQ(odd.discountDetail(), 0);
    EXPECT_EQ(odd.productId(), std::nullopt);
    EXPECT_EQ(odd.round(), 0);
}

TEST(OrderLine, FromRowDefaultsColumnsOfLaterVersions) {
    // The columns exist here but hold null, which must load like a column that is absent.
    const Row firstVersion{{"id", "l1"},
                           {"orderId", "o1"},
                           {"productId", "p1"},
                           {"name", "Caña"},
                           {"quantity", qint64(2)},
                           {"sent", qint64(1)},
                           {"unitCents", qint64(180)},
                           {"vat", qint64(10)},
                           {"destination", "barra"},
                           {"note", ""},
                           {"voided", qint64(0)},
                           {"details", QVariant()},
                           {"course", QVariant()},
                           {"seat", QVariant()},
                           {"discount", QVariant()},
                           {"extraRound", QVariant()}};
    const OrderLine l = OrderLine::fromRow(firstVersion);
    EXPECT_EQ(l.name, QStringLiteral("Caña"));
    EXPECT_EQ(l.quantity, 2);
    EXPECT_EQ(l.sent, 1);
    EXPECT_EQ(l.unitCents, 180);
    EXPECT_EQ(l.details, Json::object());
    EXPECT_EQ(l.course, 1);
    EXPECT_EQ(l.seat, 0);
    EXPECT_EQ(l.discount, 0);
    EXPECT_FALSE(l.extraRound);
    EXPECT_FALSE(l.voided);
    // 2 × 180 = 360, with the null discount counted as zero.
    EXPECT_EQ(l.total(), 360);

    Row voided = firstVersion;
    voided["voided"] = qint64(1);
    voided["extraRound"] = qint64(1);
    // A stored course of 0 is a real value and stays 0, whereas a null course became 1 above.
    // Treating zero as missing would move such lines to the first course.
    voided["course"] = qint64(0);
    EXPECT_TRUE(OrderLine::fromRow(voided).voided);
    EXPECT_TRUE(OrderLine::fromRow(voided).extraRound);
    EXPECT_EQ(OrderLine::fromRow(voided).course, 0);
}

TEST(OrderLine, FromRowRefusesBrokenRows) {
    // This row lacks course, seat, discount and extraRound altogether, and still has to load. The
    // assertion matters for the loop below: if the base row threw, each broken variant would seem
    // to pass.
    const Row good{{"id", "l1"},
                   {"name", "Caña"},
                   {"quantity", qint64(1)},
                   {"sent", qint64(0)},
                   {"unitCents", qint64(180)},
                   {"vat", qint64(10)},
                   {"destination", "barra"},
                   {"note", ""},
                   {"voided", qint64(0)},
                   {"details", "{}"}};
    ASSERT_NO_THROW(OrderLine::fromRow(good));
    const struct {
        const char* column;
        QVariant value;
    } broken[] = {
        {"details", "sin hielo"}, // a note stored where JSON belongs
        {"details", "[]"},        {"quantity", QVariant()}, {"quantity", "2"},
        {"name", QVariant()},     {"discount", "50"},
    };
    // One column at a time is replaced in a fresh copy, so a throw can be blamed on that column.
    // Numbers stored as text are refused even in a column that may be missing, such as discount.
    for (const auto& b : broken) {
        Row row = good;
        row[QLatin1String(b.column)] = b.value;
        EXPECT_THROW(OrderLine::fromRow(row), std::invalid_argument) << b.column;
    }
}

class TabOrderTest : public ::testing::Test {
protected:
    TabOrder order;

    // The reference points into the list and may dangle after the next append, so set the extra
    // fields before adding another line.
    OrderLine& add(qint64 quantity, qint64 unitCents, Json details = Json::object()) {
        order.lines.append(line(quantity, unitCents, std::move(details)));
        return order.lines.last();
    }
};

TEST_F(TabOrderTest, ItemCountSkipsModifiersAndVoidedAndSubtractsNegatives) {
    add(2, 100, {{"familyName", "Cervezas"}});
    add(1, 0, {{"modifierOf", "l"}, {"familyName", "Cervezas"}});
    add(1, 100, {{"negative", true}});
    add(5, 100, {{"familyName", "Vinos"}}).voided = true;
    // The modifier and the voided line are skipped, leaving 2 - 1 = 1. The negative line has no
    // family name and lands in Otros with -1, and Vinos does not appear at all because its sole
    // line is voided.
    EXPECT_EQ(order.itemCount(), 1);
    EXPECT_EQ(order.itemCountByFamily(), (QList<FamilyCount>{{"Cervezas", 2}, {"Otros", -1}}));
}

TEST_F(TabOrderTest, ItemCountByFamilyKeepsFirstAppearanceOrder) {
    add(1, 100, {{"familyName", "Vinos"}});
    add(2, 100, {{"familyName", "Cafés"}});
    add(1, 100, {{"modifierOf", nullptr}}); // a null modifierOf is no modifier
    add(3, 100, {{"familyName", "Vinos"}});
    add(1, 100, {{"familyName", 7}});
    // Vinos gathers 1 + 3 = 4 and keeps the first place although its second line comes later. A
    // numeric family name is turned into the text 7 instead of falling into Otros.
    EXPECT_EQ(order.itemCountByFamily(),
              (QList<FamilyCount>{{"Vinos", 4}, {QString::fromUtf8("Cafés"), 2}, {"Otros", 1}, {"7", 1}}));
    EXPECT_EQ(order.itemCount(), 8);
}

TEST_F(TabOrderTest, TotalsPendingAndUnsent) {
    add(3, 250).discount = 50;
    add(1, 100, {{"negative", true}}).sent = 1;
    OrderLine& voided = add(4, 500);
    voided.voided = true;
    order.paid = 200;
    // The lines give 750 - 50 = 700, then -100, then 0 for the voided one, so the total is 600 and
    // 400 is pending after the 200 paid. The three unsent units all belong to the first line, as
    // the second is sent and the voided one is ignored.
    EXPECT_EQ(order.total(), 600);
    EXPECT_EQ(order.pending(), 400);
    EXPECT_EQ(order.unsent(), 3);
}

TEST_F(TabOrderTest, FirstCourseIsTheSmallestLiveCourseAboveZero) {
    // With no lines, or with lines of course 0 alone, the answer falls back to 1. The voided line
    // of course 1 added later must not win over the live course 2.
    EXPECT_EQ(order.firstCourse(), 1);
    add(1, 100).course = 0;
    EXPECT_EQ(order.firstCourse(), 1);
    add(1, 100).course = 3;
    add(1, 100).course = 2;
    OrderLine& voided = add(1, 100);
    voided.course = 1;
    voided.voided = true;
    EXPECT_EQ(order.firstCourse(), 2);
}

TEST_F(TabOrderTest, EffectiveTariffPrefersTheConfiguration) {
    order.tariff = Tariff::terraza;
    EXPECT_EQ(order.effectiveTariff(), QStringLiteral("terraza"));
    order.tariffId = QStringLiteral("happy-hour");
    EXPECT_EQ(order.effectiveTariff(), QStringLiteral("happy-hour"));
}

// A job marks the lines of this account it carries, whichever account it was queued for; a line
// on several tickets keeps the weightier mark: failed, then uncertain, then no printer.
TEST_F(TabOrderTest, AnUnprintedTicketMarksTheLinesItCarries) {
    for (const char* id : {"cana", "bravas", "flan"})
        add(1, 100).id = QString::fromLatin1(id);
    // The jobs carry a foreign account id on purpose, so a mark can come about through the line
    // ids alone.
    const auto job = [](const char* status, const char* error, QStringList lines) {
        PrintJob made;
        made.orderId = QStringLiteral("other");
        made.status = QString::fromLatin1(status);
        made.error = QString::fromLatin1(error);
        for (const QString& line : lines)
            made.lines.append({line, 1});
        return made;
    };
    // The status alone does not decide the mark: a pending job with an error text counts as
    // failed, and a pending job without one means no printer.
    const PrintJob failed = job("pending", "Sin papel.", {"cana", "moved-away"});
    const PrintJob uncertain = job("uncertain", "", {"cana", "bravas"});
    const PrintJob noPrinter = job("pending", "", {"bravas", "flan"});
    struct Case {
        const char* name;
        QList<PrintJob> jobs;
        QHash<QString, TicketPrint> marked;
    };
    // In the second case cana is on the uncertain and the failed ticket and ends as failed, while
    // bravas is on the printerless and the uncertain one and ends as uncertain. The id moved-away
    // matches no line of the account and must leave no entry.
    const Case cases[] = {
        {"a failed ticket, one of its lines on another account now",
         {failed},
         {{"cana", TicketPrint::failed}}},
        {"failed outweighs uncertain, uncertain no printer",
         {noPrinter, uncertain, failed},
         {{"cana", TicketPrint::failed},
          {"bravas", TicketPrint::uncertain},
          {"flan", TicketPrint::noPrinter}}},
        {"a notice or an older job carries no line", {job("pending", "Sin papel.", {})}, {}},
    };
    for (const Case& c : cases) {
        // Whichever order the queue gives them in.
        for (const QList<PrintJob>& jobs : {c.jobs, QList<PrintJob>(c.jobs.crbegin(), c.jobs.crend())}) {
            // Marks from the previous order of jobs are removed first, so each pass proves its
            // result by itself.
            order.unprinted.clear();
            order.markUnprinted(jobs);
            EXPECT_EQ(order.unprinted, c.marked) << c.name;
        }
    }
}

TEST(TabOrderColumns, NotesSurviveDamagedColumns) {
    // Unlike the details of a line, damaged notes never stop the account from loading in these
    // cases: anything but a JSON array gives no notes, and entries that are not text are dropped
    // while the rest are kept.
    const struct {
        QVariant column;
        QStringList notes;
    } cases[] = {
        {R"(["Sin gluten","Mesa junto a la ventana"])", {"Sin gluten", "Mesa junto a la ventana"}},
        {"Sin gluten", {}}, // a note stored as plain text
        {QVariant(), {}},
        {"{}", {}},
        {R"(["Sin gluten", 3, null])", {"Sin gluten"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TabOrder::notesFromColumn(c.column), c.notes) << c.column.toString().toStdString();
}

TEST(TabOrderColumns, InstantsBecomeLocalTimeOrNone) {
    const auto created = TabOrder::localTimeFromColumn(QStringLiteral("2024-03-05T08:07:00.000Z"));
    ASSERT_TRUE(created);
    EXPECT_EQ(created->timeSpec(), Qt::LocalTime);
    // The stored instant is 08:07 UTC, one hour behind Madrid in March before summer time. The
    // check depends on the time zone of the test process and fails in a run set to another offset.
    EXPECT_EQ(created->time(), QTime(9, 7)); // Madrid, winter
    EXPECT_FALSE(TabOrder::localTimeFromColumn(QStringLiteral("mañana")));
    EXPECT_FALSE(TabOrder::localTimeFromColumn(QVariant()));
}
