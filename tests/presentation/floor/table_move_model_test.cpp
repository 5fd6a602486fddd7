/*
 * Exercises the model behind the table-moving screen without a window: a test builds one request,
 * taps table ids on the model and reads back its texts, tile states and result. The request
 * describes one small floor and differs by mode, with the account left unset in source mode
 * because picking it is that mode's task. Taps build on each other within a model, so the order of
 * the steps in a test matters. The last test checks the free function that words the outcome of a
 * join.
 */
#include "domain/money.h"
#include "presentation/floor/table_move_model.h"

#include <gmock/gmock.h>

using namespace norvan;

namespace {

// The name comes from the id without its first letter, so "t5" is "Mesa 5" in the expected texts.
// An id therefore needs exactly one letter before its number.
DiningTable table(const char* id, const char* room = "r1") {
    DiningTable t;
    t.id = QString::fromLatin1(id);
    t.roomId = QString::fromLatin1(room);
    t.name = QStringLiteral("Mesa ") + t.id.mid(1);
    return t;
}

// The label is the id in capitals, which is why account "b" reads as "B" in the explanations. The
// single line carries the whole amount, so an account's pending total is simply the cents given
// here.
TabOrder account(const char* id, std::optional<QString> tableId, qint64 cents, QStringList joined = {}) {
    TabOrder o;
    o.id = QString::fromLatin1(id);
    o.label = QString::fromLatin1(id).toUpper();
    o.tableId = std::move(tableId);
    o.tables = std::move(joined);
    OrderLine l;
    l.id = o.id + QStringLiteral("-1");
    l.unitCents = cents;
    o.lines.append(l);
    return o;
}

// The moved account "a" sits at t1 with t2 joined; "b" at t3; "c" and "d" share t4; "e" is at the
// bar; t5 is free; room r2 has t6.
TableMoveRequest request(TableMoveMode mode) {
    TableMoveRequest r;
    r.mode = mode;
    // "r0" comes first on purpose: a model that opens on "r1" must have taken the room from the
    // account's table and not from the head of this list.
    r.rooms = {Room{QStringLiteral("r0"), QStringLiteral("Terraza"), Tariff::terraza, QString()},
               Room{QStringLiteral("r1"), QStringLiteral("Salón"), Tariff::salon, QString()}};
    r.tables = {table("t1"), table("t2"), table("t3"), table("t4"), table("t5"), table("t6", "r0")};
    const TabOrder a = account("a", QStringLiteral("t1"), 1000, {QStringLiteral("t2")});
    r.orders = {a, account("b", QStringLiteral("t3"), 500), account("c", QStringLiteral("t4"), 100),
                account("d", QStringLiteral("t4"), 200), account("e", std::nullopt, 300)};
    // Without an order the model has no home table, so t1 and t2 show as ordinary occupied tables
    // in source mode.
    if (mode != TableMoveMode::source)
        r.order = a;
    return r;
}

// tile() takes a whole table, so one is rebuilt from the id. It is placed in room r1, which fits
// the ids asked for here.
MoveTileState stateOf(const TableMoveModel& m, const char* id) {
    return m.tile(table(id)).state;
}

} // namespace

