/*
 * Closes rounds served at the bar and repeats the last round of drinks, then reads lines, audit
 * and operation records back. Bar lines without a round number form the open round; closing it
 * stamps them and, if it holds drinks, stores a record of them. Repeating starts from the newest
 * such record, left by a closed round or by a send, and copies its lines as new ones. A test
 * therefore has to close or send before it can repeat.
 */
#include "data/sale/floor_operations.h"
#include "data/sale/send_operations.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "support/handheld_session.h"
#include "support/refusal.h"
#include "support/seeds.h"
#include "support/store_fixture.h"
#include "support/store_test.h"
#include "support/temp_database.h"

#include <QTimeZone>
#include <gmock/gmock.h>

using namespace norvan;
using namespace norvan::test;

namespace {

// Holds one account of w1 and two products. What makes a line a drink in these tests is course 0,
// not the product: tapa is food in course 1 and a drink in course 0.
class RoundsTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        addEmployee(db(), QStringLiteral("w1"), StaffRole::waiter);
        addOpenOrder(db(), kOrder, QStringLiteral("w1"));
        addProduct(db(), QStringLiteral("cana"));
        addProduct(db(), QStringLiteral("tapa"));
        signIn(*store, QStringLiteral("w1"));
    }

    // A line served at the bar: sent from the start.
    void served(const char* id, const char* product, qint64 course, qint64 quantity, const char* details,
                qint64 discount = 0) {
        // The discount column and the details are set separately, so a test that wants a
        // discounted line has to give both. At 250 cents a unit, the totals in the audit are easy
        // to follow.
        seed(db(), LineSeed{.id = QString::fromLatin1(id),
                            .orderId = kOrder,
                            .productId = QString::fromLatin1(product),
                            .name = QStringLiteral("Línea ") + QString::fromLatin1(id),
                            .quantity = quantity,
                            .sent = quantity,
                            .unitCents = 250,
                            .details = QString::fromUtf8(details),
                            .course = course,
                            .discount = discount});
    }
    // The id must exist, as the missing value is dereferenced without a check.
    Json details(const char* id) {
        return parseJson(*sql::text(db(), "SELECT details FROM lines WHERE id = ?", id));
    }
    // Finds the records by a word in their payload, because the drinks are stored beside the
    // operation's own entry in the same table.
    qint64 drinksRecords() {
        return countOf(db(), "SELECT COUNT(*) FROM serviceOperations WHERE payload LIKE '%beverageRound%'");
    }
    QString lastAudit() {
        return *sql::text(db(), "SELECT action || ' · ' || detail FROM audit ORDER BY rowid DESC LIMIT 1");
    }
    // Copies get new ids, so they are found as the lines that were not there before, oldest first.
    QList<Row> newLines(const QStringList& before) {
        QList<Row> result;
        for (const Row& row : sql::rows(db(), "SELECT * FROM lines ORDER BY rowid"))
            if (!before.contains(rowText(row, "id")))
                result.append(row);
        return result;
    }

    FloorOperations floor{*store};
};

// An open bar line that knows when it was ordered and by whom, half an hour before the test
// clock's 10:30.
constexpr const char* kOrdered =
    R"({"servedLocally": true, "localOrderedAt": "2026-05-15T10:00:00.000Z", "localOrderedBy": "Ana"})";

} // namespace

