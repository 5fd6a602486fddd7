/*
 * Exercises CashOperations against a temporary database: opening a business day and a shift,
 * checking a cash count, working out the cash expected in the drawer and listing the ledger. The
 * fixture holds what the steps share: one store, a clock that tests move by assignment, and a
 * serial that numbers accounts and payments. A state is reached through CashOperations or by
 * writing rows with SQL, and is then read back from the tables or compared as refusal text. Order
 * matters, since an open day is reused and a second shift is refused while one is open.
 */
#include "data/pos_cash.h"
#include "data/pos_store.h"
#include "data/sql.h"
#include "domain/pos_exception.h"
#include "support/qt_printers.h"
#include "support/store_fixture.h"
#include "support/temp_database.h"

#include <gmock/gmock.h>

using namespace norvan;
using namespace norvan::test;

namespace {

// Turns the outcome of a call into one string to compare: a denial gives its permission name after
// a prefix, another PosException its message, and a normal return a fixed marker. Exceptions of
// other types are not caught here and fail the test.
template <typename Call>
QString refusal(Call&& call) {
    try {
        call();
    } catch (const PermissionDenied& error) {
        return QStringLiteral("PermissionDenied ") + error.permission();
    } catch (const PosException& error) {
        return error.message();
    }
    return QStringLiteral("<passed>");
}

QDateTime utc(int y, int mo, int d, int h, int mi) { return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC); }

class PosCashTest : public testing::Test {
protected:
    void SetUp() override {
        store = PosStore::open(temp.path());
        // The lambda reads the member at the time of the call, so assigning to clock moves the
        // store's time from then on.
        store->setTimeSource([this] { return clock; });
        addEmployee(db(), QStringLiteral("o1"), StaffRole::owner);
        addEmployee(db(), QStringLiteral("m1"), StaffRole::manager);
        addEmployee(db(), QStringLiteral("w1"), StaffRole::waiter);
        signIn(*store, QStringLiteral("m1"));
    }

    SQLite::Database& db() { return store->database(); }
    CashOperations cash() { return CashOperations(*store); }

    void setSetting(const char* key, const QString& value) {
        sql::exec(db(), "INSERT OR REPLACE INTO settings(key, value) VALUES (?, ?)", QString::fromLatin1(key), value);
    }

    // A payment of a closed account in the given shift.
    QString pay(const QString& shiftId, const char* method, qint64 amount) {
        // One serial numbers the order, its label and the payment: the first call makes o-1, Mesa
        // 1 and p-1. Tests name o-1 and Mesa 2 in full, so an extra pay call ahead of them would
        // shift what they refer to.
        const QString orderId = QStringLiteral("o-") + QString::number(++serial);
        sql::exec(db(), "INSERT INTO orders(id, label, tariff, employeeId, status, createdAt) "
                        "VALUES (?, ?, 'barra', 'm1', 'closed', ?)",
                  orderId, QStringLiteral("Mesa ") + QString::number(serial), store->now());
        const QString paymentId = QStringLiteral("p-") + QString::number(serial);
        sql::exec(db(), "INSERT INTO payments(id, operationId, orderId, shiftId, amount, method, employeeId, at) "
                        "VALUES (?, ?, ?, ?, ?, ?, 'm1', ?)",
                  paymentId, paymentId, orderId, shiftId, amount, QString::fromLatin1(method), store->now());
        return paymentId;
    }

    // Declared before the store because members are destroyed in reverse order: the store goes
    // first, while its database is still there.
    TempDatabase temp;
    std::unique_ptr<PosStore> store;
    QDateTime clock = utc(2026, 3, 3, 10, 0);
    int serial = 0;
};

struct BusinessDateCase {
    const char* name;
    QDateTime instant;
    const char* cutoff; // nullptr: no setting
    const char* expected;
};

