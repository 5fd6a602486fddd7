/*
 * Drives the floor, the pending account and the bar accounts of the main screen state, with
 * scripted answers in place of dialogs. Each test puts its rows in the store, reloads so that the
 * state sees them, runs a tap or a command as an awaited task, and then reads the current account,
 * the section index and the prompts asked. An answer has to be queued before the call that uses
 * it, and a row written to the database is unknown to the state until the next reload. An account
 * that opens moves the section index from 0 to 1.
 */
#include "data/cash/cash_operations.h"
#include "data/store/sql.h"
#include "domain/instant.h"
#include "presentation/main/section_navigation.h"
#include "presentation/main/signed_in_state.h"

using namespace norvan;

namespace {

class FloorStateTest : public test::SignedInState {};

} // namespace

TEST_F(FloorStateTest, AFreeTableWithoutAShiftAsksOnlyTheFloat) {
    // An empty QVariant answers the float prompt as cancelled. Without a float no account may be
    // left behind, and the busy flag of the cash must be down again.
    prompts.script(QVariant());
    test::awaitTask(state->floor().tapTable(tableId(QStringLiteral("M1"))));
    EXPECT_EQ(askedKinds(), QStringList{QStringLiteral("cashAmount")});
    EXPECT_EQ(state->navigation().sectionIndex(), 0);
    EXPECT_FALSE(state->current());
    EXPECT_FALSE(state->features().cashBusy);
}

TEST_F(FloorStateTest, AFreeTableBecomesAPendingAccountWithItsTariff) {
    CashOperations(*store).openShift(0);
    reload();
    // The tap has to override this value: T2 lies in the terraza zone, so the pending account ends
    // with terraza and not with noche.
    state->account().setPendingTariffId(QStringLiteral("noche")); // chosen for an earlier table
    test::awaitTask(state->floor().tapTable(tableId(QStringLiteral("T2"))));
    std::optional<TabOrder> pending = state->current();
    ASSERT_TRUE(pending);
    // An empty id marks an account that exists in the state alone; the count of 0 orders below
    // confirms that the tap wrote nothing.
    EXPECT_TRUE(pending->id.isEmpty());
    EXPECT_EQ(pending->label, QStringLiteral("T2"));
    EXPECT_EQ(pending->tableId, tableId(QStringLiteral("T2")));
    EXPECT_EQ(pending->tariff, Tariff::terraza);
    EXPECT_EQ(pending->tariffId, QStringLiteral("terraza"));
    EXPECT_EQ(state->navigation().sectionIndex(), 1);
    EXPECT_TRUE(prompts.asked().isEmpty());
    EXPECT_EQ(test::countOf(db(), "SELECT COUNT(*) FROM orders"), 0);

    // Its zone archived meanwhile, the pending table takes the bar tariff.
    sql::exec(db(), "UPDATE rooms SET active = 0 WHERE id = 'terraza'");
    reload();
    EXPECT_EQ(state->current()->tariffId, QStringLiteral("barra"));
}

TEST_F(FloorStateTest, ATableWithAccountsOpensOneOrAsksWhich) {
    openAccount(QStringLiteral("o1"), QStringLiteral("M3"), QStringLiteral("M3"));
    // One open account per table: a second one reaches M3 by a join.
    openAccount(QStringLiteral("o2"), QStringLiteral("M5 · Ana"), QStringLiteral("M5"));
    // Order o2 keeps M5 and gains M3 by this row, so M3 now has o1 and o2 while M4 has just o3.
    sql::exec(db(), "INSERT INTO orderTables(orderId, tableId) VALUES ('o2', ?)",
              tableId(QStringLiteral("M3")));
    openAccount(QStringLiteral("o3"), QStringLiteral("M4"), QStringLiteral("M4"));
    reload();
    // A single account opens without a question; the one prompt counted after the tap on M3 shows
    // that this tap asked nothing.
    test::awaitTask(state->floor().tapTable(tableId(QStringLiteral("M4"))));
    EXPECT_EQ(state->current()->id, QStringLiteral("o3"));

    // The answer is a button index from zero: 1 picks the second button, M5 · Ana, which is o2.
    prompts.script(1);
    test::awaitTask(state->floor().tapTable(tableId(QStringLiteral("M3"))));
    ASSERT_EQ(prompts.asked().size(), 1);
    EXPECT_EQ(prompts.asked().first().title, QStringLiteral("Cuentas de M3"));
    EXPECT_EQ(prompts.asked().first().buttons,
              (QStringList{QStringLiteral("M3 · 0,00 €"), QStringLiteral("M5 · Ana · 0,00 €")}));
    EXPECT_EQ(state->current()->id, QStringLiteral("o2"));
    EXPECT_EQ(state->navigation().sectionIndex(), 1);

    // A choice cancelled leaves the current account.
    prompts.script(QVariant());
    test::awaitTask(state->floor().tapTable(tableId(QStringLiteral("M3"))));
    EXPECT_EQ(state->current()->id, QStringLiteral("o2"));

    // An id not loaded yet gives no account until a reload brings it.
    state->openSale(QStringLiteral("o9"));
    EXPECT_FALSE(state->current());
}

TEST_F(FloorStateTest, TheSearchIgnoresCapitalsAndAccents) {
    openAccount(QStringLiteral("o1"), QStringLiteral("Terraza Ñandú"));
    openAccount(QStringLiteral("o2"), QStringLiteral("Barra 2"));
    reload();
    EXPECT_EQ(state->floor().searchedAccounts().size(), 2);
    // One stored label has to answer both spellings, capitals with their accents and small letters
    // without.
    for (const QString& text : {QStringLiteral("ÑANDÚ"), QStringLiteral("nandu")}) {
        state->floor().setSearch(text);
        const QList<TabOrder> found = state->floor().searchedAccounts();
        ASSERT_EQ(found.size(), 1) << text.toStdString();
        EXPECT_EQ(found.first().id, QStringLiteral("o1"));
    }
}

TEST_F(FloorStateTest, ANewBarAccountIsNamedAfterEveryBarAccountStored) {
    CashOperations(*store).openShift(0);
    // The status doubles as the id, which gives three distinct orders without a table. Paid and
    // cancelled ones count too, so the name offered is Barra 4; counting the open one alone would
    // give Barra 2.
    for (const char* status : {"paid", "cancelled", "open"})
        test::seed(db(), test::OrderSeed{.id = QString::fromLatin1(status),
                                         .employeeId = owner.id,
                                         .status = QString::fromLatin1(status)});
    reload();
    prompts.script(QVariant());
    test::awaitTask(state->newBar());
    ASSERT_EQ(prompts.texts().size(), 1);
    EXPECT_EQ(prompts.texts().first().initial, QStringLiteral("Barra 4"));
    EXPECT_EQ(state->navigation().sectionIndex(), 0);
    EXPECT_FALSE(state->current());

    // The spaces around the name are trimmed. The word Terraza in it changes nothing: an account
    // without a table takes the bar tariff.
    prompts.script(QStringLiteral("  Terraza Luis "));
    test::awaitTask(state->newBar());
    ASSERT_TRUE(state->current());
    EXPECT_EQ(state->current()->label, QStringLiteral("Terraza Luis"));
    EXPECT_FALSE(state->current()->tableId);
    EXPECT_EQ(state->current()->tariffId, QStringLiteral("barra"));
    EXPECT_EQ(state->navigation().sectionIndex(), 1);
}
