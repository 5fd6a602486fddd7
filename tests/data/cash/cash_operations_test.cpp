/*
 * Drives the cash drawer operations of a store backed by SQLite and checks both what they return
 * and the rows they leave behind in shifts, cashMoves, audit and serviceOperations. PosCashTest
 * sets the clock and adds o1 and w1 next to m1, who is the acting employee until a test signs in
 * someone else; HandoverFixture builds on it with a shift already open. Refusals are compared as
 * text through refusalOrDenial, which yields "<passed>" when the call goes through. Amounts are
 * whole cents. The clock stands still unless a test moves it, so consecutive writes share one
 * instant.
 */
#include "data/cash/cash_operations_internal.h"
#include "data/sale/payment_correction_operations.h"
#include "data/store/pin_credentials.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "domain/pos_exception.h"
#include "support/await_task.h"
#include "support/qt_printers.h"
#include "support/refusal.h"
#include "support/seeds.h"
#include "support/store_fixture.h"
#include "support/store_test.h"
#include "support/temp_database.h"

#include <gmock/gmock.h>
#include <limits>

using namespace norvan;
using namespace norvan::test;

namespace {

// Instants are written in UTC while business dates are local, so in Madrid a winter case reads one
// hour later than its arguments and a summer case two.
QDateTime utc(int y, int mo, int d, int h, int mi) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC);
}

class PosCashTest : public StoreTest {
protected:
    void SetUp() override {
        // 10:00 UTC is 11:00 in Madrid, well past the default 06:00 cut-off, so a day opened at
        // this instant is dated 2026-03-03. It is set before the base SetUp so that the store is
        // already built at this time.
        clock = utc(2026, 3, 3, 10, 0);
        StoreTest::SetUp();
        addEmployee(db(), QStringLiteral("o1"), StaffRole::owner);
        addEmployee(db(), QStringLiteral("w1"), StaffRole::waiter);
    }

    // Builds a new object on every call; whatever must last between two calls lives in the store,
    // not in CashOperations.
    CashOperations cash() { return CashOperations(*store); }

    void setSetting(const char* key, const QString& value) {
        setOption(db(), QString::fromLatin1(key), value);
    }

    // A payment of a closed account in the given shift.
    QString pay(const QString& shiftId, const char* method, qint64 amount) {
        // One serial numbers the order, its table label and the payment, so the first call yields
        // o-1, "Mesa 1" and p-1. Some tests refer to these names literally, so an added pay() call
        // shifts the names that follow it.
        const QString orderId = QStringLiteral("o-") + QString::number(++serial);
        seed(db(), OrderSeed{.id = orderId,
                             .employeeId = QStringLiteral("m1"),
                             .label = QStringLiteral("Mesa ") + QString::number(serial),
                             .status = QStringLiteral("closed"),
                             .createdAt = store->now()});
        const QString paymentId = QStringLiteral("p-") + QString::number(serial);
        // The payment row is written directly, not through the sale operations, so it needs no
        // open order and leaves no audit or journal entry. The shift it names is the one whose
        // expected cash it changes.
        seed(db(), PaymentSeed{.id = paymentId,
                               .orderId = orderId,
                               .shiftId = shiftId,
                               .amount = amount,
                               .method = QString::fromLatin1(method),
                               .employeeId = QStringLiteral("m1"),
                               .at = store->now()});
        return paymentId;
    }

    // Reads the row afresh so that authorizationBy gets m1 as it stands in the database; the
    // dereference relies on m1 existing.
    Employee manager() {
        return Employee::fromRow(*sql::row(db(), "SELECT * FROM employees WHERE id = 'm1'"));
    }

    // Closes the shift by a plain update, with the same figure as counted and expected, so there
    // is no difference. The business day stays open, which lets a test open a second shift in the
    // same day.
    void closeShift(const QString& shiftId, qint64 counted) {
        sql::exec(db(), "UPDATE shifts SET closedAt = ?, counted = ?, expected = ? WHERE id = ?",
                  store->now(), counted, counted, shiftId);
    }

    int serial = 0;
};

// The instant is in UTC and the expected key is the local business date. A null cutoff leaves the
// setting absent, which is a different case from a present but unreadable value.
struct BusinessDateCase {
    const char* name;
    QDateTime instant;
    const char* cutoff; // nullptr: no setting
    const char* expected;
};

// Business dates are local calendar dates moved back by the cut-off (tests run in Europe/Madrid).
TEST_F(PosCashTest, OpenedDayIsKeyedByTheBusinessDate) {
    // With the default of 360 minutes, 04:59 UTC is 05:59 in Madrid, and six hours back is 23:59
    // on 2 March. The clock change cases show that the cut-off is taken off the wall clock, not
    // off elapsed time: 06:30 CEST on 29 March less six elapsed hours would be 23:30 CET on the
    // 28th, yet the expected date is the 29th. In autumn, 05:30 CET less six elapsed hours would
    // be 00:30 CEST on the 25th, yet the 24th is expected.
    const BusinessDateCase cases[] = {
        {"05:59 belongs to the evening before", utc(2026, 3, 3, 4, 59), nullptr, "2026-03-02"},
        {"06:00 starts the day", utc(2026, 3, 3, 5, 0), nullptr, "2026-03-03"},
        {"cut-off 0 is the plain local date", utc(2026, 3, 2, 23, 30), "0", "2026-03-03"},
        {"cut-off 90, 01:29", utc(2026, 3, 3, 0, 29), "90", "2026-03-02"},
        {"cut-off 90, 01:30", utc(2026, 3, 3, 0, 30), "90", "2026-03-03"},
        {"unreadable cut-off reads 360", utc(2026, 3, 3, 4, 59), "6h", "2026-03-02"},
        // Clocks go forward at 02:00 on 29 March: 06:30 local is still after the cut-off.
        {"spring change, 06:30 CEST", utc(2026, 3, 29, 4, 30), nullptr, "2026-03-29"},
        {"spring change, 05:59 CEST", utc(2026, 3, 29, 3, 59), nullptr, "2026-03-28"},
        // Clocks go back at 03:00 on 25 October: 05:30 local is still before it.
        {"autumn change, 05:30 CET", utc(2026, 10, 25, 4, 30), nullptr, "2026-10-24"},
        {"autumn change, 06:00 CET", utc(2026, 10, 25, 5, 0), nullptr, "2026-10-25"},
    };
    for (const BusinessDateCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The setting is written outside the transaction below, so a cut-off from one case would
        // otherwise carry over into the next.
        db().exec("DELETE FROM settings WHERE key = 'businessCutoff'");
        if (c.cutoff)
            setSetting("businessCutoff", QString::fromLatin1(c.cutoff));
        clock = c.instant;
        // Without the rollback the day of the first case would stay open, and ensureBusinessDay
        // would hand that same day back to the later cases, whatever their instant.
        sql::Transaction transaction(db(), sql::Transaction::Kind::Immediate); // rolled back
        const QString dayId = CashOperationsInternal(*store).ensureBusinessDay(db());
        EXPECT_EQ(sql::text(db(), "SELECT dateKey FROM businessDays WHERE id = ?", dayId),
                  QString::fromLatin1(c.expected));
    }
}