TEST_F(RoundsTest, ClosesTheOpenRoundWithOneStampAtTheTimeItBegan) {
    // Already closed as round 4, so it keeps its stamp and makes the next round number 5.
    served("old", "cana", 0, 1,
           R"({"servedLocally": true, "round": 4, "roundAt": "2026-05-15T09:00:00.000Z"})");
    served("c1", "cana", 0, 2, kOrdered);
    served("t1", "tapa", 1, 1, kOrdered);
    // A negative line takes no part in the round: it gets no number and is left out of the units
    // and the total.
    served("neg", "tapa", 1, 1, R"({"servedLocally": true, "negative": true})");

    floor.finishLocalRound(kOrder, QStringLiteral("op-1"));

    for (const char* id : {"c1", "t1"}) {
        const Json stamped = details(id);
        EXPECT_EQ(stamped["round"], 5);
        EXPECT_EQ(stamped["roundAt"], "2026-05-15T10:00:00.000Z");
        EXPECT_EQ(stamped["roundBy"], "Ana");
        EXPECT_EQ(stamped["roundClock"], "ordered");
    }
    EXPECT_FALSE(details("neg").contains("round"));
    // Two units of c1 and one of t1 make 3, at 2,50 € each 7,50 €.
    EXPECT_EQ(lastAudit(), "localRoundClosed · Ronda 5 · 2026-05-15T10:00:00.000Z · 3 unidades · 7,50 € · "
                           "atendidas en barra, sin comanda");
    // The account's last send is the moment of closing, 10:30, while the round keeps the 10:00 at
    // which it began.
    EXPECT_EQ(*sql::text(db(), "SELECT lastSentAt FROM orders WHERE id = 'A'"), "2026-05-15T10:30:00.000Z");
    const Json drinks = parseJson(*sql::text(db(), "SELECT result FROM serviceOperations WHERE payload LIKE "
                                                   "'%beverageRound%'"));
    // Just the course 0 line enters the drinks record; t1 belongs to the round but not to what can
    // be repeated.
    ASSERT_EQ(drinks.size(), 1u);
    EXPECT_EQ(drinks[0]["id"], "c1");
    EXPECT_EQ(drinks[0]["quantity"], 2);
    EXPECT_EQ(drinks[0]["sent"], 2);
    EXPECT_EQ(*sql::text(db(), "SELECT result FROM serviceOperations WHERE id = 'op-1'"), kOrder);
}

// A single line without its time is enough to give up the ordered time for the whole round. Even
// c1, which has one, is stamped with the clock and the signed-in employee instead of Ana.
TEST_F(RoundsTest, ALineWithoutItsOrderTimeMakesTheRoundRegisteredNow) {
    served("c1", "cana", 0, 1, kOrdered);
    served("t1", "tapa", 1, 1, R"({"servedLocally": true})");
    floor.finishLocalRound(kOrder, QStringLiteral("op-1"));
    const Json stamped = details("c1");
    EXPECT_EQ(stamped["round"], 1);
    EXPECT_EQ(stamped["roundAt"], "2026-05-15T10:30:00.000Z");
    EXPECT_EQ(stamped["roundBy"], "Empleado w1");
    EXPECT_EQ(stamped["roundClock"], "registered");
}

// An empty close is accepted and leaves its operation record, but no audit entry. A round of food
// is stamped as usual and stores no drinks.
TEST_F(RoundsTest, NothingOpenOrFoodOnlyWritesNoDrinksRecord) {
    floor.finishLocalRound(kOrder, QStringLiteral("op-1"));
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM audit"), 0);
    EXPECT_EQ(*sql::text(db(), "SELECT result FROM serviceOperations WHERE id = 'op-1'"), kOrder);

    served("t1", "tapa", 1, 1, kOrdered);
    floor.finishLocalRound(kOrder, QStringLiteral("op-2"));
    EXPECT_EQ(details("t1")["round"], 1);
    EXPECT_EQ(drinksRecords(), 0);

    // Closing a bar round from a handheld is refused, even for the account's own waiter.
    const auto handheld = pinlessHandheld(*store, QStringLiteral("w1"));
    EXPECT_EQ(refusalOf([&] {
                  FloorOperations(*handheld).finishLocalRound(kOrder,
                                                              handheldId(QStringLiteral("w1"), "op-3"));
              }),
              "La sesión cambió. Revisa la cuenta en el TPV.");
}