// Business dates are local calendar dates moved back by the cut-off (tests run in Europe/Madrid).
TEST_F(PosCashTest, OpenedDayIsKeyedByTheBusinessDate) {
    // Without a setting the cut-off is 360 minutes. Madrid is one hour ahead of UTC in winter, so
    // 04:59 UTC is 05:59 local, and six hours back is 23:59 on 2 March. One minute later gives
    // 00:00 on the 3rd.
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
    // The clock-change cases tell local time from elapsed time. On 29 March 06:30 local is only
    // five and a half hours after midnight, so taking 360 minutes off the instant would give the
    // 28th. The expected 29th needs the subtraction done on the local time.
    for (const BusinessDateCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Settings are written outside the transaction and survive its rollback, so the cut-off of
        // the previous case has to be removed here.
        db().exec("DELETE FROM settings WHERE key = 'businessCutoff'");
        if (c.cutoff)
            setSetting("businessCutoff", QString::fromLatin1(c.cutoff));
        clock = c.instant;
        // An open day is returned as it stands, so a day committed here would answer the later
        // cases with this case's date.
        sql::Transaction transaction(db(), sql::Transaction::Kind::Immediate); // rolled back
        const QString dayId = cash().ensureBusinessDay(db());
        EXPECT_EQ(sql::text(db(), "SELECT dateKey FROM businessDays WHERE id = ?", dayId),
                  QString::fromLatin1(c.expected));
    }
}

TEST_F(PosCashTest, OpeningADayClearsSoldOutOnlyForExactlyTrue) {
    addProduct(db(), QStringLiteral("beer"));
    const std::pair<const char*, bool> cases[] = {{"true", true}, {"TRUE", false}, {"1", false}, {"", false}};
    for (const auto& [value, cleared] : cases) {
        SCOPED_TRACE(value);
        setSetting("resetSoldOutDaily", QString::fromLatin1(value));
        // Set again in each round before the day opens, so a 0 read afterwards comes from the
        // opening itself.
        db().exec("UPDATE products SET soldOut = 1");
        sql::Transaction transaction(db(), sql::Transaction::Kind::Immediate);
        cash().ensureBusinessDay(db());
        EXPECT_EQ(countOf(db(), "SELECT soldOut FROM products WHERE id = 'beer'"), cleared ? 0 : 1);
    }
}

TEST_F(PosCashTest, AnOpenDayIsKeptWithItsKeyAndMarks) {
    setSetting("resetSoldOutDaily", QStringLiteral("true"));
    addProduct(db(), QStringLiteral("beer"));
    const QString first = store->transaction([&](SQLite::Database& t) { return cash().ensureBusinessDay(t); });
    // Marked after the opening: if the second call ran the opening steps again, it would clear
    // this.
    db().exec("UPDATE products SET soldOut = 1");
    // The key passed in matters when a day is being opened; with one already open it is ignored
    // and the same id comes back.
    const QString again = store->transaction(
        [&](SQLite::Database& t) { return cash().ensureBusinessDay(t, QStringLiteral("2030-01-01")); });
    EXPECT_EQ(again, first);
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM businessDays"), 1);
    EXPECT_EQ(countOf(db(), "SELECT soldOut FROM products WHERE id = 'beer'"), 1);
}

struct CountCase {
    const char* name;
    DenominationCount count;
    // Set when the drawer is counted as one sum. It excludes denominations even when both agree:
    // one unit of 100 with a total of 100 is refused.
    std::optional<qint64> total;
    QString expected; // cents as text, or the refusal
};

TEST_F(PosCashTest, CountsByDenominationOrTotal) {
    const QString badCount = QStringLiteral("Arqueo inválido.");
    const QString badTotal = QStringLiteral("Recuento de efectivo inválido.");
    // Both limits are inclusive: 100000 units of a denomination and a total of 100000000 cents
    // pass, and one more of either is refused.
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
        // The sum is thrown as a message so that refusal hands it back as text. If cashCount
        // refuses first, its own message arrives instead, and one expected column serves both
        // outcomes.
        EXPECT_EQ(refusal([&] { throw PosException(QString::number(CashOperations::cashCount(c.count, c.total))); }),
                  c.expected);
    }
}

TEST_F(PosCashTest, CountSnapshotListsEveryDenominationInOrder) {
    EXPECT_EQ(CashOperations::cashCountSnapshot({}),
              QStringLiteral(R"({"50000":0,"20000":0,"10000":0,"5000":0,"2000":0,"1000":0,"500":0,"200":0,)"
                             R"("100":0,"50":0,"20":0,"10":0,"5":0,"2":0,"1":0})"));
    // Neither the order of entry nor an explicit zero changes the text, so equal counts give equal
    // strings.
    EXPECT_EQ(CashOperations::cashCountSnapshot({{5, 3}, {50000, 1}}),
              CashOperations::cashCountSnapshot({{50000, 1}, {5, 3}, {20, 0}}));
    EXPECT_EQ(CashOperations::cashCountSnapshot({}, 1250), QStringLiteral(R"({"method":"total","counted":1250})"));
}