TEST_F(PosCashTest, OpeningADayClearsSoldOutOnlyForExactlyTrue) {
    addProduct(db(), QStringLiteral("beer"));
    // The comparison is exact and case-sensitive: "TRUE", "1" and an empty value all leave the
    // sold-out marks in place.
    const std::pair<const char*, bool> cases[] = {{"true", true}, {"TRUE", false}, {"1", false}, {"", false}};
    for (const auto& [value, cleared] : cases) {
        SCOPED_TRACE(value);
        setSetting("resetSoldOutDaily", QString::fromLatin1(value));
        db().exec("UPDATE products SET soldOut = 1");
        // Left uncommitted on purpose: the marks are cleared only when a day is opened, so each
        // case needs to find no open day.
        sql::Transaction transaction(db(), sql::Transaction::Kind::Immediate);
        CashOperationsInternal(*store).ensureBusinessDay(db());
        EXPECT_EQ(countOf(db(), "SELECT soldOut FROM products WHERE id = 'beer'"), cleared ? 0 : 1);
    }
}

TEST_F(PosCashTest, AnOpenDayIsKeptWithItsKeyAndMarks) {
    setSetting("resetSoldOutDaily", QStringLiteral("true"));
    addProduct(db(), QStringLiteral("beer"));
    // This transaction is committed, unlike those of the two tests above, so the day is still
    // there for the second call.
    const QString first = internal(*store).transaction(
        [&](SQLite::Database& t) { return CashOperationsInternal(*store).ensureBusinessDay(t); });
    // Marked again after the day has opened: a second call that reset the marks would turn this
    // back to 0.
    db().exec("UPDATE products SET soldOut = 1");
    // The explicit key for 2030 must not open another day or replace the open one; while a day is
    // open its id is returned and the key has no effect.
    const QString again = internal(*store).transaction([&](SQLite::Database& t) {
        return CashOperationsInternal(*store).ensureBusinessDay(t, QStringLiteral("2030-01-01"));
    });
    EXPECT_EQ(again, first);
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM businessDays"), 1);
    EXPECT_EQ(countOf(db(), "SELECT soldOut FROM products WHERE id = 'beer'"), 1);
}

// A case gives either units per denomination, keyed by the value in cents, or a plain total; the
// mixed case exists to be refused.
struct CountCase {
    const char* name;
    DenominationCount count;
    std::optional<qint64> total;
    QString expected; // cents as text, or the refusal
};

TEST_F(PosCashTest, CountsByDenominationOrTotal) {
    const QString badCount = QStringLiteral("Arqueo inválido.");
    const QString badTotal = QStringLiteral("Recuento de efectivo inválido.");
    // 50000 × 1 + 5 × 3 gives 50015. The limits are tested on both sides: 100000 units pass and
    // 100001 do not, a total of 100000000 passes and 100000001 does not. An empty count is a valid
    // 0, but a total is refused as soon as any denomination comes with it.
    const CountCase cases[] = {
        {"notes and coins", {{50000, 1}, {5, 3}}, std::nullopt, QStringLiteral("50015")},
        {"empty count", {}, std::nullopt, QStringLiteral("0")},
        {"most units", {{1, 100000}}, std::nullopt, QStringLiteral("100000")},
        {"not a denomination", {{3, 1}}, std::nullopt, badCount},
        {"too many units", {{100, 100001}}, std::nullopt, badCount},
        {"negative units", {{100, -1}}, std::nullopt, badCount},
        {"total of 0", {}, 0, QStringLiteral("0")},
        {"largest total", {}, 100000000, QStringLiteral("100000000")},
        {"total above the limit", {}, 100000001, badTotal},
        {"negative total", {}, -1, badTotal},
        {"total with denominations", {{100, 1}}, 100, badTotal},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Throwing the computed sum as the exception text lets one comparison serve both outcomes:
        // a good count arrives as its number and a bad one as its refusal.
        EXPECT_EQ(refusalOrDenial([&] {
                      throw PosException(QString::number(CashOperations::cashCount(c.count, c.total)));
                  }),
                  c.expected);
    }
}

TEST_F(PosCashTest, CountSnapshotListsEveryDenominationInOrder) {
    // Denominations that were not counted are listed with 0, from the largest to the smallest, so
    // the text has the same shape for every count by denomination.
    EXPECT_EQ(CashOperations::cashCountSnapshot({}),
              QStringLiteral(R"({"50000":0,"20000":0,"10000":0,"5000":0,"2000":0,"1000":0,"500":0,"200":0,)"
                             R"("100":0,"50":0,"20":0,"10":0,"5":0,"2":0,"1":0})"));
    // Entry order and an explicit zero for 20 must not alter the text: two equal counts give equal
    // snapshots.
    EXPECT_EQ(CashOperations::cashCountSnapshot({{5, 3}, {50000, 1}}),
              CashOperations::cashCountSnapshot({{50000, 1}, {5, 3}, {20, 0}}));
    // A count given as a total has no denominations to list, so it is stored in another shape that
    // names the method.
    EXPECT_EQ(CashOperations::cashCountSnapshot({}, 1250),
              QStringLiteral(R"({"method":"total","counted":1250})"));
}