TEST_F(RoundsTest, RepeatsTheLastDrinksRoundWithoutItsReductions) {
    EXPECT_EQ(refusalOf([&] { floor.repeatBeverageRound(kOrder, QStringLiteral("r0"), false); }),
              "Todavía no hay una ronda de bebidas guardada o enviada.");
    // The discount is in the column and in the details, and both must be gone from the copy.
    served("c1", "cana", 0, 2, R"({"servedLocally": true, "discount": 50, "invitation": 0})", 50);
    // An extra that hangs from c1, to see whether the copy follows its new main line.
    served("x1", "cana", 0, 1, R"({"servedLocally": true, "modifierOf": "c1"})");
    floor.finishLocalRound(kOrder, QStringLiteral("op-1"));

    // Unsent until the next send.
    floor.repeatBeverageRound(kOrder, QStringLiteral("r1"), false);
    QList<Row> added = newLines({"c1", "x1"});
    ASSERT_EQ(added.size(), 2);
    EXPECT_EQ(rowInteger(added[0], "quantity"), 2);
    EXPECT_EQ(rowInteger(added[0], "sent"), 0);
    EXPECT_EQ(rowInteger(added[0], "discount"), 0);
    EXPECT_EQ(rowInteger(added[0], "unitCents"), 250);
    // The reductions stay as keys with value 0, while the bar mark and the round stamp of the
    // original are dropped.
    EXPECT_EQ(parseJson(rowText(added[0], "details")), Json::parse(R"({"discount": 0, "invitation": 0})"));
    // The copied extra must point to the copied drink; keeping c1 would tie it to the old round.
    EXPECT_EQ(parseJson(rowText(added[1], "details"))["modifierOf"], rowText(added[0], "id").toStdString());
    EXPECT_EQ(lastAudit(),
              "roundRepeated · Se repite la última ronda de bebidas guardada o enviada; conserva sus "
              "opciones y precio.");

    // Served at the bar: joins a new open round with its stamp.
    const QStringList before = {"c1", "x1", rowText(added[0], "id"), rowText(added[1], "id")};
    // The unsent copies of r1 left no drinks record, so this repeats the round closed by op-1
    // again.
    floor.repeatBeverageRound(kOrder, QStringLiteral("r2"), true);
    added = newLines(before);
    ASSERT_EQ(added.size(), 2);
    EXPECT_EQ(rowInteger(added[0], "sent"), 2);
    const Json stamped = parseJson(rowText(added[0], "details"));
    EXPECT_EQ(stamped["servedLocally"], true);
    // No other bar line is open, so the copy starts a round at the clock's time. It gets its
    // number when that round is closed.
    EXPECT_EQ(stamped["localOrderedAt"], "2026-05-15T10:30:00.000Z");
    EXPECT_FALSE(stamped.contains("round"));

    const auto handheld = pinlessHandheld(*store, QStringLiteral("w1"));
    EXPECT_EQ(refusalOf([&] {
                  FloorOperations(*handheld).repeatBeverageRound(
                      kOrder, handheldId(QStringLiteral("w1"), "r3"), true);
              }),
              "El comandero debe enviar la comanda explícitamente.");
}

// Repeating is all or nothing: one line that cannot be copied refuses the round, and no part of it
// is written.
TEST_F(RoundsTest, RefusesARoundThatCannotBeRepeatedWhole) {
    served("c1", "cana", 0, 1, R"({"servedLocally": true})");
    floor.finishLocalRound(kOrder, QStringLiteral("op-1"));
    // An extra whose main line went in an earlier round.
    served("x1", "cana", 0, 1, R"({"servedLocally": true, "modifierOf": "c1"})");
    floor.finishLocalRound(kOrder, QStringLiteral("op-2"));
    const qint64 lines = countOf(db(), "SELECT COUNT(*) FROM lines");
    // The newest record holds x1 alone, since its main line c1 was closed in the round before.
    EXPECT_EQ(refusalOf([&] { floor.repeatBeverageRound(kOrder, QStringLiteral("r1"), false); }),
              "La ronda contiene un extra sin su artículo. Revisa la cuenta.");

    served("c2", "tapa", 0, 1, R"({"servedLocally": true})");
    floor.finishLocalRound(kOrder, QStringLiteral("op-3"));
    // Sold out after its round was closed, so the check has to look at the product as it is now,
    // not at the record.
    db().exec("UPDATE products SET soldOut = 1 WHERE id = 'tapa'");
    EXPECT_EQ(refusalOf([&] { floor.repeatBeverageRound(kOrder, QStringLiteral("r2"), false); }),
              "Una bebida está agotada o archivada.");
    // The one extra line is c2, added by the test itself; neither refusal wrote anything.
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM lines"), lines + 1);
}

// A normal send also leaves a round to repeat, without any bar line. One of the 3 units had gone
// before, so the send covers 3 - 1 = 2.
TEST_F(RoundsTest, SentDrinksAreTheRoundToRepeat) {
    seed(db(), LineSeed{.id = QStringLiteral("c1"),
                        .orderId = kOrder,
                        .productId = QStringLiteral("cana"),
                        .name = QStringLiteral("Caña"),
                        .quantity = 3,
                        .sent = 1,
                        .unitCents = 250});
    SendOperations(*store).sendOrder(kOrder);
    floor.repeatBeverageRound(kOrder, QStringLiteral("r1"), false);
    const Row repeated = *sql::row(db(), "SELECT * FROM lines ORDER BY rowid DESC LIMIT 1");
    EXPECT_EQ(rowInteger(repeated, "quantity"), 2); // only the units of that send
    EXPECT_EQ(rowInteger(repeated, "sent"), 0);
}