// One model is led through a free table, an occupied one, a shared one and a bar account. Each
// accepted choice replaces the one before it, so no reset is needed in between.
TEST(TableMoveModel, MoveToAFreeTableOrIntoAnotherAccount) {
    TableMoveModel m(request(TableMoveMode::move));
    EXPECT_EQ(m.roomId(), QStringLiteral("r1")) << "the room of the account's table";
    EXPECT_EQ(m.title(), QStringLiteral("Cambiar de mesa"));
    EXPECT_FALSE(m.ready());
    EXPECT_EQ(m.confirmLabel(), QStringLiteral("Elige la mesa")) << "never the account's own table";
    EXPECT_EQ(m.explanation(),
              QStringLiteral("Toca la mesa a la que se cambian. Si tiene cuenta, se juntan las dos."));
    // Accounts "c" and "d" share t4, so the caption is 100 + 200 = 300 cents.
    EXPECT_EQ(m.tile(table("t4")).caption, money(300)) << "the pending amounts of the table's accounts";
    EXPECT_EQ(m.tile(table("t3")).caption, money(500));
    // The captions of t1 and t2 need a second model: in move mode they belong to the account being
    // moved and read "Esta mesa" instead of an amount.
    TableMoveModel picking(request(TableMoveMode::source));
    EXPECT_EQ(picking.tile(table("t1")).caption, money(1000));
    EXPECT_EQ(picking.tile(table("t2")).caption, QStringLiteral("Unida a Mesa 1"))
        << "its amount is told once";

    m.tap(QStringLiteral("t5"));
    EXPECT_TRUE(m.ready());
    EXPECT_EQ(m.confirmLabel(), QStringLiteral("Cambiar a Mesa 5"));
    EXPECT_EQ(m.explanation(), QStringLiteral("La cuenta de Mesa 1 pasa a Mesa 5. Mesa 1 queda libre."));
    EXPECT_TRUE(m.tile(table("t5")).selected);
    // The result holds the target table, the target account and the new set of joined tables, in
    // that order. A free table fills only the first.
    EXPECT_EQ(m.result(), (TableMoveResult{QStringLiteral("t5"), std::nullopt, std::nullopt}));

    // t3 already has account "b", so the same tap now means merging: table and account are both
    // set, and the explanation adds 1000 + 500 = 1500 cents.
    m.tap(QStringLiteral("t3"));
    EXPECT_EQ(m.confirmLabel(), QStringLiteral("Juntar cuentas"));
    EXPECT_EQ(m.explanation(), QStringLiteral("Se juntan las dos cuentas en B: ") + money(1000) +
                                   QStringLiteral(" + ") + money(500) + QStringLiteral(" = ") + money(1500) +
                                   QStringLiteral(". Mesa 1 queda libre."));
    EXPECT_EQ(m.result(), (TableMoveResult{QStringLiteral("t3"), QStringLiteral("b"), std::nullopt}));

    // tap() returns accounts only for the caller to choose from. Until that choice is made the
    // model still holds t3 and "b" from the previous tap.
    const QList<TabOrder> several = m.tap(QStringLiteral("t4"));
    ASSERT_EQ(several.size(), 2) << "two accounts: the caller asks";
    EXPECT_EQ(m.chosenOrderId(), QStringLiteral("b")) << "nothing changes until one is picked";

    // A bar account has no table, so the result names the account alone and the table chosen
    // earlier must be cleared.
    m.chooseBar(QStringLiteral("e"));
    EXPECT_EQ(m.result(), (TableMoveResult{std::nullopt, QStringLiteral("e"), std::nullopt}));
    EXPECT_EQ(m.confirmLabel(), QStringLiteral("Juntar cuentas"));
    EXPECT_EQ(m.barAccounts().size(), 1);
}

// The joined table t2 counts as home just like t1. Tapping either one leaves a hint for the user
// and no choice, so the model stays not ready.
TEST(TableMoveModel, TheAccountsOwnAndJoinedTablesAreNeverADestination) {
    for (const TableMoveMode mode : {TableMoveMode::move, TableMoveMode::units}) {
        TableMoveModel m(request(mode));
        for (const char* id : {"t1", "t2"}) {
            EXPECT_EQ(stateOf(m, id), MoveTileState::home) << id;
            EXPECT_EQ(m.tile(table(id)).caption, QStringLiteral("Esta mesa"));
            m.tap(QString::fromLatin1(id));
            EXPECT_EQ(m.hint(), QStringLiteral("Esta es la mesa de la cuenta. Toca otra.")) << id;
            EXPECT_FALSE(m.ready());
        }
    }
}

// The model starts from the account's joined tables, here {t2}, and is ready only while the
// current set differs from that one.
TEST(TableMoveModel, JoinTogglesFreeTablesAndRefusesOccupiedOnes) {
    TableMoveModel m(request(TableMoveMode::join));
    EXPECT_EQ(m.title(), QStringLiteral("Unir mesas"));
    EXPECT_EQ(m.joined(), QStringList{QStringLiteral("t2")});
    EXPECT_EQ(stateOf(m, "t2"), MoveTileState::joined);
    EXPECT_FALSE(m.ready());

    // Taking the joined table off says what the button does.
    m.tap(QStringLiteral("t2"));
    EXPECT_EQ(m.confirmLabel(), QStringLiteral("Separar Mesa 2"));
    // Puts t2 back, so the refused tap on t3 below starts from the original set.
    m.tap(QStringLiteral("t2"));

    // t3 has an account of its own, so the tap changes no table and only sets the hint. The next
    // accepted tap clears that hint.
    m.tap(QStringLiteral("t3"));
    EXPECT_EQ(m.hint(), QStringLiteral(
                            "Mesa 3 tiene su propia cuenta. Para juntar las cuentas usa «Cambiar de mesa»."));
    // The set is now empty, which differs from {t2}: a join that only separates tables can be
    // saved too.
    m.tap(QStringLiteral("t2"));
    EXPECT_TRUE(m.hint().isEmpty());
    EXPECT_TRUE(m.ready());
    EXPECT_EQ(m.explanation(),
              QStringLiteral(
                  "Toca las mesas libres que quieras juntar con Mesa 1. Toca una unida para separarla."));
    m.tap(QStringLiteral("t2"));
    EXPECT_FALSE(m.ready()) << "back to the set it started with";
    m.tap(QStringLiteral("t5"));
    EXPECT_EQ(m.explanation(), QStringLiteral("Mesa 1 + Mesa 2 + Mesa 5: una sola cuenta para todas."));
    EXPECT_EQ(m.confirmLabel(), QStringLiteral("Guardar mesas unidas"));
    // The third part is the complete new set, not the change: t2 was there from the start and is
    // still listed beside t5.
    EXPECT_EQ(m.result(), (TableMoveResult{std::nullopt, std::nullopt,
                                           QStringList{QStringLiteral("t2"), QStringLiteral("t5")}}));
}

