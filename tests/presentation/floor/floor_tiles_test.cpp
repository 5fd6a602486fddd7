/*
 * Checks how the accounts on a table become what its tile and chip show: fill colour, state text,
 * amount, notices and tariff badge. Small builders make accounts that the cases wrap in one
 * another, and a fixed `now` keeps the elapsed minutes repeatable. The functions that judge one
 * account are called directly; whole tiles are built by `tableTile`, which finds the table's
 * accounts through the lists that a `TileContext` points to. Those lists therefore have to outlive
 * the context.
 */
#include "presentation/floor/floor_tiles.h"

#include "domain/money.h"

#include <gmock/gmock.h>

using namespace norvan;

namespace {

// This is 01:30 UTC, shortly after the clocks went forward in central Europe, so the same instant
// also serves the test of elapsed minutes.
const QDateTime now = QDateTime::fromString(QStringLiteral("2026-03-29T03:30:00+02:00"), Qt::ISODate);
const QColor container = QColor::fromRgba(0xFFD8E2FF);
const QColor red = QColor::fromRgba(0xFFFFCDD2);
const QColor purple = QColor::fromRgba(0xFFE1BEE7);
const QColor amber = QColor::fromRgba(0xFFFFECB3);
const QColor teal = QColor::fromRgba(0xFFB2DFDB);
const QColor orange = QColor::fromRgba(0xFFFFE0B2);
const QColor freeFill = QColor::fromRgba(0xFFF0F3F9);

// Units to send are `quantity` less `sent`: line(2, 1) leaves one. Each unit costs 250 cents, so
// two units make the 500 that the pre-bill cases and the tile amount count on.
OrderLine line(qint64 quantity, qint64 sent, qint64 course = 1, bool voided = false) {
    OrderLine line;
    line.quantity = quantity;
    line.sent = sent;
    line.course = course;
    line.voided = voided;
    line.unitCents = 250;
    return line;
}

// Without `sentSecondsAgo` the account has no time of last sending, which differs from having been
// sent just now (0). Id "o1" and table "t3" are fixed, so a test that needs a second account or
// another table changes them afterwards.
TabOrder account(QList<OrderLine> lines, std::optional<qint64> sentSecondsAgo = std::nullopt) {
    TabOrder order;
    order.id = QStringLiteral("o1");
    order.label = QStringLiteral("Mesa 3");
    order.tableId = QStringLiteral("t3");
    order.lines = std::move(lines);
    // The optional itself is tested, not its number, so 0 would still set the time.
    if (sentSecondsAgo)
        order.lastSentAt = now.addSecs(-*sentSecondsAgo);
    return order;
}

DiningTable diningTable(const char* id, const char* name) {
    DiningTable table;
    table.id = QString::fromLatin1(id);
    table.roomId = QStringLiteral("r");
    table.name = QString::fromLatin1(name);
    return table;
}

// A line sent by a march of the account `on`.
OrderLine marched(OrderLine line, const char* on) {
    // The id matters: the cases treat "o1", the id given by `account`, as this account's own march
    // and "o9" as another's.
    line.details["marchedOn"] = on;
    return line;
}

// Overwrites `billRequested`, so wrapped around `preBill` it has to be given true again or the
// request would be lost. It leaves the printed total alone.
TabOrder paid(TabOrder order, qint64 cents, bool billRequested) {
    order.paid = cents;
    order.billRequested = billRequested;
    return order;
}

// The bill asked on a pre-bill that stated `printedCents`.
TabOrder preBill(TabOrder order, qint64 printedCents) {
    order.billRequested = true;
    // The printed total is kept apart from the request itself: `paid` asks for the bill without
    // one, and such an account is expected to read «Cuenta pedida», never as out of date.
    order.billRequestedTotal = printedCents;
    return order;
}

} // namespace