TEST_F(PosCashTest, OpenShiftRefusals) {
    signIn(*store, QStringLiteral("w1"));
    EXPECT_EQ(refusalOrDenial([&] { cash().openShift(0); }), QStringLiteral("PermissionDenied cashOpen"));
    // The authorisation is tied to the employee who will act and to one permission, here w1 and
    // cashOpen.
    const auto authorization =
        authorizationBy(*store, manager(), QStringLiteral("w1"), QStringLiteral("cashOpen"));
    const QString badOpening = QStringLiteral("Fondo o identificador de apertura inválido.");
    EXPECT_EQ(refusalOrDenial([&] { cash().openShift(-1, std::nullopt, std::nullopt, &authorization); }),
              badOpening);
    // The declared fund may run from 0 to 100000000 cents inclusive; this is the first value above
    // the range, and the same authorisation later passes with the limit itself.
    EXPECT_EQ(
        refusalOrDenial([&] { cash().openShift(100000001, std::nullopt, std::nullopt, &authorization); }),
        badOpening);
    // An operation id may be left out, but one that is given must not be blank.
    EXPECT_EQ(
        refusalOrDenial([&] { cash().openShift(0, QStringLiteral("  "), std::nullopt, &authorization); }),
        badOpening);
    // The three refusals above have not used up the authorisation, or this call would be denied.
    EXPECT_EQ(
        refusalOrDenial([&] { cash().openShift(100000000, std::nullopt, std::nullopt, &authorization); }),
        QStringLiteral("<passed>"));
    EXPECT_EQ(refusalOrDenial([&] { cash().openShift(0, std::nullopt, std::nullopt, &authorization); }),
              QStringLiteral("Ya hay una caja abierta."));
    // Exactly one audit row shows that the refused openings wrote none, and its prefix names who
    // authorised the one that went through.
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM audit WHERE action = 'shiftOpened' AND detail LIKE "
                            "'Autorizado por m1 · %'"),
              1);
}

TEST_F(PosCashTest, OpeningCarriesTheLastCountAndBooksTheDifference) {
    const QString first = cash().openShift(15000, QStringLiteral("op-1"));
    // With no earlier count there is nothing to compare with, so previousCounted is null and not
    // 0, and the adjustment is 0.
    EXPECT_EQ(sql::text(db(), "SELECT result FROM serviceOperations WHERE id = 'op-1'"),
              QStringLiteral(R"({"shiftId":")") + first +
                  QStringLiteral(R"(","declaredOpening":15000,"previousCounted":null,"adjustment":0})"));
    EXPECT_EQ(countOf(db(), "SELECT opening FROM shifts WHERE id = ?", first), 15000);
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM cashMoves"), 0);
    closeShift(first, 15000);

    // The waiter may open but not move cash: the adjustment needs a supervisor.
    sql::exec(db(), "UPDATE employees SET permissions = '{\"cashOpen\":true}' WHERE id = 'w1'");
    signIn(*store, QStringLiteral("w1"));
    // Declaring 10000 after a count of 15000 means an adjustment of -5000, and that needs cashMove
    // as well as cashOpen.
    EXPECT_EQ(refusalOrDenial([&] { cash().openShift(10000, QStringLiteral("op-2")); }),
              QStringLiteral("PermissionDenied cashMove"));
    // The denial must undo the opening as a whole: no shift may be left without its adjustment.
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM shifts"), 1);
    const auto authorization =
        authorizationBy(*store, manager(), QStringLiteral("w1"), QStringLiteral("cashMove"));
    // The same operation id can be used again because the denied attempt left nothing recorded
    // under it. The third argument names the shift whose count the caller saw.
    const QString second = cash().openShift(10000, QStringLiteral("op-2"), first, &authorization);

    // The opening column holds the cash carried over, not the declared fund; the gap is booked as
    // a cash move. Storing 10000 here as well would take the -5000 off twice.
    EXPECT_EQ(countOf(db(), "SELECT opening FROM shifts WHERE id = ?", second), 15000);
    const QString reason =
        QStringLiteral("Ajuste de apertura declarado · último arqueo 150,00 € · fondo 100,00 € · "
                       "turno anterior ") +
        first;
    EXPECT_EQ(sql::text(db(), "SELECT amount || ' ' || reason FROM cashMoves WHERE shiftId = ?", second),
              QStringLiteral("-5000 ") + reason);
    // The adjustment and the opening have audit rows of their own, both under the new shift and
    // both naming the authoriser.
    EXPECT_EQ(sql::text(db(), "SELECT detail FROM audit WHERE action = 'openingCashAdjusted' AND entity = ?",
                        second),
              QStringLiteral("Autorizado por m1 · -50,00 € · ") + reason);
    EXPECT_EQ(sql::text(db(), "SELECT detail FROM audit WHERE action = 'shiftOpened' AND entity = ?", second),
              QStringLiteral("Autorizado por m1 · Fondo declarado 100,00 € · efectivo trasladado 150,00 € · "
                             "ajuste -50,00 €"));
    EXPECT_EQ(sql::text(db(), "SELECT result FROM serviceOperations WHERE id = 'op-2'"),
              QStringLiteral(R"({"shiftId":")") + second +
                  QStringLiteral(R"(","declaredOpening":10000,"previousCounted":15000,"adjustment":-5000})"));
    // Right after opening the drawer should hold the declared fund.
    signIn(*store, QStringLiteral("m1"));
    // 15000 carried over less the 5000 adjustment.
    EXPECT_EQ(cash().expectedCash(), 10000);
    // The ledger knows the adjustment by its link to the shift, not by its words; a plain move stays one.
    cash().cashMove(-700, QStringLiteral("Ajuste de apertura declarado a mano"), QStringLiteral("mv-1"));
    QStringList kinds;
    // Payments and the entries for shift openings and handovers are skipped, which leaves just the
    // two cash moves.
    for (const CashLedgerEntry& entry : cash().cashLedgerPage(std::nullopt, 10))
        if (entry.kind != QLatin1String("payment") && !entry.kind.startsWith(QLatin1String("shift")))
            kinds.append(entry.kind + QLatin1Char(' ') + QString::number(entry.amount));
    // Both moves carry the same instant, so their order in the ledger hangs on their ids; sorting
    // keeps the comparison independent of that.
    kinds.sort();
    EXPECT_EQ(kinds,
              (QStringList{QStringLiteral("cashMove -700"), QStringLiteral("openingAdjustment -5000")}));
    QStringList shiftKinds;
    // The ledger of a single shift must name the adjustment in the same way as the paged ledger
    // does.
    for (const CashLedgerEntry& entry : cash().cashLedger(second))
        shiftKinds.append(entry.kind);
    EXPECT_THAT(shiftKinds, testing::Contains(QStringLiteral("openingAdjustment")));
    // 10000 less the plain move of 700.
    EXPECT_EQ(cash().expectedCash(), 9300);
    // closeShift leaves the day open, so the second opening joined it instead of starting another.
    EXPECT_EQ(countOf(db(), "SELECT COUNT(DISTINCT dayId) FROM shifts"), 1);

    // A retry after the shift closed writes nothing; the same id with another fund is another request.
    closeShift(second, 9300);
    signIn(*store, QStringLiteral("w1"));
    // The recorded operation answers the retry with the shift it created, although that shift is
    // closed by now.
    EXPECT_EQ(cash().openShift(10000, QStringLiteral("op-2"), first, &authorization), second);
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM shifts"), 2);
    // Same id but 9000 instead of 10000: a repeated id counts as a retry only if its data match,
    // otherwise the caller would take the old shift for the new request.
    EXPECT_EQ(refusalOrDenial([&] { cash().openShift(9000, QStringLiteral("op-2"), first, &authorization); }),
              QStringLiteral("La operación ya tiene otros datos."));

    // Declaring exactly the last count moves nothing and needs no move right.
    EXPECT_EQ(refusalOrDenial([&] { cash().openShift(9300, QStringLiteral("op-3"), second); }),
              QStringLiteral("<passed>"));
    // The two are the -5000 adjustment and the -700 move; neither the retry nor the op-3 opening
    // added one.
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM cashMoves"), 2);
}

