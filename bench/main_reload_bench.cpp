#include "data/cash/cash_operations.h"
#include "data/catalogue/stock_recipes.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "data/store/transaction.h"
#include "domain/employee.h"
#include "domain/ids.h"
#include "domain/instant.h"
#include "presentation/main/pos_app_state.h"
#include "presentation/prompts/scripted_prompts.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace norvan;

constexpr int kProducts = 2000;
constexpr int kAccounts = 60;
constexpr int kLinesPerAccount = 20;
constexpr int kDays = 365;
constexpr int kPaymentsPerDay = 300;

// A busy evening: 2,000 products, 60 open accounts of 20 lines, an open shift; with `year`, a year
// of closed days behind it (300 paid accounts a day and a Z report each).
struct Terminal {
    QTemporaryDir dir;
    std::unique_ptr<PosStore> store;
    ScriptedPrompts prompts;
    std::unique_ptr<PosAppState> state;

    explicit Terminal(bool year) {
        store = PosStore::open(dir.filePath(QStringLiteral("pos.sqlite")));
        auto& db = internal(*store).database();
        {
            sql::Transaction transaction(db, sql::Transaction::Kind::Immediate);
            db.exec("INSERT INTO employees(id, name, role, salt, pinHash, active, failed, lockedUntil, "
                    "permissions) "
                    "VALUES ('o', 'Olga', 'owner', '', '', 1, 0, 0, '{}')");
            db.exec("INSERT INTO families(id, name, destination) VALUES ('f', 'Carta', 'barra')");
            for (int i = 0; i < kProducts; ++i)
                sql::exec(
                    db,
                    "INSERT INTO products(id, name, family, destination, vat, prices, active, details) "
                    "VALUES (?, ?, 'f', 'barra', 10, '{\"barra\":250,\"salon\":270,\"terraza\":290}', 1, "
                    "'{}')",
                    QStringLiteral("p%1").arg(i), QStringLiteral("Producto %1").arg(i));
            if (year)
                addYear(db);
            const QString now = instantText(QDateTime::currentDateTimeUtc());
            sql::exec(
                db, "INSERT INTO businessDays(id, dateKey, openedAt, closedAt) VALUES ('today', ?, ?, NULL)",
                QDate::currentDate().toString(Qt::ISODate), now);
            sql::exec(
                db,
                "INSERT INTO shifts(id, openedAt, opening, employeeId, closedAt, counted, expected, dayId) "
                "VALUES ('open', ?, 10000, 'o', NULL, NULL, NULL, 'today')",
                now);
            for (int account = 0; account < kAccounts; ++account) {
                const QString id = newId();
                sql::exec(db,
                          "INSERT INTO orders(id, label, tariff, employeeId, status, createdAt) "
                          "VALUES (?, 'Mesa', 'salon', 'o', 'open', ?)",
                          id, now);
                for (int line = 0; line < kLinesPerAccount; ++line)
                    sql::exec(
                        db,
                        "INSERT INTO lines(id, orderId, productId, name, quantity, sent, unitCents, vat, "
                        "destination, note, voided) VALUES (?, ?, ?, 'Producto', 2, 0, 250, 10, 'barra', '', "
                        "0)",
                        newId(), id, QStringLiteral("p%1").arg((account * 37 + line) % kProducts));
            }
            transaction.commit();
        }
        store->loadPermissionRules();
        store->setActor(Employee::fromRow(*sql::row(db, "SELECT * FROM employees WHERE id = 'o'")));
        state = std::make_unique<PosAppState>(*store, prompts);
    }