TEST(FloorTiles, ColourAndStateLineFollowTheAccount) {
    struct Case {
        const char* name;
        TabOrder order;
        // 0 switches neglect off: the first case was last sent an hour ago and still is not red.
        int neglectedMinutes;
        QColor fill;
        QString state;
    };
    // The cases fix which colour wins: red over orange, purple over amber, and either of these two
    // over orange or teal. A pre-bill is out of date when its printed total differs from the
    // account's total, not from what is left to pay: two units make 500, and paying 250 leaves a
    // pre-bill of 500 valid. Units of course 2 wait while that course has not been marched by this
    // account; course 0 is counted at once. So one unit of course 1, two of course 2 and one of
    // course 0 read as 2 to send and 2 held.
    const QList<Case> cases{
        {"off: never red", account({line(2, 0)}, 3600), 0, orange, QStringLiteral("2 por enviar")},
        {"19 min 59 s", account({line(1, 1)}, 20 * 60 - 1), 20, container,
         QStringLiteral("Enviada a preparación")},
        {"20 min", account({line(1, 1)}, 20 * 60), 20, red, QStringLiteral("Enviada a preparación")},
        {"no ticket yet", account({line(2, 0)}), 1, orange, QStringLiteral("2 por enviar")},
        {"neglected with units to send", account({line(2, 0), line(1, 1)}, 25 * 60), 20, red,
         QStringLiteral("2 por enviar")},
        {"part paid with the bill asked", paid(account({line(1, 1)}), 100, true), 20, purple,
         QStringLiteral("Cuenta pedida")},
        {"part paid", paid(account({line(1, 1)}), 1, false), 20, purple, QStringLiteral("Cobro parcial")},
        {"pre-bill states the total", preBill(account({line(2, 1)}), 500), 20, amber,
         QStringLiteral("Cuenta pedida · 1 por enviar")},
        {"a unit added after the pre-bill", preBill(account({line(2, 1)}), 250), 20, amber,
         QStringLiteral("Pre-cuenta desfasada · 1 por enviar")},
        {"a unit voided after the pre-bill", preBill(account({line(1, 1), line(1, 1, 1, true)}), 500), 20,
         amber, QStringLiteral("Pre-cuenta desfasada")},
        {"a part paid leaves the pre-bill's total", paid(preBill(account({line(2, 2)}), 500), 250, true), 20,
         purple, QStringLiteral("Cuenta pedida")},
        {"bill asked", paid(account({line(1, 1)}), 0, true), 20, amber, QStringLiteral("Cuenta pedida")},
        {"part paid, units never sent", paid(account({line(1, 1), line(14, 0)}), 100, false), 20, purple,
         QStringLiteral("Cobro parcial · 14 por enviar")},
        {"bill asked, units never sent", paid(account({line(2, 0)}), 0, true), 20, amber,
         QStringLiteral("Cuenta pedida · 2 por enviar")},
        {"second course held", account({line(1, 1, 1), line(2, 0, 2)}), 20, teal,
         QStringLiteral("En espera de marchar")},
        {"a held course never hides units never sent", account({line(1, 0, 1), line(2, 0, 2), line(1, 0, 0)}),
         20, orange, QStringLiteral("2 por enviar · 2 en espera")},
        {"bill asked, a held course apart",
         paid(account({line(1, 1, 1), line(1, 0, 0), line(2, 0, 2)}), 0, true), 20, amber,
         QStringLiteral("Cuenta pedida · 1 por enviar · 2 en espera")},
        {"part paid, only a held course", paid(account({line(1, 1, 1), line(2, 0, 2)}), 100, false), 20,
         purple, QStringLiteral("Cobro parcial · 2 en espera")},
        {"a unit added to a course marched here",
         account({line(1, 1, 1), marched(line(1, 1, 2), "o1"), line(1, 0, 2)}), 20, orange,
         QStringLiteral("1 por enviar")},
        {"another account's march marches nothing here",
         account({line(1, 1, 1), marched(line(1, 1, 2), "o9"), line(1, 0, 2)}), 20, teal,
         QStringLiteral("En espera de marchar")},
        {"drinks never held", account({line(1, 0, 0), line(2, 0, 1)}), 20, orange,
         QStringLiteral("3 por enviar")},
        {"a voided line holds nothing", account({line(1, 0, 1), line(2, 0, 2, true)}), 20, orange,
         QStringLiteral("1 por enviar")},
    };
    for (const Case& c : cases) {
        // Neglect is worked out first and handed to `tileFill`, so each row checks the time limit
        // and the colour order together. The limit is inclusive: 1199 seconds is not yet 20
        // minutes, 1200 is.
        const bool isNeglected = neglected(c.order, c.neglectedMinutes, now);
        EXPECT_EQ(tileFill(&c.order, isNeglected, container), c.fill) << c.name;
        // The text takes no notice of neglect: at 19 min 59 s and at 20 min it is the same, and
        // only the fill changes.
        EXPECT_EQ(tileStateLine(c.order), c.state) << c.name;
    }
    // The chip counts as «Enviar» does and says the held units apart.
    EXPECT_EQ(accountChipState(account({line(1, 0, 1), line(2, 0, 2), line(1, 0, 0)})),
              QStringLiteral("2 por enviar · 2 en espera"));
    // The chip states a count of zero, where the tile's state line for the same account would read
    // «En espera de marchar».
    EXPECT_EQ(accountChipState(account({line(1, 1, 1), line(2, 0, 2)})),
              QStringLiteral("0 por enviar · 2 en espera"));
    // No account means a free table, which has a fill of its own and not the `container` colour
    // passed in.
    EXPECT_EQ(tileFill(nullptr, false, container), freeFill);
}

