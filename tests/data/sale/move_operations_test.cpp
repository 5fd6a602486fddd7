/*
 * Checks how MoveOperations moves an account to another table, joins and separates tables, and
 * moves units between accounts with their extras, discounts, stock and allergy. SetUp lays out the
 * tables and two open accounts; helpers turn the outcome of a call into a text, and the tests then
 * read orders and database rows back. Operation ids matter throughout: a repeated id with the same
 * data succeeds without acting again, while a refused call leaves its id free. Cases that need
 * clean accounts take a new pair from freshPair(). The joining of allergy texts is also checked by
 * itself.
 */
#include "data/sale/move_operations.h"

#include "account_fixture.h"
#include "data/sale/move_operations_internal.h"
#include "data/sale/send_operations.h"
#include "domain/json_fields.h"

#include <gmock/gmock.h>

using namespace norvan;
using namespace norvan::test;

namespace {

// The refusal given when the signed-in employee changes while an operation runs. It promises that
// the account is untouched, and the tests that expect it check that afterwards.
const QString kSessionChanged =
    QStringLiteral("La sesión cambió. No se ha modificado la cuenta; revísala y vuelve a intentarlo.");

// Account "A" of w1 on the table t1 with t2 joined; the tables t3 (free, zone "terraza") and t4
// (archived); the open account "B" of m1 on t5.
class MoveTest : public AccountFixture {
protected:
    void SetUp() override {
        // The base goes first, because the updates below need account A to be there.
        AccountFixture::SetUp();
        db().exec("INSERT INTO rooms(id, name, tariff) VALUES ('salon', 'Salón', 'salon'), "
                  "('terraza', 'Terraza', 'terraza')");
        db().exec("INSERT INTO diningTables(id, roomId, name, x, y, seats) VALUES "
                  "('t1', 'salon', 'M1', 0, 0, 4), ('t2', 'salon', 'M2', 0, 0, 4), "
                  "('t3', 'terraza', 'T3', 0, 0, 4), ('t4', 'salon', 'M4', 0, 0, 4), "
                  "('t5', 'salon', 'M5', 0, 0, 4)");
        db().exec("UPDATE diningTables SET active = 0 WHERE id = 't4'");
        db().exec("UPDATE orders SET tableId = 't1' WHERE id = 'A'");
        // orders.tableId names the main table, while orderTables lists the tables the account
        // holds, the main one included. Both are needed: t2 stands in orderTables alone, and a
        // transfer to it must still be refused as occupied.
        db().exec("INSERT INTO orderTables(orderId, tableId) VALUES ('A', 't1'), ('A', 't2')");
        addOpenOrder(db(), QStringLiteral("B"), QStringLiteral("m1"));
        db().exec("UPDATE orders SET tableId = 't5' WHERE id = 'B'");
        db().exec("INSERT INTO orderTables(orderId, tableId) VALUES ('B', 't5')");
    }
    // With the default id, two equal calls are one operation and the second is a repeat. A test
    // that wants a second effect passes another id.
    QString transfer(const QString& table, bool destinationTariff = false,
                     const QString& operationId = QStringLiteral("op")) {
        return refusalOrDenial(
            [&] { MoveOperations(*store).transferOrder(kOrder, table, destinationTariff, operationId); });
    }
    QString move(const QString& source, const QString& target, const UnitSelection& selection,
                 const QString& operationId = QStringLiteral("op")) {
        return refusalOrDenial(
            [&] { MoveOperations(*store).moveUnits(source, target, selection, operationId); });
    }
    QStringList tablesOf(const char* orderId) {
        QStringList tables;
        for (const Row& row :
             sql::rows(db(), "SELECT tableId FROM orderTables WHERE orderId = ? ORDER BY tableId", orderId))
            tables.append(rowText(row, "tableId"));
        return tables;
    }
    // A NULL column reads as an empty text here, so a test that must tell the two apart reads the
    // row itself.
    QString orderText(const char* column, const char* orderId = "A") {
        return sql::row(db(), "SELECT * FROM orders WHERE id = ?", orderId)
            ->value(QString::fromLatin1(column))
            .toString();
    }
    // A new source and target, open accounts of m1.
    std::pair<QString, QString> freshPair() {
        // The counter numbers the pairs, S1 with T1, then S2 with T2, so that the cases of one
        // test do not clash in the shared database.
        const QString n = QString::number(++pairs);
        addOpenOrder(db(), QStringLiteral("S") + n, QStringLiteral("m1"));
        addOpenOrder(db(), QStringLiteral("T") + n, QStringLiteral("m1"));
        return {QStringLiteral("S") + n, QStringLiteral("T") + n};
    }
    // Lines whose extra key names anything but a live line of their own account.
    qint64 strayExtras() {
        // A voided parent counts as no parent, and so does one on another account. json_extract
        // gives NULL for a line without the key, which keeps ordinary lines out of the count.
        return count(
            "SELECT COUNT(*) FROM lines l WHERE json_extract(l.details, '$.modifierOf') IS NOT NULL "
            "AND NOT EXISTS (SELECT 1 FROM lines p WHERE p.id = json_extract(l.details, '$.modifierOf') "
            "AND p.orderId = l.orderId AND p.voided = 0)");
    }