    static void addYear(SQLite::Database& db) {
        const QDateTime first = QDateTime::currentDateTimeUtc().addDays(-kDays - 1);
        for (int day = 0; day < kDays; ++day) {
            const QDateTime start = first.addDays(day);
            const QString dayId = QStringLiteral("day-%1").arg(day);
            const QString shiftId = QStringLiteral("shift-%1").arg(day);
            const QString end = instantText(start.addSecs(12 * 3600));
            sql::exec(db, "INSERT INTO businessDays(id, dateKey, openedAt, closedAt) VALUES (?, ?, ?, ?)",
                      dayId, start.toString(QStringLiteral("yyyy-MM-dd")), instantText(start), end);
            sql::exec(
                db,
                "INSERT INTO shifts(id, openedAt, opening, employeeId, closedAt, counted, expected, dayId) "
                "VALUES (?, ?, 10000, 'o', ?, 0, 0, ?)",
                shiftId, instantText(start), end, dayId);
            for (int i = 0; i < kPaymentsPerDay; ++i) {
                const QString id = QStringLiteral("%1-%2").arg(day).arg(i);
                const QString at = instantText(start.addSecs(10 + i * 20));
                sql::exec(db,
                          "INSERT INTO orders(id, label, tariff, employeeId, status, createdAt) "
                          "VALUES (?, 'Mesa', 'barra', 'o', 'paid', ?)",
                          id, at);
                sql::exec(
                    db,
                    "INSERT INTO lines(id, orderId, productId, name, quantity, sent, unitCents, vat, "
                    "destination, note, voided) VALUES (?, ?, ?, 'Producto', 3, 3, 250, 10, 'barra', '', 0)",
                    id, id, QStringLiteral("p%1").arg(i % kProducts));
                sql::exec(
                    db,
                    "INSERT INTO payments(id, operationId, orderId, shiftId, amount, method, employeeId, at) "
                    "VALUES (?, ?, ?, ?, 750, 'cash', 'o', ?)",
                    id, id, id, shiftId, at);
            }
            sql::exec(db,
                      "INSERT INTO dayClosures(id, operationId, dayId, number, snapshot, employeeId, at) "
                      "VALUES (?, ?, ?, ?, '{\"total\":225000}', 'o', ?)",
                      dayId, dayId, dayId, QStringLiteral("Z-%1").arg(day), end);
        }
    }
};

// What the light reload is measured against: the two reads the floor cannot do without.
void BM_OpenOrdersAndAvailability(benchmark::State& state) {
    Terminal terminal(false);
    for (auto _ : state) {
        auto accounts = terminal.store->openOrders();
        auto availability = StockRecipes(*terminal.store).saleAvailability();
        benchmark::DoNotOptimize(accounts);
        benchmark::DoNotOptimize(availability);
    }
}
BENCHMARK(BM_OpenOrdersAndAvailability)->Unit(benchmark::kMillisecond);

// After an action on the floor or the sale.
void BM_ServiceOnlyReload(benchmark::State& state) {
    Terminal terminal(false);
    for (auto _ : state) {
        auto reload = terminal.state->reload(true); // reads synchronously: done on return
        benchmark::DoNotOptimize(reload);
    }
}
BENCHMARK(BM_ServiceOnlyReload)->Unit(benchmark::kMillisecond);

// Any other section but Caja, on a year of sales.
void BM_FullReloadOnAYear(benchmark::State& state) {
    Terminal terminal(true);
    for (auto _ : state) {
        auto reload = terminal.state->reload();
        benchmark::DoNotOptimize(reload);
    }
}
BENCHMARK(BM_FullReloadOnAYear)->Unit(benchmark::kMillisecond);

// The same after each reload's data changed: the counts kept between reloads must be read again.
void BM_FullReloadOnAYearAfterAChange(benchmark::State& state) {
    Terminal terminal(true);
    int change = 0;
    for (auto _ : state) {
        state.PauseTiming();
        sql::exec(internal(*terminal.store).database(),
                  "INSERT OR REPLACE INTO settings(key, value) VALUES ('neglectedMinutes', ?)",
                  QString::number(20 + ++change % 2));
        state.ResumeTiming();
        auto reload = terminal.state->reload();
        benchmark::DoNotOptimize(reload);
    }
}
BENCHMARK(BM_FullReloadOnAYearAfterAChange)->Unit(benchmark::kMillisecond);

// Opening Caja on a year of sales (≈110,000 ledger rows, 365 Z): the section reads the newest page of
// the ledger and the closures' list entries. Compare with day_report_bench's BM_XReport/365.
void BM_OpenCashSectionOnAYear(benchmark::State& state) {
    Terminal terminal(true);
    for (auto _ : state) {
        state.PauseTiming();
        auto away = terminal.state->goSection(QStringLiteral("Salón"));
        benchmark::DoNotOptimize(away);
        state.ResumeTiming();
        auto open = terminal.state->goSection(QStringLiteral("Caja")); // reads synchronously
        benchmark::DoNotOptimize(open);
    }
    state.counters["ledger"] = double(terminal.state->data().cashLedger.size());
    state.counters["closures"] = double(terminal.state->data().zReports.size());
}
BENCHMARK(BM_OpenCashSectionOnAYear)->Unit(benchmark::kMillisecond);

void BM_XReportOnAYear(benchmark::State& state) {
    Terminal terminal(true);
    CashOperations cash(*terminal.store);
    for (auto _ : state)
        benchmark::DoNotOptimize(cash.xReport());
}
BENCHMARK(BM_XReportOnAYear)->Unit(benchmark::kMillisecond);

} // namespace