// A notice about the account itself (its allergy, its notes) that did not print is said as a
// ticket is, in red, after the account's own state: the cook works without it.
TEST(FloorTiles, AnUnprintedAccountNoticeIsSaidOnTheTileAndChip) {
    // Everything is sent, so the failed notice is the one thing out of the ordinary and cannot be
    // mixed up with units to send.
    TabOrder order = account({line(1, 1)});
    order.unprintedNotice = TicketPrint::failed;
    QList<TabOrder> orders{order};
    const QList<Room> rooms;
    const QList<Json> tariffs;
    const TileContext context{&orders, &rooms, &tariffs, QStringLiteral("nunca"), 20, now, container};
    // The state line leaves the notice out; the chip and the tile each add it themselves.
    EXPECT_EQ(tileStateLine(order), QStringLiteral("Enviada a preparación"));
    EXPECT_EQ(accountChipState(order), QStringLiteral("0 por enviar · Aviso sin imprimir"));
    const TableTile tile = tableTile(diningTable("t3", "M3"), context);
    // Stops the test here if the tile has no lines, because `last()` on an empty list is not
    // allowed.
    ASSERT_GE(tile.lines.size(), 1);
    EXPECT_EQ(tile.lines.last().text, QStringLiteral("Aviso sin imprimir"));
    EXPECT_EQ(tile.lines.last().color, themeColor(Role::danger));
}