TEST_F(PosCashTest, OpeningProposalNamesTheLastCount) {
    const QString stale = QStringLiteral("Ha cambiado el último arqueo. Revisa la propuesta de apertura.");
    // With no shift yet, the id is an empty string while both amounts are null, so "never counted"
    // can be told from a count of 0.
    EXPECT_EQ(cash().cashOpeningProposal(),
              Json({{"previousId", ""}, {"counted", nullptr}, {"lastOpening", nullptr}}));
    EXPECT_EQ(refusalOrDenial([&] { cash().openShift(0, std::nullopt, QStringLiteral("someone")); }), stale);
    // An empty previous id states that no shift came before and is checked as such; leaving the
    // argument out skips the check. The same value is stale two lines below, once this shift has
    // been closed.
    const QString first = cash().openShift(8000, std::nullopt, QString());
    closeShift(first, 9500);
    EXPECT_EQ(refusalOrDenial([&] { cash().openShift(0, std::nullopt, QString()); }), stale);
    // counted comes from the close and lastOpening from the declared fund, so the two may differ.
    EXPECT_EQ(cash().cashOpeningProposal(),
              Json({{"previousId", first.toStdString()}, {"counted", 9500}, {"lastOpening", 8000}}));

    // A shift opened without a journal entry (a handover) proposes the fund declared before it.
    sql::exec(db(),
              "INSERT INTO shifts(id, openedAt, opening, employeeId, closedAt, counted, expected, dayId) "
              "SELECT 'handed', ?, 9500, 'm1', ?, 9000, 9500, dayId FROM shifts WHERE id = ?",
              store->now(), store->now(), first);
    // The inserted shift opened with 9500, but nobody declared that figure, so the proposal
    // reaches back to the 8000 of the shift before it.
    EXPECT_EQ(cash().cashOpeningProposal()["lastOpening"], 8000);

    // Without cashBalance only the id is shown.
    sql::exec(db(), "UPDATE employees SET permissions = '{\"cashOpen\":true}' WHERE id = 'w1'");
    signIn(*store, QStringLiteral("w1"));
    EXPECT_EQ(cash().cashOpeningProposal(),
              Json({{"previousId", "handed"}, {"counted", nullptr}, {"lastOpening", nullptr}}));
    sql::exec(db(), "UPDATE employees SET permissions = '{}' WHERE id = 'w1'");
    signIn(*store, QStringLiteral("w1"));
    // cashOpen is what grants the proposal at all; cashBalance merely adds the amounts.
    EXPECT_EQ(refusalOrDenial([&] { cash().cashOpeningProposal(); }),
              QStringLiteral("PermissionDenied cashOpen"));
}

TEST_F(PosCashTest, CashMoves) {
    const QString badMove = QStringLiteral("Indica el importe y el motivo.");
    // A zero amount and a reason of nothing but blanks get the same refusal, and here it comes
    // even though no shift is open.
    EXPECT_EQ(refusalOrDenial([&] { cash().cashMove(0, QStringLiteral("Cambio"), QStringLiteral("mv-0")); }),
              badMove);
    EXPECT_EQ(refusalOrDenial([&] { cash().cashMove(500, QStringLiteral("   "), QStringLiteral("mv-0")); }),
              badMove);
    EXPECT_EQ(
        refusalOrDenial([&] { cash().cashMove(500, QStringLiteral("Cambio"), QStringLiteral("mv-0")); }),
        QStringLiteral("Abre la caja antes de registrar el movimiento."));
    const QString shiftId = cash().openShift(10000);
    // The reason is trimmed before it is stored and compared, so the next call without the outer
    // blanks is taken as a retry and not as different data.
    cash().cashMove(-2500, QStringLiteral("  Proveedor pan "), QStringLiteral("mv-1"));
    cash().cashMove(-2500, QStringLiteral("Proveedor pan"), QStringLiteral("mv-1")); // a retry
    EXPECT_EQ(refusalOrDenial(
                  [&] { cash().cashMove(-2400, QStringLiteral("Proveedor pan"), QStringLiteral("mv-1")); }),
              QStringLiteral("La operación ya tiene otros datos."));
    EXPECT_EQ(sql::text(db(), "SELECT amount || '|' || reason FROM cashMoves"),
              QStringLiteral("-2500|Proveedor pan"));
    // For a move the recorded result is the bare shift id, not a JSON object as it is for an
    // opening.
    EXPECT_EQ(sql::text(db(), "SELECT result FROM serviceOperations WHERE id = 'mv-1'"), shiftId);
    EXPECT_EQ(sql::text(db(), "SELECT detail FROM audit WHERE action = 'cashMove' AND entity = ?", shiftId),
              QStringLiteral("-25,00 € · Proveedor pan"));
    // 10000 - 2500: a second booking by the retry would have given 5000.
    EXPECT_EQ(cash().expectedCash(), 7500);

    // A waiter moves cash once under a manager's authorisation; another's authorisation counts for nothing.
    signIn(*store, QStringLiteral("w1"));
    const auto forWaiter =
        authorizationBy(*store, manager(), QStringLiteral("w1"), QStringLiteral("cashMove"));
    const auto forOther =
        authorizationBy(*store, manager(), QStringLiteral("o1"), QStringLiteral("cashMove"));
    // The authorisation is a real one, but it was issued for o1, so it must not lift the denial
    // for w1.
    EXPECT_EQ(refusalOrDenial([&] {
                  cash().cashMove(1000, QStringLiteral("Cambio"), QStringLiteral("mv-2"), &forOther);
              }),
              QStringLiteral("PermissionDenied cashMove"));
    cash().cashMove(1000, QStringLiteral("Cambio"), QStringLiteral("mv-2"), &forWaiter);
    // Without an authorisation w1 is back to the waiter's own rights; the earlier one grants
    // nothing lasting.
    EXPECT_EQ(
        refusalOrDenial([&] { cash().cashMove(1000, QStringLiteral("Cambio"), QStringLiteral("mv-3")); }),
        QStringLiteral("PermissionDenied cashMove"));
    // The clock has not moved since the first move, so rowid and not the time tells which audit
    // row is the latest.
    EXPECT_EQ(
        sql::text(db(), "SELECT detail FROM audit WHERE action = 'cashMove' ORDER BY rowid DESC LIMIT 1"),
        QStringLiteral("Autorizado por m1 · 10,00 € · Cambio"));
    // The move belongs to the waiter who made it; the authorising manager appears only in the
    // audit text.
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM cashMoves WHERE employeeId = 'w1'"), 1);
}