TEST_F(PosCashTest, OpenShiftRefusals) {
    signIn(*store, QStringLiteral("w1"));
    EXPECT_EQ(refusal([&] { cash().openShift(0); }), QStringLiteral("PermissionDenied cashOpen"));
    // The manager authorizes w1 for cashOpen, and the same authorization is passed to the calls
    // below, so their refusals are about the data or the open shift and not the permission.
    const auto authorization =
        authorizationBy(*store, Employee::fromRow(*sql::row(db(), "SELECT * FROM employees WHERE id = 'm1'")),
                        QStringLiteral("w1"), QStringLiteral("cashOpen"));
    const QString badOpening = QStringLiteral("Fondo o identificador de apertura inválido.");
    EXPECT_EQ(refusal([&] { cash().openShift(-1, std::nullopt, &authorization); }), badOpening);
    EXPECT_EQ(refusal([&] { cash().openShift(100000001, std::nullopt, &authorization); }), badOpening);
    EXPECT_EQ(refusal([&] { cash().openShift(0, QStringLiteral("  "), &authorization); }), badOpening);
    // The upper limit itself is accepted, and the shift opened here is what makes the next call
    // fail.
    EXPECT_EQ(refusal([&] { cash().openShift(100000000, std::nullopt, &authorization); }), QStringLiteral("<passed>"));
    EXPECT_EQ(refusal([&] { cash().openShift(0, std::nullopt, &authorization); }),
              QStringLiteral("Ya hay una caja abierta."));
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM audit WHERE action = 'shiftOpened' AND detail LIKE 'Autorizado por m1 · %'"), 1);
}

TEST_F(PosCashTest, OpeningCarriesTheLastCountAndBooksTheDifference) {
    const QString first = cash().openShift(15000, QStringLiteral("op-1"));
    EXPECT_EQ(sql::text(db(), "SELECT result FROM serviceOperations WHERE id = 'op-1'"),
              QStringLiteral(R"({"shiftId":")") + first +
                  QStringLiteral(R"(","declaredOpening":15000,"previousCounted":null,"adjustment":0})"));
    EXPECT_EQ(countOf(db(), "SELECT opening FROM shifts WHERE id = ?", first), 15000);
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM cashMoves"), 0);
    // A second shift needs the first one closed. The counted 12000 differs from the expected
    // 15000, which shows that the count is what carries over.
    sql::exec(db(), "UPDATE shifts SET closedAt = ?, counted = 12000, expected = 15000 WHERE id = ?", store->now(),
              first);

    // The shift opens with the last count, 12000, and not the declared 10000. The gap is booked as
    // a cash move of 10000 - 12000 = -2000, so opening plus move comes to what was declared.
    const QString second = cash().openShift(10000, QStringLiteral("op-2"));
    EXPECT_EQ(countOf(db(), "SELECT opening FROM shifts WHERE id = ?", second), 12000);
    EXPECT_EQ(countOf(db(), "SELECT amount FROM cashMoves WHERE shiftId = ?", second), -2000);
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM audit WHERE action = 'openingCashAdjusted' AND entity = ?", second), 1);
    EXPECT_EQ(sql::text(db(), "SELECT result FROM serviceOperations WHERE id = 'op-2'"),
              QStringLiteral(R"({"shiftId":")") + second +
                  QStringLiteral(R"(","declaredOpening":10000,"previousCounted":12000,"adjustment":-2000})"));
    // Both shifts belong to the one open day.
    EXPECT_EQ(countOf(db(), "SELECT COUNT(DISTINCT dayId) FROM shifts"), 1);

    // A retry of the same request replays; another employee with the same id is another request.
    EXPECT_EQ(cash().openShift(10000, QStringLiteral("op-2")), second);
    // The replay was answered while that shift was still open, so a known operation id takes
    // precedence over the refusal for an open shift.
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM shifts"), 2);
    signIn(*store, QStringLiteral("o1"));
    EXPECT_EQ(refusal([&] { cash().openShift(10000, QStringLiteral("op-2")); }),
              QStringLiteral("La operación ya tiene otros datos."));
}