// A ticket that did not print is said in red on a line of its own, after the account's own state,
// which it never replaces: the chip says it after the counts.
TEST(FloorTiles, AnUnprintedTicketIsSaidAfterTheAccountsOwnState) {
    // Gives the lines the ids "l0", "l1" and so on by position, because `unprinted` is keyed by
    // line id and `line` sets none. The account is taken by value, so the caller's copy keeps its
    // own lines.
    const auto marked = [](TabOrder order, QHash<QString, TicketPrint> unprinted) {
        for (int i = 0; i < order.lines.size(); ++i)
            order.lines[i].id = QStringLiteral("l") + QString::number(i);
        order.unprinted = std::move(unprinted);
        return order;
    };
    struct Case {
        const char* name;
        TabOrder order;
        QString unprinted; // empty: every ticket printed
        QString state;
        QString chip;
    };
    const QString sent = QStringLiteral("Enviada a preparación");
    // When lines differ, one text is shown, the gravest: failed before uncertain, uncertain before
    // no printer. The order of the lines does not decide it, as in both mixed cases the graver one
    // comes second. A voided line's failed ticket is not mentioned at all, even though its entry
    // is still in the hash.
    const QList<Case> cases{
        {"failed", marked(account({line(1, 1), line(1, 1)}), {{"l1", TicketPrint::failed}}),
         QStringLiteral("Comanda sin imprimir"), sent, QStringLiteral("0 por enviar · Comanda sin imprimir")},
        {"uncertain", marked(account({line(1, 1)}), {{"l0", TicketPrint::uncertain}}),
         QStringLiteral("Impresión incierta"), sent, QStringLiteral("0 por enviar · Impresión incierta")},
        {"failed outweighs uncertain",
         marked(account({line(1, 1), line(1, 1)}),
                {{"l0", TicketPrint::uncertain}, {"l1", TicketPrint::failed}}),
         QStringLiteral("Comanda sin imprimir"), sent, QStringLiteral("0 por enviar · Comanda sin imprimir")},
        {"no printer for its destination", marked(account({line(1, 1)}), {{"l0", TicketPrint::noPrinter}}),
         QStringLiteral("Sin impresora"), sent, QStringLiteral("0 por enviar · Sin impresora")},
        {"uncertain outweighs no printer",
         marked(account({line(1, 1), line(1, 1)}),
                {{"l0", TicketPrint::noPrinter}, {"l1", TicketPrint::uncertain}}),
         QStringLiteral("Impresión incierta"), sent, QStringLiteral("0 por enviar · Impresión incierta")},
        {"after the bill asked for and the units to send",
         marked(paid(account({line(1, 1), line(2, 0)}), 0, true), {{"l0", TicketPrint::noPrinter}}),
         QStringLiteral("Sin impresora"), QStringLiteral("Cuenta pedida · 2 por enviar"),
         QStringLiteral("2 por enviar · Sin impresora")},
        {"a voided line's ticket",
         marked(account({line(1, 1, 1, true), line(1, 1)}), {{"l0", TicketPrint::failed}}), QString(), sent,
         QStringLiteral("0 por enviar")},
        {"printed", marked(account({line(1, 1)}), {}), QString(), sent, QStringLiteral("0 por enviar")},
    };
    QList<TabOrder> orders;
    const QList<Room> rooms;
    const QList<Json> tariffs;
    // Holds the address of `orders`, not a copy, so the list filled anew for each case is the one
    // `tableTile` reads.
    const TileContext context{&orders, &rooms, &tariffs, QStringLiteral("nunca"), 20, now, container};
    for (const Case& c : cases) {
        EXPECT_EQ(tileStateLine(c.order), c.state) << c.name;
        EXPECT_EQ(accountChipState(c.order), c.chip) << c.name;
        orders = {c.order};
        const TableTile tile = tableTile(diningTable("t3", "M3"), context);
        // Under the name and the amount: the states, a line each, then the unprinted one in red.
        QStringList shown;
        // Starts past the name and the amount. A tile with fewer lines would leave `shown` empty
        // and fail the comparison below, as `split` gives at least one entry.
        for (qsizetype i = 2; i < tile.lines.size(); ++i) {
            shown.append(tile.lines.at(i).text);
            // Compares two truths, so it fails both when the notice is not red and when an
            // ordinary state is. Red is expected on the last line alone, and nowhere if every
            // ticket printed.
            EXPECT_EQ(tile.lines.at(i).color == themeColor(Role::danger),
                      !c.unprinted.isEmpty() && i == tile.lines.size() - 1)
                << c.name;
        }
        // The tile breaks the state line at each « · »: «Cuenta pedida · 2 por enviar» with «Sin
        // impresora» gives three lines. `<<` binds tighter than `?:`, so the notice is appended in
        // the second branch only.
        EXPECT_EQ(shown, c.unprinted.isEmpty() ? c.state.split(QStringLiteral(" · "))
                                               : c.state.split(QStringLiteral(" · ")) << c.unprinted)
            << c.name;
    }
}

TEST(FloorTiles, MinutesAreElapsedTimeAndTheFutureCountsZero) {
    // 03:30 summer time is 50 wall-clock minutes after 01:40 winter time, not 110.
    const QDateTime beforeChange =
        QDateTime::fromString(QStringLiteral("2026-03-29T01:40:00+01:00"), Qt::ISODate);
    EXPECT_EQ(minutesSince(beforeChange, now), 50);
    // A time ten minutes ahead, as from a clock that runs fast, gives 0 and not -10.
    EXPECT_EQ(minutesSince(now.addSecs(600), now), 0);
    // Minutes are cut, not rounded: 119 seconds are 1.
    EXPECT_EQ(minutesSince(now.addSecs(-119), now), 1);
}