    int pairs = 0;
};

TEST_F(MoveTest, TransferTakesOneTableAndKeepsPricesOrStampsThem) {
    line({.id = QStringLiteral("L"), .unitCents = 150});
    EXPECT_EQ(transfer(QStringLiteral("t3")), kPassed);
    // This passes because it repeats op. Under a new id it would be refused, since the account
    // already holds t3 and its own tables count as occupied.
    EXPECT_EQ(transfer(QStringLiteral("t3")), kPassed);
    // The account lets go of t1 and t2 and keeps the single table it moved to, which is also why
    // the later transfer finds t1 free.
    EXPECT_EQ(tablesOf("A"), QStringList{"t3"});
    EXPECT_EQ(orderText("tableId"), QStringLiteral("t3"));
    EXPECT_EQ(orderText("label"), QStringLiteral("T3"));
    EXPECT_EQ(orderText("tariff"), QStringLiteral("barra"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit WHERE action = 'orderTransferred'"), 1);
    EXPECT_EQ(*sql::text(db(), "SELECT detail FROM audit WHERE action = 'orderTransferred'"),
              QStringLiteral("Se conserva la tarifa original y los precios"));
    // Nothing is written on the line while the account keeps its tariff; the null pointer means
    // that the key is missing.
    EXPECT_EQ(jsonField(account().lines.value(0).details, "tariffId"), nullptr);

    EXPECT_EQ(transfer(QStringLiteral("t1"), true, QStringLiteral("op2")), kPassed);
    EXPECT_EQ(orderText("tariffId"), QStringLiteral("salon"));
    EXPECT_EQ(orderText("tariff"), QStringLiteral("salon"));
    // Changing the account's tariff does not reprice what is already on it. The line keeps its 150
    // and gets the old tariff, barra, written in its details, while the account itself has salon
    // for what is ordered next.
    const OrderLine stamped = account().lines.value(0);
    EXPECT_EQ(jsonTextForm(*jsonField(stamped.details, "tariffId")), QStringLiteral("barra"));
    EXPECT_EQ(stamped.unitCents, 150);
    // Two transfers are in the audit by now, so the newest row has to come first.
    EXPECT_EQ(
        *sql::text(db(), "SELECT detail FROM audit WHERE action = 'orderTransferred' ORDER BY rowid DESC"),
        QStringLiteral("Precios conservados; siguientes consumiciones: salon"));
}

TEST_F(MoveTest, TransferRefusalsWriteNothing) {
    const QString occupied = QStringLiteral("La mesa de destino ya está ocupada.");
    const QString unavailable = QStringLiteral("Mesa no disponible.");
    // The account's own tables count as occupied too, both the main t1 and the joined t2.
    EXPECT_EQ(transfer(QStringLiteral("t1")), occupied);
    EXPECT_EQ(transfer(QStringLiteral("t2")), occupied);
    EXPECT_EQ(transfer(QStringLiteral("t5")), occupied);
    EXPECT_EQ(transfer(QStringLiteral("t4")), unavailable);
    EXPECT_EQ(transfer(QStringLiteral("nowhere")), unavailable);

    // With this option on, w1 is stopped for lack of moveTable even on an account of their own.
    // w2, also a waiter, is stopped earlier, because the account belongs to someone else.
    option("pinCambiarMesa", "true");
    signIn(*store, QStringLiteral("w1"));
    EXPECT_EQ(transfer(QStringLiteral("t3")), QStringLiteral("PermissionDenied moveTable"));
    addEmployee(db(), QStringLiteral("w2"), StaffRole::waiter);
    signIn(*store, QStringLiteral("w2"));
    EXPECT_EQ(transfer(QStringLiteral("t3")), QStringLiteral("PermissionDenied moveOther"));
    signIn(*store, QStringLiteral("m1"));
    // Makes the signed-in employee change while the transfer is running. t3 is free and m1 may
    // move the account, so the refusal comes from the change alone.
    switchActorOnClock = true;
    EXPECT_EQ(transfer(QStringLiteral("t3")), kSessionChanged);

    EXPECT_EQ(tablesOf("A"), (QStringList{"t1", "t2"}));
    EXPECT_EQ(orderText("tableId"), QStringLiteral("t1"));
    // No refusal has recorded op, which is why one id can serve for all of these calls.
    EXPECT_EQ(count("SELECT COUNT(*) FROM serviceOperations"), 0);
}

TEST_F(MoveTest, JoiningAndSeparatingTables) {
    MoveOperations moves(*store);
    const auto join = [&](const char* table, const char* id) {
        return refusalOf(
            [&] { moves.joinTable(kOrder, QString::fromLatin1(table), QString::fromLatin1(id)); });
    };
    const auto separate = [&](const char* orderId, const char* table, const char* id) {
        return refusalOf([&] {
            moves.separateTable(QString::fromLatin1(orderId), QString::fromLatin1(table),
                                QString::fromLatin1(id));
        });
    };
    // j0 can be used twice because a refused join does not record it. t5 is refused for having an
    // account of its own: its units have to be moved first, so that the payments of two accounts
    // do not mix.
    EXPECT_EQ(join("t4", "j0"), QStringLiteral("Mesa no disponible."));
    EXPECT_EQ(join("t5", "j0"),
              QStringLiteral("Traslada primero las unidades de la otra cuenta; no se mezclan cobros."));
    EXPECT_EQ(join("t3", "j1"), kPassed);
    EXPECT_EQ(join("t3", "j1"), kPassed);
    // t2 is joined already. The new id makes this a new operation, which passes and writes its
    // audit row but adds no second entry for the table. The repeated j1 wrote nothing, so the
    // audit holds 2 rows.
    EXPECT_EQ(join("t2", "j2"), kPassed);
    EXPECT_EQ(tablesOf("A"), (QStringList{"t1", "t2", "t3"}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit WHERE action = 'tablesJoined'"), 2);

    // t1 is the main table. Its place becomes NULL although t2 and t3 remain: no joined table
    // moves up, and the account keeps its label.
    EXPECT_EQ(separate("A", "t1", "s1"), kPassed);
    EXPECT_TRUE(sql::row(db(), "SELECT tableId FROM orders WHERE id = 'A'")
                    ->value(QStringLiteral("tableId"))
                    .isNull());
    EXPECT_EQ(orderText("label"), QStringLiteral("Mesa 4"));
    // The account does not hold t9, yet separating it passes and is audited, hence the 2 rows.
    EXPECT_EQ(separate("A", "t9", "s2"), kPassed);
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit WHERE action = 'tableSeparated'"), 2);
    EXPECT_EQ(separate("A", "t2", "s3"), kPassed);
    EXPECT_EQ(tablesOf("A"), QStringList{"t3"});
    // The last table has to stay, whether others have left before it, as on A, or the account had
    // just the one, as on B.
    EXPECT_EQ(separate("A", "t3", "s4"), QStringLiteral("La cuenta necesita conservar una mesa."));
    EXPECT_EQ(separate("B", "t5", "s4"), QStringLiteral("La cuenta necesita conservar una mesa."));
}

TEST_F(MoveTest, MovedUnitsTakeTheirShareAndTheSourceFinishes) {
    struct Case {
        const char* name;
        qint64 quantity, sent, discount, discountDetail, invitation, units, paid;
        QString refusal;
        QString sourceStatus;
        std::array<qint64, 5> moved; // quantity, sent, discount, its discount and invitation keys
        QStringList kept;            // the source's live lines
    };
    // What stays must cover what was paid. At 200 a unit, moving 2 of 3 would leave 200 against
    // 500 and is refused. Moving 1 leaves 400 against 400, so that account is settled and closes
    // as paid, and its two remaining units then count as sent.
    const QString belowPaid = QStringLiteral("No puedes trasladar dinero ya cobrado; reduce la selección.");
    // In the first case a third of the discount of 100 is 33. Its two keys come to 19 and 14,
    // which add up to 33 again, although 60 / 3 is 20 and 40 / 3 is 13.3. Sent units leave first:
    // moving 2 of 3 with 1 sent takes the sent one and leaves 1/0. A source with no line left is
    // discarded.
    const Case cases[] = {
        {"1 of 3 with a discount", 3, 0, 100, 60, 40, 1, 0, kPassed, "open", {1, 0, 33, 19, 14}, {"L:2/0"}},
        {"2 of 3 with 1 sent", 3, 1, 0, 0, 0, 2, 0, kPassed, "open", {2, 1, 0, 0, 0}, {"L:1/0"}},
        {"the whole line", 2, 1, 50, 50, 0, 2, 0, kPassed, "discarded", {2, 1, 50, 50, 0}, {}},
        {"below what was paid", 3, 0, 0, 0, 0, 2, 500, belowPaid, "open", {}, {"L:3/0"}},
        {"leaving what was paid", 3, 0, 0, 0, 0, 1, 400, kPassed, "paid", {1, 0, 0, 0, 0}, {"L:2/2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [source, target] = freshPair();
        // The line id carries the source's id because the cases share one database. That prefix is
        // cut off again when the kept lines are compared.
        seed(db(), LineSeed{.id = source + QStringLiteral("L"),
                            .orderId = source,
                            .quantity = c.quantity,
                            .sent = c.sent,
                            .unitCents = 200,
                            .details = QStringLiteral(R"({"discount":%1,"invitation":%2})")
                                           .arg(c.discountDetail)
                                           .arg(c.invitation),
                            .discount = c.discount});
        if (c.paid > 0)
            seed(db(), PaymentSeed{.id = source + QStringLiteral("pay"),
                                   .orderId = source,
                                   .shiftId = QStringLiteral("s1"),
                                   .amount = c.paid,
                                   .employeeId = QStringLiteral("m1")});
        // The source's id doubles as the operation id, which gives each case an operation of its
        // own; a shared id would clash with the data of the case before.
        EXPECT_EQ(move(source, target, {{source + QStringLiteral("L"), c.units}}, source), c.refusal);
        EXPECT_EQ(*sql::text(db(), "SELECT status FROM orders WHERE id = ?", source), c.sourceStatus);
        QStringList kept;
        const TabOrder left = *store->order(source);
        for (const OrderLine& l : left.lines)
            kept.append(l.id.mid(source.size()) + QStringLiteral(":%1/%2").arg(l.quantity).arg(l.sent));
        EXPECT_EQ(kept, c.kept);
        const QList<OrderLine> moved = store->order(target)->lines;
        // A refused move must leave the target empty, and the checks further down need a moved
        // line to look at.
        if (c.refusal != kPassed) {
            EXPECT_TRUE(moved.isEmpty());
            continue;
        }
        ASSERT_EQ(moved.size(), 1);
        const OrderLine& m = moved.front();
        EXPECT_EQ((std::array{m.quantity, m.sent, m.discount, m.discountDetail(), m.invitation()}), c.moved);
        EXPECT_EQ(jsonTextForm(*jsonField(m.details, "tariffId")), QStringLiteral("barra"));
    }
}

TEST_F(MoveTest, ExtrasNameOnlyALiveLineOfTheirOwnAccount) {
    struct Case {
        const char* name;
        UnitSelection selection;
        QStringList sourceExtras; // "line>parent" of the source's lines that name a parent
        bool movedExtraNamesMovedParent;
    };
    const QString parent = QStringLiteral("parent");
    const QString extra = QStringLiteral("extra");
    // Moving part of a dish with its extra leaves a linked pair on both accounts. An extra moved
    // alone loses its link, since its parent stays behind, while the unit left on the source keeps
    // it. A parent moved whole takes its extra along unasked, as the extra would otherwise name a
    // line that has gone. The second case lists the extra before its parent, so the order of the
    // selection must not matter.
    const Case cases[] = {
        {"parent with extra", {{parent, 2}, {extra, 2}}, {}, true},
        {"part of both", {{extra, 1}, {parent, 1}}, {"extra>parent"}, true},
        {"extra alone", {{extra, 1}}, {"extra>parent"}, false},
        {"parent alone: its extra follows", {{parent, 2}}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [source, target] = freshPair();
        seed(db(), LineSeed{.id = source + parent, .orderId = source, .quantity = 2});
        seed(db(), LineSeed{.id = source + extra,
                            .orderId = source,
                            .quantity = 2,
                            .details = QStringLiteral(R"({"modifierOf":"%1"})").arg(source + parent)});
        UnitSelection selection;
        for (const UnitCount& entry : c.selection)
            selection.append({source + entry.lineId, entry.units});
        ASSERT_EQ(move(source, target, selection, source), kPassed);

        EXPECT_EQ(strayExtras(), 0);
        QStringList sourceExtras;
        const TabOrder left = *store->order(source);
        for (const OrderLine& l : left.lines) {
            if (l.id == source + extra) {
                const Json* named = jsonField(l.details, "modifierOf");
                // An extra that had lost its key would show up as plain extra, which no case
                // expects.
                sourceExtras.append(named ? QStringLiteral("extra>") + jsonTextForm(*named).mid(source.size())
                                          : QStringLiteral("extra"));
            }
        }
        EXPECT_EQ(sourceExtras, c.sourceExtras);
        // This counts lines that name some parent. That they name the right one follows from
        // strayExtras() being 0: the parent has to be a live line of the same account.
        const qint64 namingExtras = countOf(db(),
                                            "SELECT COUNT(*) FROM lines WHERE orderId = ? AND "
                                            "json_extract(details, '$.modifierOf') IS NOT NULL",
                                            target);
        EXPECT_EQ(namingExtras, c.movedExtraNamesMovedParent ? 1 : 0);
    }
}

TEST_F(MoveTest, ExtrasFollowTheirDishInProportion) {
    struct Case {
        const char* name;
        qint64 dish, extra;      // the quantities on the source
        UnitSelection selection; // "dish" and "extra" stand for the source's lines
        QString refusal;
        qint64 movedDish, movedExtra;
    };
    const QString dish = QStringLiteral("dish");
    const QString extra = QStringLiteral("extra");
    const QString uneven =
        QStringLiteral("Los extras van con su artículo en proporción. Revisa las unidades.");
    // Extras that divide evenly over the dishes follow in proportion: 6 over 3 is 2 each, so 2
    // dishes take 4. Naming that same share changes nothing, and naming another is refused. One
    // extra over 2 dishes has no whole share: it stays behind unless it is chosen or the whole
    // dish goes.
    const Case cases[] = {
        {"one of two, one extra each", 2, 2, {{dish, 1}}, kPassed, 1, 1},
        {"two of three, two extras each", 3, 6, {{dish, 2}}, kPassed, 2, 4},
        {"its share named too", 2, 2, {{dish, 1}, {extra, 1}}, kPassed, 1, 1},
        {"another share named", 2, 2, {{dish, 1}, {extra, 2}}, uneven, 0, 0},
        {"on some units, left behind", 2, 1, {{dish, 1}}, kPassed, 1, 0},
        {"on some units, chosen", 2, 1, {{dish, 1}, {extra, 1}}, kPassed, 1, 1},
        {"on some units, the whole dish", 2, 1, {{dish, 2}}, kPassed, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [source, target] = freshPair();
        seed(db(), LineSeed{.id = source + dish, .orderId = source, .quantity = c.dish, .unitCents = 550});
        seed(db(), LineSeed{.id = source + extra,
                            .orderId = source,
                            .quantity = c.extra,
                            .unitCents = 100,
                            .details = QStringLiteral(R"({"modifierOf":"%1"})").arg(source + dish)});
        // Loads the account anew on each call, because the move changes the stored account and not
        // a copy taken before it.
        const auto owed = [this](const QString& orderId) { return store->order(orderId)->total(); };
        const qint64 before = owed(source);
        UnitSelection selection;
        for (const UnitCount& entry : c.selection)
            selection.append({source + entry.lineId, entry.units});
        EXPECT_EQ(move(source, target, selection, source), c.refusal);

        // Moved lines are told apart by their link, so an extra that lost it on the way would be
        // counted as a dish and the case would fail.
        qint64 movedDish = 0, movedExtra = 0;
        const QList<OrderLine> moved = store->order(target)->lines;
        for (const OrderLine& l : moved)
            (l.isModifier() ? movedExtra : movedDish) += l.quantity;
        EXPECT_EQ(std::pair(movedDish, movedExtra), std::pair(c.movedDish, c.movedExtra));
        // For two of three dishes the target owes 2 x 550 + 4 x 100 = 1500. The source began at 3
        // x 550 + 6 x 100 = 2250 and must be left with 750.
        EXPECT_EQ(owed(target), c.movedDish * 550 + c.movedExtra * 100);
        EXPECT_EQ(owed(source) + owed(target), before) << "no cent made or lost";
        EXPECT_EQ(strayExtras(), 0);
    }
}

TEST_F(MoveTest, UnitsOpenTheAccountOfAFreeTable) {
    line({.id = QStringLiteral("L"), .quantity = 3, .unitCents = 150});
    const char* orderOnT3 = "SELECT id FROM orders WHERE tableId = 't3' AND status = 'open'";
    // Gives the outcome and the id of the opened account together. A refusal leaves the id empty,
    // since the throw comes before the assignment.
    const auto toTable = [this](const char* table, qint64 units, const QString& operationId) {
        QString opened;
        const QString outcome = refusalOrDenial([&] {
            opened = MoveOperations(*store).moveUnitsToTable(kOrder, QString::fromLatin1(table),
                                                             {{QStringLiteral("L"), units}}, operationId);
        });
        return std::pair(outcome, opened);
    };
    const QString occupied = QStringLiteral("La mesa de destino ya está ocupada.");
    struct Refusal {
        const char* name;
        const char* table;
        qint64 units;
        QString refusal;
    };
    const Refusal refusals[] = {
        {"a table with an account", "t5", 1, occupied},
        {"the account's own joined table", "t2", 1, occupied},
        {"an archived table", "t4", 1, QStringLiteral("Mesa no disponible.")},
        {"an unknown table", "t9", 1, QStringLiteral("Mesa no disponible.")},
        // Refused once the account is open: the transaction takes the opening back too.
        {"more units than the line", "t3", 4, QStringLiteral("Unidades no disponibles.")},
    };
    // The number of accounts has to hold through the refusals, then grow by one at the first
    // success and stay there when that call is repeated.
    const qint64 accounts = count("SELECT COUNT(*) FROM orders");
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(toTable(r.table, r.units, QString::fromLatin1(r.name)).first, r.refusal);
        EXPECT_EQ(count("SELECT COUNT(*) FROM orders"), accounts);
        EXPECT_EQ(liveLines(), QStringList{"L:3/0"});
    }

    const auto [outcome, opened] = toTable("t3", 2, QStringLiteral("op"));
    ASSERT_EQ(outcome, kPassed);
    EXPECT_EQ(sql::text(db(), orderOnT3), opened);
    EXPECT_EQ(toTable("t3", 2, QStringLiteral("op")), std::pair(kPassed, opened)) << "a repeat opens nothing";
    EXPECT_EQ(count("SELECT COUNT(*) FROM orders"), accounts + 1);
    EXPECT_EQ(orderText("label", qPrintable(opened)), QStringLiteral("T3"));
    // Label and tariff come from the destination: the table's own name and the tariff of its room.
    EXPECT_EQ(orderText("tariffId", qPrintable(opened)), QStringLiteral("terraza"));
    EXPECT_EQ(tablesOf(qPrintable(opened)), QStringList{"t3"});
    const QList<OrderLine> moved = store->order(opened)->lines;
    ASSERT_EQ(moved.size(), 1);
    EXPECT_EQ(std::pair(moved.front().quantity, moved.front().unitCents), std::pair(qint64(2), qint64(150)))
        << "sold at the account's prices";
    // The new account has the tariff terraza, so this stamp comes from the source, whose tariff is
    // barra, and it tells why the unit still costs 150.
    EXPECT_EQ(jsonTextForm(*jsonField(moved.front().details, "tariffId")), QStringLiteral("barra"));
    EXPECT_EQ(liveLines(), QStringList{"L:1/0"});
    EXPECT_EQ(tablesOf("A"), (QStringList{"t1", "t2"})) << "the source keeps its tables";
    EXPECT_EQ(toTable("t3", 1, QStringLiteral("op2")).first, occupied) << "now it has its account";
}

TEST_F(MoveTest, MoveRefusalsAndRepeats) {
    line({.id = QStringLiteral("L"), .quantity = 2});
    line({.id = QStringLiteral("neg"), .unitCents = 50, .details = QStringLiteral(R"({"negative":true})")});
    seed(db(), LineSeed{.id = QStringLiteral("BL"), .orderId = QStringLiteral("B")});
    addOpenOrder(db(), QStringLiteral("closed"), QStringLiteral("m1"));
    db().exec("UPDATE orders SET status = 'paid' WHERE id = 'closed'");
    const QString choose = QStringLiteral("Elige otra cuenta y unidades.");
    const QString missing = QStringLiteral("Unidades no disponibles.");
    const QString L = QStringLiteral("L");
    const QString B = QStringLiteral("B");
    struct Case {
        const char* name;
        QString target;
        UnitSelection selection;
        QString refusal;
    };
    // None of these calls succeeds, so they can share the default operation id. BL is a real line
    // but belongs to the target: the selection has to name lines of the source. The negative line
    // is refused although its one unit is there to take.
    const Case cases[] = {
        {"same account", kOrder, {{L, 1}}, choose},
        {"nothing chosen", B, {}, choose},
        {"no units", B, {{L, 0}}, choose},
        {"unknown line", B, {{QStringLiteral("x"), 1}}, missing},
        {"more units than the line", B, {{L, 3}}, missing},
        {"line of the target", B, {{QStringLiteral("BL"), 1}}, missing},
        {"negative line",
         B,
         {{QStringLiteral("neg"), 1}},
         QStringLiteral("Una línea en negativo solo se puede quitar. Si te equivocaste, quítala y vuelve a "
                        "ponerla.")},
        {"closed target", QStringLiteral("closed"), {{L, 1}}, QStringLiteral("La cuenta ya está cerrada.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(move(kOrder, c.target, c.selection), c.refusal);
    }
    addEmployee(db(), QStringLiteral("w2"), StaffRole::waiter);
    signIn(*store, QStringLiteral("w2"));
    EXPECT_EQ(move(kOrder, B, {{L, 1}}), QStringLiteral("PermissionDenied moveOther"));
    signIn(*store, QStringLiteral("m1"));
    switchActorOnClock = true;
    EXPECT_EQ(move(kOrder, B, {{L, 1}}), kSessionChanged);
    // The change of employee outlasts the refused call, so turning the switch off is not enough
    // and m1 has to sign in again.
    switchActorOnClock = false;
    signIn(*store, QStringLiteral("m1"));
    EXPECT_EQ(liveLines(), (QStringList{"L:2/0", "neg:1/0"}));

    // An id is tied to its data. Repeated with the same selection it passes and moves nothing
    // more, so L drops from 2 to 1 just once. With another selection it is refused, and that comes
    // before the look at the negative line, whose refusal has a different text.
    EXPECT_EQ(move(kOrder, B, {{L, 1}}, QStringLiteral("again")), kPassed);
    EXPECT_EQ(move(kOrder, B, {{L, 1}}, QStringLiteral("again")), kPassed);
    EXPECT_EQ(move(kOrder, B, {{L, 1}, {QStringLiteral("neg"), 1}}, QStringLiteral("again")),
              QStringLiteral("La operación ya tiene otros datos."));
    EXPECT_EQ(liveLines(), (QStringList{"L:1/0", "neg:1/0"}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit WHERE action = 'unitsMoved'"), 1);
}

TEST_F(MoveTest, MovingUnitsLeavesStockAsItWas) {
    addProduct(db(), QStringLiteral("stocked"));
    addBucket(db(), QStringLiteral("stocked"), 10'000, 10'000);
    addLine(db(), QStringLiteral("L"), kOrder, QStringLiteral("stocked"), 3);
    // Read after the line is added, so that the figure already reflects its 3 units and the moves
    // alone could change it.
    const qint64 before = count("SELECT availableMilli FROM stockBuckets");
    EXPECT_EQ(move(kOrder, QStringLiteral("B"), {{QStringLiteral("L"), 1}}), kPassed);
    EXPECT_EQ(move(kOrder, QStringLiteral("B"), {{QStringLiteral("L"), 2}}, QStringLiteral("op2")), kPassed);
    EXPECT_EQ(count("SELECT availableMilli FROM stockBuckets"), before);
    // The two moves have emptied the source line. The reservations still add up to 3, so moving
    // neither releases units nor reserves them twice.
    EXPECT_EQ(count("SELECT SUM(quantity) FROM stockReservations"), 3);
}

TEST_F(MoveTest, TheAllergyGoesWithAnyUnitTheGuestsAndNotesWithTheWholeAccount) {
    line({.id = QStringLiteral("L"), .quantity = 2, .destination = QStringLiteral("cocina")});
    sql::exec(db(),
              "UPDATE orders SET allergy = 'Celiaco', guests = 3, notes = '[\"Cumpleaños\"]' WHERE id = 'A'");
    sql::exec(db(), "UPDATE orders SET allergy = 'Alergia al huevo', guests = 2, notes = '[\"Sin prisa\"]' "
                    "WHERE id = 'B'");

    QString opened;
    ASSERT_EQ(refusalOrDenial([&] {
                  opened = MoveOperations(*store).moveUnitsToTable(
                      kOrder, QStringLiteral("t3"), {{QStringLiteral("L"), 1}}, QStringLiteral("op1"));
              }),
              kPassed);
    const TabOrder onT3 = *store->order(opened);
    // The allergy is copied, not handed over: the new account has it for the unit that left, and A
    // keeps it for the unit that stays.
    EXPECT_EQ(onT3.allergy, QStringLiteral("Celiaco"));
    EXPECT_EQ(onT3.guests, 0) << "a few units leave the guests where they sit";
    EXPECT_TRUE(onT3.notes.isEmpty());
    EXPECT_EQ(account().allergy, QStringLiteral("Celiaco"));
    EXPECT_EQ(account().guests, 3);
    SendOperations(*store).sendOrder(opened, QStringLiteral("send"));
    // A single job shows that the move printed nothing by itself. The new account's ticket is
    // headed with its own table and carries the allergy that came with the unit.
    ASSERT_EQ(jobTexts().size(), 1);
    EXPECT_THAT(jobTexts().first().toStdString(),
                testing::AllOf(testing::StartsWith("cocina|T3\n"),
                               testing::HasSubstr("\n⚠ CLIENTE CON ALERGIA: Celiaco\n")));

    // The rest of the account joins B, which has an allergy, guests and notes of its own.
    EXPECT_EQ(move(kOrder, QStringLiteral("B"), {{QStringLiteral("L"), 1}}, QStringLiteral("op2")), kPassed);
    const TabOrder joined = *store->order(QStringLiteral("B"));
    EXPECT_EQ(joined.allergy, QStringLiteral("Alergia al huevo · Celiaco"));
    EXPECT_EQ(joined.guests, 5);
    EXPECT_EQ(joined.notes, (QStringList{QStringLiteral("Sin prisa"), QStringLiteral("Cumpleaños")}));
    EXPECT_EQ(status(), QStringLiteral("discarded"));
}

TEST(JoinedAllergy, KeepsEveryPartOnceAndNoneHalfMatched) {
    struct Case {
        const char* kept;
        const char* arriving;
        const char* joined;
    };
    // Parts are split at the middle dot, with or without spaces around it, then trimmed and
    // compared whole without regard to case; the spelling already kept stays. Huevo·Marisco
    // arriving at Celiaco · Huevo therefore adds just Marisco.
    const Case cases[] = {
        {"", "Celiaco", "Celiaco"},
        {"Huevo", "", "Huevo"},
        {"Celiaco", " celiaco ", "Celiaco"},
        {"Celiaco · Huevo", "Huevo·Marisco", "Celiaco · Huevo · Marisco"},
        // A narrower allergy never stands for a wider one.
        {"Leche de cabra", "Leche", "Leche de cabra · Leche"},
    };
    // The middle dot takes two bytes in UTF-8, so the texts are read with fromUtf8; fromLatin1
    // would turn it into two characters.
    for (const Case& c : cases)
        EXPECT_EQ(
            MoveOperationsInternal::joinedAllergy(QString::fromUtf8(c.kept), QString::fromUtf8(c.arriving)),
            QString::fromUtf8(c.joined))
            << c.kept << " + " << c.arriving;
}

} // namespace