TEST_F(PosCashTest, ExpectedCashFollowsCashOnly) {
    EXPECT_EQ(cash().expectedCash(), 0);
    const QString shiftId = cash().openShift(10000);
    pay(shiftId, "cash", 2500);
    pay(shiftId, "card", 4000);
    const QString corrected = pay(shiftId, "card", 700);
    sql::exec(db(), "INSERT INTO cashMoves(id, shiftId, amount, reason, employeeId, at) "
                    "VALUES ('mv', ?, -2000, 'Cambio', 'm1', ?)",
              shiftId, store->now());
    // The order id is the one made by the first pay call above. A refund to a card leaves the
    // drawer alone.
    sql::exec(db(), "INSERT INTO moneyAdjustments(id, operationId, kind, sourceId, orderId, shiftId, method, amount, "
                    "reason, employeeId, at) VALUES ('adj', 'adj', 'refund', 'r', 'o-1', ?, 'card', -900, '', 'm1', ?)",
              shiftId, store->now());
    // This is 10500: the card payments of 4000 and 700 and the card refund of -900 stay out.
    EXPECT_EQ(cash().expectedCash(), 10000 + 2500 - 2000);

    // A card payment corrected to cash was paid into the drawer.
    sql::exec(db(), "INSERT INTO paymentCorrections(id, paymentId, oldMethod, newMethod, reason, employeeId, at) "
                    "VALUES ('c1', ?, 'card', 'cash', 'Era efectivo', 'm1', ?)",
              corrected, store->now());
    // The payment row still says card; the correction row alone brings in its 700, for a total of
    // 11200.
    EXPECT_EQ(cash().expectedCash(), 10000 + 2500 + 700 - 2000);

    signIn(*store, QStringLiteral("w1"));
    EXPECT_EQ(refusal([&] { cash().expectedCash(); }), QStringLiteral("PermissionDenied cashBalance"));
}

TEST_F(PosCashTest, AllowedCashOperationsFollowOwnPermissions) {
    EXPECT_EQ(cash().allowedCashOperations(),
              (QStringList{QStringLiteral("open"), QStringLiteral("close"), QStringLiteral("move"), QStringLiteral("reports")}));
    sql::exec(db(), "UPDATE employees SET permissions = '{\"cashOpen\":true}' WHERE id = 'w1'");
    signIn(*store, QStringLiteral("w1"));
    EXPECT_EQ(cash().allowedCashOperations(), QStringList{QStringLiteral("open")});
}

TEST_F(PosCashTest, LedgerListsTheShiftNewestFirst) {
    const QString first = cash().openShift(0);
    clock = clock.addSecs(60);
    pay(first, "card", 1200);
    sql::exec(db(), "UPDATE shifts SET closedAt = ?, counted = 0, expected = 0 WHERE id = ?", store->now(), first);
    clock = clock.addSecs(60);
    // Declaring 0 against a last count of 0 books no adjustment, so this shift's ledger holds just
    // the two entries made below.
    const QString second = cash().openShift(0);
    clock = clock.addSecs(60);
    pay(second, "cash", 300);
    clock = clock.addSecs(60);
    sql::exec(db(), "INSERT INTO cashMoves(id, shiftId, amount, reason, employeeId, at) "
                    "VALUES ('mv', ?, 500, 'Cambio', 'm1', ?)",
              second, store->now());

    const QList<Row> ledger = cash().cashLedger(second);
    ASSERT_EQ(ledger.size(), 2);
    EXPECT_EQ(ledger[0].value(QStringLiteral("kind")), QStringLiteral("cashMove"));
    EXPECT_EQ(ledger[0].value(QStringLiteral("reference")), QStringLiteral("Cambio"));
    EXPECT_EQ(ledger[1].value(QStringLiteral("kind")), QStringLiteral("payment"));
    EXPECT_EQ(ledger[1].value(QStringLiteral("reference")), QStringLiteral("Mesa 2"));
    // Without a shift id the ledger spans shifts, adding the card payment of the first one.
    EXPECT_EQ(cash().cashLedger().size(), 3);
}

TEST_F(PosCashTest, ServiceEventNeedsAnOpenShift) {
    addOpenOrder(db(), QStringLiteral("acc"), QStringLiteral("m1"));
    const auto record = [&] {
        store->transaction([&](SQLite::Database& t) {
            cash().serviceEvent(t, QStringLiteral("acc"), QStringLiteral("void"), 350, QStringLiteral("Error"));
        });
    };
    EXPECT_EQ(refusal(record), QStringLiteral("Abre caja para registrar la operación."));
    const QString shiftId = cash().openShift(0);
    record();
    // The shift and the employee are not passed to serviceEvent; it takes the open shift and
    // whoever is signed in.
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM serviceEvents WHERE shiftId = ? AND employeeId = 'm1'", shiftId), 1);
}

} // namespace