TEST_F(PosCashTest, CashMovesAreBoundedAndCashSumsNeverFail) {
    const QString badMove = QStringLiteral("Indica el importe y el motivo.");
    // 2 to the power of 62 fits in a qint64, but two of them make 2 to the power of 63, one more
    // than the type can hold.
    const qint64 huge = qint64(1) << 62;
    const QString shiftId = cash().openShift(10000);
    for (const qint64 amount : {huge, -huge, qint64(100000001), qint64(-100000001)}) {
        SCOPED_TRACE(amount);
        EXPECT_EQ(refusalOrDenial(
                      [&] { cash().cashMove(amount, QStringLiteral("Cambio"), QStringLiteral("mv-huge")); }),
                  badMove);
    }
    // The limit itself is allowed in both directions, and the two moves cancel out, so the
    // expected cash stays at the opening figure.
    cash().cashMove(100000000, QStringLiteral("Cambio"), QStringLiteral("mv-in"));
    cash().cashMove(-100000000, QStringLiteral("Cambio"), QStringLiteral("mv-out"));
    EXPECT_EQ(cash().expectedCash(), 10000);

    // Moves written before the bound still leave a figure and a day that can be closed.
    for (const char* id : {"old-1", "old-2"})
        sql::exec(db(),
                  "INSERT INTO cashMoves(id, shiftId, amount, reason, employeeId, at) "
                  "VALUES (?, ?, ?, 'x', 'm1', ?)",
                  QString::fromLatin1(id), shiftId, huge, store->now());
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    // 10000 plus twice huge exceeds the range, so the figure stops at the largest qint64. A plain
    // SUM in SQLite would fail with an integer overflow, and signed overflow in C++ is undefined.
    EXPECT_EQ(cash().expectedCash(), max);
    CloseDayOptions asTotal;
    // Counting 0 gives the most negative difference in play, 0 - max, which still fits because the
    // lowest qint64 is one further down.
    asTotal.countedTotal = 0;
    const Json z = cash().closeDay({}, QStringLiteral("z-huge"), asTotal);
    EXPECT_EQ(z["expected"], max);
    EXPECT_EQ(z["cashEntries"], max);
    EXPECT_EQ(z["difference"], -max);
    // The capped figure is also what the closed shift stores, so it agrees with the one returned
    // by closeDay.
    EXPECT_EQ(countOf(db(), "SELECT expected FROM shifts WHERE id = ?", shiftId), max);
}

TEST_F(PosCashTest, BusinessCutoffIsTheOwnersBetweenDays) {
    const QString invalid = QStringLiteral("Indica una hora de corte válida.");
    signIn(*store, QStringLiteral("o1"));
    // Minutes after midnight: 0 to 1439 are the minutes of one day, and 1440 would already be the
    // next midnight.
    const std::pair<int, QString> cases[] = {
        {0, QStringLiteral("<passed>")}, {1439, QStringLiteral("<passed>")}, {1440, invalid}, {-1, invalid}};
    for (const auto& [minutes, expected] : cases) {
        SCOPED_TRACE(minutes);
        EXPECT_EQ(refusalOrDenial([&] { cash().setBusinessCutoff(minutes); }), expected);
    }
    // The last accepted value stands; the two refused ones after it must not have been written.
    EXPECT_EQ(store->setting(QStringLiteral("businessCutoff")), QStringLiteral("1439"));
    EXPECT_EQ(
        sql::text(db(),
                  "SELECT detail FROM audit WHERE action = 'businessCutoffChanged' ORDER BY rowid DESC"),
        QStringLiteral("1439 minutos desde medianoche"));

    // Opening a shift opens the business day too. Moving the cut-off now could put the open day
    // under another date than the one it was keyed by.
    cash().openShift(0);
    EXPECT_EQ(refusalOrDenial([&] { cash().setBusinessCutoff(300); }),
              QStringLiteral("Cambia la hora de corte con la jornada cerrada."));
    signIn(*store, QStringLiteral("m1"));
    EXPECT_NE(refusalOrDenial([&] { cash().setBusinessCutoff(300); }), QStringLiteral("<passed>"));
    EXPECT_EQ(store->setting(QStringLiteral("businessCutoff")), QStringLiteral("1439"));
}

// Starts each test with a drawer of 12500 expected: a fund of 10000 and one cash payment of 2500.
// Employee w1 gets a PIN and can therefore sign for an incoming handover.
struct HandoverFixture : PosCashTest {
    void SetUp() override {
        PosCashTest::SetUp();
        // Static, so the PIN is derived once and the same salt and hash serve all tests of the
        // fixture.
        static const PinCredentials pin = derivePin(QStringLiteral("135790"));
        sql::exec(db(), "UPDATE employees SET salt = ?, pinHash = ? WHERE id = 'w1'", pin.salt, pin.pinHash);
        shiftId = cash().openShift(10000);
        pay(shiftId, "cash", 2500);
    }

    // Runs a handover to its end and returns its refusal text or "<passed>". Without an incoming
    // employee the PIN is dropped, so the default PIN is harmless to callers that name nobody.
    QString handover(const QString& operationId, DenominationCount count,
                     std::optional<QString> incoming = std::nullopt,
                     std::optional<QString> pin = QStringLiteral("135790"),
                     std::optional<qint64> total = std::nullopt) {
        // Braced initialisers run from left to right, so incoming has been moved from when it is
        // tested below. That works because a moved-from std::optional still reports that it holds
        // a value.
        HandoverRequest request{std::move(count), operationId, std::move(incoming),
                                incoming ? pin : std::nullopt, total};
        // The task is awaited inside the lambda so that an exception thrown while it runs reaches
        // refusalOrDenial.
        return refusalOrDenial([&] { test::awaitTask(cash().handoverShift(std::move(request))); });
    }