// A table with two accounts shows how many and what they owe together; a table joined to
// another's account names that account and shows no amount of its own.
TEST(FloorTiles, ATableShowsAllItsAccountsAndAJoinedTableWhereItsAmountStands) {
    TabOrder older = account({line(1, 1)});
    // The first account now stands on two tables: "t3" by its `tableId` and "t4" by its list of
    // joined tables.
    older.tables = {QStringLiteral("t4")};
    TabOrder newer = account({line(3, 0)});
    // `account` gives every account the id "o1", so the second needs its own to be told apart.
    newer.id = QStringLiteral("o2");
    const QList<TabOrder> orders{older, newer};
    // Both ways of standing on a table count. The pointers returned lead to accounts, so `orders`
    // has to stay in place while they are used.
    const QList<const TabOrder*> onThree = tableAccounts(QStringLiteral("t3"), orders);
    ASSERT_EQ(onThree.size(), 2);
    EXPECT_EQ(onThree.first()->id, QStringLiteral("o1"));
    const QList<const TabOrder*> onFour = tableAccounts(QStringLiteral("t4"), orders);
    ASSERT_EQ(onFour.size(), 1);
    EXPECT_EQ(onFour.first()->id, QStringLiteral("o1"));

    const QList<Room> rooms{Room{QStringLiteral("r"), QStringLiteral("Sala"), Tariff::salon, {}}};
    const QList<Json> tariffs;
    TileContext context{&orders, &rooms, &tariffs, QStringLiteral("distinta"), 20, now, container};
    const DiningTable three = diningTable("t3", "Mesa 3");
    DiningTable four = three;
    four.id = QStringLiteral("t4");
    four.name = QStringLiteral("Mesa 4");
    // The two tiles share one fill although table 3 alone also carries the second account, with
    // its three units to send.
    EXPECT_EQ(tableTile(three, context).fill, tableTile(four, context).fill);
    const TableTile joined = tableTile(four, context);
    ASSERT_EQ(joined.lines.size(), 2);
    // The context holds no list of tables, so this name comes from the account's label, not from
    // looking up "t3".
    EXPECT_EQ(joined.lines.at(1).text, QStringLiteral("Unida a Mesa 3"));
    const TableTile both = tableTile(three, context);
    ASSERT_EQ(both.lines.size(), 3);
    // 250 for the one unit and 750 for the three: 1000 cents together.
    EXPECT_EQ(both.lines.at(1).text, money(older.pending() + newer.pending()));
    // With more than one account the count stands in place of the state texts, hence three lines
    // in all.
    EXPECT_EQ(both.lines.at(2).text, QStringLiteral("2 cuentas abiertas"));

    DiningTable five = three;
    five.id = QStringLiteral("t5");
    five.seats = 4;
    // No account names "t5", so the tile has no amount and goes straight from its name to the
    // seats.
    const TableTile freeTile = tableTile(five, context);
    ASSERT_EQ(freeTile.lines.size(), 2);
    EXPECT_EQ(freeTile.lines.at(1).text, QStringLiteral("Libre · 4 plazas"));
}