TEST(TableMoveModel, UnitsGoToAnAccountOrAFreeTableAndTheSourceNeedsAnAccount) {
    TableMoveModel units(request(TableMoveMode::units));
    EXPECT_FALSE(units.ready());
    // A free table is a valid target for units: no account id is returned, and the explanation
    // says that one will be opened there.
    units.tap(QStringLiteral("t5"));
    EXPECT_TRUE(units.hint().isEmpty());
    EXPECT_TRUE(units.ready());
    EXPECT_TRUE(units.tile(table("t5")).selected);
    EXPECT_EQ(units.explanation(), QStringLiteral("En el siguiente paso eliges qué pasa de Mesa 1 a Mesa 5. "
                                                  "Mesa 5 está libre: abre su cuenta con ello."));
    EXPECT_EQ(units.result(), (TableMoveResult{QStringLiteral("t5"), std::nullopt, std::nullopt}));
    // With an account at the table, the explanation names the account's label "B" and not the
    // table.
    units.tap(QStringLiteral("t3"));
    EXPECT_TRUE(units.ready());
    EXPECT_EQ(units.explanation(), QStringLiteral("En el siguiente paso eliges qué pasa de Mesa 1 a B."));
    EXPECT_EQ(units.confirmLabel(), QStringLiteral("Elegir consumiciones"));

    // The follow-up decides the title of the first step, so choosing the source for a join already
    // reads "Unir mesas". The room must be given, as there is no account to take it from.
    TableMoveRequest joinFirst = request(TableMoveMode::source);
    joinFirst.followUp = QStringLiteral("join");
    joinFirst.roomId = QStringLiteral("r0");
    TableMoveModel source(joinFirst);
    EXPECT_EQ(source.roomId(), QStringLiteral("r0")) << "no home table: the floor's room";
    EXPECT_EQ(source.title(), QStringLiteral("Unir mesas"));
    EXPECT_EQ(source.explanation(), QStringLiteral("Paso 1 de 2 · Toca la mesa que tiene la cuenta."));
    EXPECT_FALSE(source.homeTableId());
    // Source mode reverses the usual rule: a free table is refused here, since there is nothing on
    // it to move.
    source.tap(QStringLiteral("t5"));
    EXPECT_EQ(source.hint(), QStringLiteral("Mesa 5 está libre. Toca una mesa con cuenta."));
    source.tap(QStringLiteral("t1"));
    EXPECT_EQ(source.chosenOrderId(), QStringLiteral("a")) << "any table with an account";
    EXPECT_EQ(source.explanation(), QStringLiteral("Paso 1 de 2 · A (") + money(1000) +
                                        QStringLiteral("). Pulsa «Siguiente» para elegir el destino."));
    EXPECT_EQ(source.confirmLabel(), QStringLiteral("Siguiente"));
    EXPECT_EQ(source.barAccounts().size(), 1);
}

// The wording follows the length of each list: one table takes the singular, two take the plural
// and are linked by " + ". An empty list adds no sentence, and the joined tables come before the
// separated ones.
TEST(TableMoveModel, JoinOutcomeSaysWhatJoinedAndWhatWasLeftFree) {
    struct Case {
        QStringList joined, separated;
        const char* said;
    };
    const Case cases[] = {
        {{"M5"}, {}, "M5 unida a M1: una sola cuenta."},
        {{"M5", "M6"}, {}, "M5 + M6 unidas a M1: una sola cuenta."},
        {{}, {"M2"}, "M2 separada de M1; queda libre."},
        {{"M5"}, {"M2", "M3"}, "M5 unida a M1: una sola cuenta. M2 + M3 separadas de M1; quedan libres."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(joinOutcome(QStringLiteral("M1"), c.joined, c.separated), QString::fromUtf8(c.said));
}