    // A column name cannot be bound as a parameter, so it is joined into the statement; pass fixed
    // column names only. Returns an empty string when no shift is open, and expects no more than
    // one to be.
    QString openShiftOf(const char* column) {
        return sql::text(db(), (QStringLiteral("SELECT ") + QLatin1String(column) +
                                QStringLiteral(" FROM shifts WHERE closedAt IS NULL"))
                                   .toUtf8()
                                   .constData())
            .value_or(QString());
    }

    QString shiftId;
};

TEST_F(HandoverFixture, HandsTheDrawerToThePinCheckedEmployee) {
    addOpenOrder(db(), QStringLiteral("acc-a"), QStringLiteral("m1"));
    addOpenOrder(db(), QStringLiteral("acc-b"), QStringLiteral("m1"));
    // 12 × 5 € and 3 × 20 €: 120,00 € counted against 125,00 € expected.
    const DenominationCount count = {{500, 12}, {2000, 3}};
    EXPECT_EQ(handover(QStringLiteral("h-1"), count, QStringLiteral("w1")), QStringLiteral("<passed>"));

    // The outgoing shift keeps its own shortfall, 12000 against 12500, so the incoming employee
    // does not inherit it.
    EXPECT_EQ(sql::text(db(), "SELECT counted || '/' || expected FROM shifts WHERE id = ?", shiftId),
              QStringLiteral("12000/12500"));
    EXPECT_EQ(sql::text(db(), "SELECT denominationSnapshot FROM shiftCounts WHERE operationId = 'h-1'"),
              QStringLiteral(R"({"50000":0,"20000":0,"10000":0,"5000":0,"2000":3,"1000":0,"500":12,"200":0,)"
                             R"("100":0,"50":0,"20":0,"10":0,"5":0,"2":0,"1":0})"));
    const QString next = openShiftOf("id");
    // The new shift belongs to w1, starts with the counted 12000 rather than the expected 12500,
    // and stays in the same business day.
    EXPECT_EQ(openShiftOf("employeeId"), QStringLiteral("w1"));
    EXPECT_EQ(openShiftOf("opening"), QStringLiteral("12000"));
    EXPECT_EQ(openShiftOf("dayId"), sql::text(db(), "SELECT dayId FROM shifts WHERE id = ?", shiftId));
    EXPECT_EQ(sql::text(db(), "SELECT outgoing || '>' || incoming FROM handoverSignatures"),
              QStringLiteral("m1>w1"));
    EXPECT_EQ(
        sql::text(db(), "SELECT detail FROM audit WHERE action = 'shiftHandedOver' AND entity = ?", shiftId),
        QStringLiteral("Salida m1 · Entrada w1 · Destino ") + next +
            QStringLiteral(" · contado 120,00 € · descuadre -5,00 € · cuentas conservadas acc-a, acc-b"));
    // Both open accounts survive the change of hands; the audit text above lists them by id.
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM orders WHERE status = 'open'"), 2);
    // The PIN travels in the request, but it must not end up in the recorded payload of the
    // operation.
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM serviceOperations WHERE payload LIKE '%135790%'"), 0);

    // The same call again writes nothing; another count or another incoming employee is refused.
    const qint64 audits = countOf(db(), "SELECT COUNT(*) FROM audit");
    EXPECT_EQ(handover(QStringLiteral("h-1"), count, QStringLiteral("w1")), QStringLiteral("<passed>"));
    // The count differs here too, yet the missing PIN is what gets reported, so that check comes
    // before the comparison with the recorded handover.
    EXPECT_EQ(handover(QStringLiteral("h-1"), {{500, 11}}, QStringLiteral("o1"), std::nullopt),
              QStringLiteral("Falta el PIN del empleado que entra."));
    signIn(*store, QStringLiteral("m1"));
    // Both the count and the incoming employee differ from the recorded ones; the count is
    // reported first.
    EXPECT_EQ(handover(QStringLiteral("h-1"), {{500, 11}}),
              QStringLiteral("El relevo ya tiene otro arqueo."));
    // With nobody named, the incoming employee is the acting m1, while h-1 was signed by w1.
    EXPECT_EQ(handover(QStringLiteral("h-1"), count),
              QStringLiteral("El relevo ya está firmado por otro empleado."));
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM shifts"), 2);
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM audit"), audits);
}

TEST_F(HandoverFixture, WithoutIncomingTheActorKeepsTheDrawer) {
    EXPECT_EQ(handover(QStringLiteral("h-1"), {}, std::nullopt, std::nullopt, 12500),
              QStringLiteral("<passed>"));
    EXPECT_EQ(openShiftOf("employeeId"), QStringLiteral("m1"));
    // The opening of 12500 already contains the 2500 payment of the closed shift. Were that
    // payment counted again in the new shift, the expected cash below would be 15000.
    EXPECT_EQ(openShiftOf("opening"), QStringLiteral("12500"));
    EXPECT_EQ(sql::text(db(), "SELECT outgoing || '>' || incoming FROM handoverSignatures"),
              QStringLiteral("m1>m1"));
    // A handover counted as a total stores the short form of the snapshot, without denominations.
    EXPECT_EQ(sql::text(db(), "SELECT denominationSnapshot FROM shiftCounts"),
              QStringLiteral(R"({"method":"total","counted":12500})"));
    // Payments after the handover book to the new shift.
    EXPECT_EQ(cash().expectedCash(), 12500);
}