// «Otra cuenta en esta mesa» has no table of its own, only the table among its tables: once the
// first account is paid it is the table's one account, with its amount, not a join.
TEST(FloorTiles, ASecondAccountLeftAloneOnItsTableShowsItsAmount) {
    TabOrder second = account({line(2, 0)});
    second.label = QStringLiteral("M4");
    // `account` sets "t3", which has to be cleared: with it the account would belong there and
    // only be joined to "t4".
    second.tableId.reset();
    second.tables = {QStringLiteral("t4")};
    const QList<TabOrder> orders{second};
    const QList<Room> rooms{Room{QStringLiteral("r"), QStringLiteral("Sala"), Tariff::salon, {}}};
    const QList<Json> tariffs;
    const TileContext context{&orders, &rooms, &tariffs, QStringLiteral("distinta"), 20, now, container};
    const TableTile tile = tableTile(diningTable("t4", "M4"), context);
    ASSERT_EQ(tile.lines.size(), 3);
    // Two units at 250 cents.
    EXPECT_EQ(tile.lines.at(1).text, money(500));
    EXPECT_EQ(tile.lines.at(2).text, QStringLiteral("2 por enviar"));
    EXPECT_EQ(tile.fill, orange);

    // Joined to a second table, it still names its first one there.
    TabOrder joined = second;
    // Appended, so "t4" remains the first of its tables and counts as the account's own; "t5" is
    // then the joined one.
    joined.tables.append(QStringLiteral("t5"));
    const QList<TabOrder> both{joined};
    const TileContext joinedContext{&both, &rooms, &tariffs, QStringLiteral("distinta"), 20, now, container};
    const TableTile five = tableTile(diningTable("t5", "M5"), joinedContext);
    ASSERT_EQ(five.lines.size(), 2);
    EXPECT_EQ(five.lines.at(1).text, QStringLiteral("Unida a M4"));
}

TEST(FloorTiles, TheTariffBadgeFollowsTheOptionAndItsTextTheFill) {
    const QList<Room> rooms{Room{QStringLiteral("r"), QStringLiteral("Terraza"), Tariff::terraza, {}}};
    // One light and one dark colour, written as ARGB numbers, so that the badge text has to come
    // out black on one and white on the other.
    const QList<Json> tariffs{Json{{"id", "noche"}, {"name", "Noche"}, {"color", 0xFFFFF59D}},
                              Json{{"id", "vip"}, {"name", "VIP"}, {"color", 0xFF1A237E}}};
    const QList<TabOrder> orders;
    // Not const, because each case below puts its own option into it.
    TileContext context{&orders, &rooms, &tariffs, {}, 20, now, container};
    const DiningTable own = diningTable("t", "T1");
    DiningTable night = own;
    night.tariffId = QStringLiteral("noche");
    DiningTable vip = own;
    vip.tariffId = QStringLiteral("vip");

    struct Case {
        QString option;
        const DiningTable* table;
        std::optional<QString> badge;
    };
    // A table without a tariff of its own takes the room's, which is shown under «siempre» but not
    // under «distinta», where it differs from nothing. A tariff set on the table itself is shown
    // under «distinta» and «otra», and «nunca» hides even that.
    const QList<Case> cases{
        {QStringLiteral("siempre"), &own, QStringLiteral("terraza")},
        {QStringLiteral("distinta"), &own, std::nullopt},
        {QStringLiteral("distinta"), &night, QStringLiteral("Noche")},
        {QStringLiteral("otra"), &night, QStringLiteral("Noche")},
        {QStringLiteral("nunca"), &night, std::nullopt},
    };
    for (const Case& c : cases) {
        context.tariffOnTables = c.option;
        const std::optional<TableTileBadge> badge = tariffBadge(*c.table, context);
        // Turns the badge into an optional text, so one comparison covers both a wrong text and a
        // badge that should not be there, without reading a missing one.
        EXPECT_EQ(badge ? std::optional<QString>(badge->text) : std::nullopt, c.badge)
            << c.option.toStdString();
    }
    // The loop ends on «nunca», which gives no badge, so the option has to be set again before the
    // results are dereferenced.
    context.tariffOnTables = QStringLiteral("distinta");
    EXPECT_EQ(tariffBadge(night, context)->textColor, QColor(Qt::black));
    EXPECT_EQ(tariffBadge(vip, context)->textColor, QColor(Qt::white));
    // Just either side of 0.45: greys 178 (0.445) and 179 (0.451).
    EXPECT_EQ(badgeTextColor(QColor(179, 179, 179)), QColor(Qt::black));
    // The threshold applies to linear light, not to the stored value: 178 / 255 is 0.698, but
    // about 0.445 after the sRGB curve is undone.
    EXPECT_EQ(badgeTextColor(QColor(178, 178, 178)), QColor(Qt::white));
}