TEST_F(HandoverFixture, RefusalsLeaveTheShiftOpen) {
    // "<unavailable>" is a marker of this table and not a text the code returns: it means that any
    // refusal will do.
    const struct {
        const char* name;
        QString operationId;
        DenominationCount count;
        std::optional<QString> incoming;
        std::optional<qint64> total;
        QString expected;
    } cases[] = {
        {"blank id",
         QStringLiteral(" "),
         {},
         std::nullopt,
         std::nullopt,
         QStringLiteral("Falta el identificador del relevo.")},
        {"total and notes",
         QStringLiteral("h"),
         {{500, 1}},
         std::nullopt,
         500,
         QStringLiteral("Recuento de efectivo inválido.")},
        {"unknown employee",
         QStringLiteral("h"),
         {},
         QStringLiteral("nobody"),
         std::nullopt,
         QStringLiteral("<unavailable>")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The PIN is the right one, so in the last case the unknown employee is what makes the
        // call fail; the other cases name nobody and the helper leaves the PIN out.
        const QString got = handover(c.operationId, c.count, c.incoming, QStringLiteral("135790"), c.total);
        if (c.expected == QLatin1String("<unavailable>"))
            EXPECT_NE(got, QStringLiteral("<passed>"));
        else
            EXPECT_EQ(got, c.expected);
    }
    // A wrong PIN fails the handover and counts against the incoming employee.
    EXPECT_EQ(handover(QStringLiteral("h"), {}, QStringLiteral("w1"), QStringLiteral("000000")),
              QStringLiteral("PIN incorrecto."));
    // The failed attempt must stay recorded although the handover itself leaves nothing behind, so
    // it cannot be undone together with it.
    EXPECT_EQ(countOf(db(), "SELECT failed FROM employees WHERE id = 'w1'"), 1);
    // Without close rights nothing happens.
    sql::exec(db(), "UPDATE employees SET permissions = '{\"cashOpen\":true}' WHERE id = 'w1'");
    signIn(*store, QStringLiteral("w1"));
    EXPECT_EQ(handover(QStringLiteral("h"), {}), QStringLiteral("PermissionDenied cashClose"));
    EXPECT_EQ(openShiftOf("id"), shiftId);
    // After all the refusals neither a count nor a signature may remain, or a later handover could
    // find a half-written one.
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM shiftCounts") +
                  countOf(db(), "SELECT COUNT(*) FROM handoverSignatures"),
              0);

    // No open shift.
    signIn(*store, QStringLiteral("m1"));
    closeShift(shiftId, 0);
    EXPECT_EQ(handover(QStringLiteral("h"), {}), QStringLiteral("No hay turno abierto."));
}

// The fund declared at 100,00 €, a handover counting 124,96 €, a Z counting 148,20 €: the next
// opening carries the Z's count and offers the declared fund, never the handover's figure.
TEST_F(HandoverFixture, TheNextOpeningOffersTheDeclaredFund) {
    clock = clock.addSecs(3600);
    EXPECT_EQ(handover(QStringLiteral("h-1"), {}, std::nullopt, std::nullopt, 12496),
              QStringLiteral("<passed>"));
    // The id is read before the Z closes the shift, since openShiftOf finds open shifts only; the
    // proposal must name it afterwards.
    const QString afterHandover = openShiftOf("id");
    pay(afterHandover, "cash", 2324);
    CloseDayOptions asTotal;
    // 12496 handed over plus 2324 paid in cash is 14820, so this day closes without a difference.
    asTotal.countedTotal = 14820;
    clock = clock.addSecs(3600);
    cash().closeDay({}, QStringLiteral("z-1"), asTotal);
    // The last shift opened with 12496 through the handover, but the offered fund is the 10000
    // declared in the morning.
    EXPECT_EQ(
        cash().cashOpeningProposal(),
        Json({{"previousId", afterHandover.toStdString()}, {"counted", 14820}, {"lastOpening", 10000}}));

    // The next day's own declaration is the one offered after its Z.
    clock = clock.addDays(1);
    // 9000 declared against 14820 counted books an adjustment of -5820, so the drawer is expected
    // to hold 9000 and the next Z matches it. The fund offered later is the declared 9000, not the
    // carried 14820.
    const QString next = cash().openShift(9000, std::nullopt, afterHandover);
    CloseDayOptions again;
    again.countedTotal = 9000;
    cash().closeDay({}, QStringLiteral("z-2"), again);
    EXPECT_EQ(cash().cashOpeningProposal(),
              Json({{"previousId", next.toStdString()}, {"counted", 9000}, {"lastOpening", 9000}}));
}

TEST_F(PosCashTest, ExpectedCashFollowsCashOnly) {
    // Without an open shift the answer is 0 and not a refusal.
    EXPECT_EQ(cash().expectedCash(), 0);
    const QString shiftId = cash().openShift(10000);
    pay(shiftId, "cash", 2500);
    pay(shiftId, "card", 4000);
    const QString corrected = pay(shiftId, "card", 700);
    sql::exec(db(),
              "INSERT INTO cashMoves(id, shiftId, amount, reason, employeeId, at) "
              "VALUES ('mv', ?, -2000, 'Cambio', 'm1', ?)",
              shiftId, store->now());
    sql::exec(
        db(),
        "INSERT INTO moneyAdjustments(id, operationId, kind, sourceId, orderId, shiftId, method, amount, "
        "reason, employeeId, at) VALUES ('adj', 'adj', 'refund', 'r', 'o-1', ?, 'card', -900, '', 'm1', ?)",
        shiftId, store->now());
    // Neither the two card payments nor the card refund of 900 touches the drawer: 10000 + 2500 -
    // 2000 = 10500.
    EXPECT_EQ(cash().expectedCash(), 10000 + 2500 - 2000);

    // A card payment corrected to cash was paid into the drawer.
    PaymentCorrectionOperations(*store).correctPaymentMethod(
        corrected, QStringLiteral("cash"), QStringLiteral("Era efectivo"), QStringLiteral("c1"));
    // The corrected 700 now counts as cash, which gives 11200; the other card payment of 4000
    // still stays out.
    EXPECT_EQ(cash().expectedCash(), 10000 + 2500 + 700 - 2000);

    signIn(*store, QStringLiteral("w1"));
    EXPECT_EQ(refusalOrDenial([&] { cash().expectedCash(); }),
              QStringLiteral("PermissionDenied cashBalance"));
}

TEST_F(PosCashTest, AllowedCashOperationsFollowOwnPermissions) {
    // m1 gets all four names in this fixed order, and the waiter below gets just the one that the
    // stored permissions grant.
    EXPECT_EQ(cash().allowedCashOperations(),
              (QStringList{QStringLiteral("open"), QStringLiteral("close"), QStringLiteral("move"),
                           QStringLiteral("reports")}));
    sql::exec(db(), "UPDATE employees SET permissions = '{\"cashOpen\":true}' WHERE id = 'w1'");
    signIn(*store, QStringLiteral("w1"));
    EXPECT_EQ(cash().allowedCashOperations(), QStringList{QStringLiteral("open")});
}

TEST_F(PosCashTest, LedgerListsTheShiftNewestFirst) {
    const QString first = cash().openShift(0);
    clock = clock.addSecs(60);
    pay(first, "card", 1200);
    sql::exec(db(), "UPDATE shifts SET closedAt = ?, counted = 0, expected = 0 WHERE id = ?", store->now(),
              first);
    clock = clock.addSecs(60);
    const QString second = cash().openShift(0);
    clock = clock.addSecs(60);
    pay(second, "cash", 300);
    clock = clock.addSecs(60);
    sql::exec(db(),
              "INSERT INTO cashMoves(id, shiftId, amount, reason, employeeId, at) "
              "VALUES ('mv', ?, 500, 'Cambio', 'm1', ?)",
              second, store->now());

    // Holds the payment and the move of the second shift, newest first. The opening of the shift
    // is not listed here, unlike in cashLedgerPage.
    const QList<CashLedgerEntry> ledger = cash().cashLedger(second);
    ASSERT_EQ(ledger.size(), 2);
    EXPECT_EQ(ledger[0].kind, QStringLiteral("cashMove"));
    // The reference depends on the kind: a move shows its reason, a payment the label of its
    // account. This is the second pay() call, hence "Mesa 2".
    EXPECT_EQ(ledger[0].reference, QStringLiteral("Cambio"));
    EXPECT_EQ(ledger[1].kind, QStringLiteral("payment"));
    EXPECT_EQ(ledger[1].reference, QStringLiteral("Mesa 2"));
    // Without a shift id the ledger spans both shifts, so the card payment of the first one joins
    // the two rows above.
    EXPECT_EQ(cash().cashLedger().size(), 3);
}

TEST_F(PosCashTest, LedgerPagesWalkTheWholeLedgerOnce) {
    const QString shift = cash().openShift(0);
    // Rows of the three sources, some at the same instant, so the page key must break ties by id.
    for (int i = 0; i < 7; ++i) {
        // The clock stays put for i = 2 and i = 5, so the payments and moves of 1 and 2, and those
        // of 4 and 5, share an instant, four rows each time. A page key made of the time alone
        // would skip or repeat rows there.
        if (i % 3 != 2)
            clock = clock.addSecs(60);
        pay(shift, i % 2 ? "card" : "cash", 100 + i);
        sql::exec(db(),
                  "INSERT INTO cashMoves(id, shiftId, amount, reason, employeeId, at) VALUES (?, ?, 5, 'x', "
                  "'m1', ?)",
                  QStringLiteral("mv%1").arg(i), shift, store->now());
    }
    sql::exec(
        db(),
        "INSERT INTO moneyAdjustments(id, operationId, kind, sourceId, orderId, shiftId, method, amount, "
        "reason, employeeId, at) VALUES ('adj', 'op', 'correction', 'p-1', 'o-1', ?, 'cash', 40, 'x', 'm1', "
        "?)",
        shift, store->now());
    QList<CashLedgerEntry> whole = cash().cashLedger();
    // The pages also list the shift's opening, which no money row stands for.
    whole.append({shift, QStringLiteral("shiftOpening"), QStringLiteral("cash"), 0, QString(),
                  QStringLiteral("m1"), cash().shift()->openedAt});
    // This order, time and then id, both descending, has to match the page key, because the pages
    // are compared with this list entry by entry.
    std::stable_sort(whole.begin(), whole.end(), [](const CashLedgerEntry& a, const CashLedgerEntry& b) {
        return std::tie(a.at, a.id) > std::tie(b.at, b.id);
    });
    // Seven payments, seven moves, one adjustment and the opening.
    ASSERT_EQ(whole.size(), 16);

    // Size 1 puts a page boundary inside every tie, 4 and 16 divide the 16 rows evenly, and 40
    // takes them all in a single page.
    for (const int size : {1, 4, 16, 40}) {
        QList<CashLedgerEntry> walked = cash().cashLedgerPage(std::nullopt, size);
        // A full page may have more behind it, so the walk goes on until a page comes back short.
        // With size 4 that takes four full pages and then an empty one.
        for (QList<CashLedgerEntry> page = walked; page.size() == size;) {
            // The last entry already collected is the key of the next page and must not be
            // returned again.
            page = cash().cashLedgerPage(walked.last(), size);
            walked.append(page);
        }
        EXPECT_EQ(walked, whole) << size;
    }

    signIn(*store, QStringLiteral("w1"));
    EXPECT_EQ(refusalOrDenial([&] { cash().cashLedgerPage(std::nullopt, 10); }),
              QStringLiteral("PermissionDenied cashReports"));
}

// The day's first opening stays listed after a handover and after the Z, and the shift a handover
// opened is named as such, with the cash it received.
TEST_F(PosCashTest, LedgerPagesListEveryOpeningAndNameAHandover) {
    cash().openShift(10000);
    clock = clock.addSecs(60);
    // The request has no denominations, incoming employee or PIN, just an id and a total; 9996 is
    // 4 cents under the fund, so the two openings can be told apart by amount.
    test::awaitTask(cash().handoverShift({{}, QStringLiteral("relevo"), {}, {}, 9996}));
    clock = clock.addSecs(60);
    CloseDayOptions close;
    close.countedTotal = 9996;
    cash().closeDay({}, QStringLiteral("z"), close);
    // Twenty hours on it is 06:02 UTC, or 07:02 in Madrid, past the cut-off, so the next opening
    // falls on a new business day.
    clock = clock.addSecs(3600 * 20);
    // Declares exactly the last count, so no adjustment row joins the list.
    cash().openShift(9996);
    const auto openings = [&] {
        QStringList listed;
        for (const CashLedgerEntry& entry : cash().cashLedgerPage(std::nullopt, 10))
            listed.append(entry.kind + QLatin1Char(' ') + QString::number(entry.amount));
        return listed;
    };
    // Newest first: the opening of the new day, the handover with the cash it received, and the
    // first opening with its declared fund.
    EXPECT_EQ(openings(),
              (QStringList{QStringLiteral("shiftOpening 9996"), QStringLiteral("shiftHandover 9996"),
                           QStringLiteral("shiftOpening 10000")}));
}

TEST_F(PosCashTest, ServiceEventNeedsAnOpenShift) {
    addOpenOrder(db(), QStringLiteral("acc"), QStringLiteral("m1"));
    // The same call is made before and after the opening, so the open shift is the only thing that
    // differs. serviceEvent writes within the caller's transaction.
    const auto record = [&] {
        internal(*store).transaction([&](SQLite::Database& t) {
            CashOperationsInternal(*store).serviceEvent(t, QStringLiteral("acc"), QStringLiteral("void"), 350,
                                                        QStringLiteral("Error"), std::nullopt);
        });
    };
    EXPECT_EQ(refusalOrDenial(record), QStringLiteral("Abre caja para registrar la operación."));
    const QString shiftId = cash().openShift(0);
    record();
    // The event is tied to the open shift and to the acting employee, neither of which is passed
    // in the call.
    EXPECT_EQ(
        countOf(db(), "SELECT COUNT(*) FROM serviceEvents WHERE shiftId = ? AND employeeId = 'm1'", shiftId),
        1);
}

} // namespace
