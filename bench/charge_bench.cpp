// Charging an account in cash, as the waiter feels it: the payment, sending what is still unsent,
// the receipt with its snapshot and number, committed; beside it the floor of one bare commit. With
// no history, a month and a year of service behind it (service_year.h), in the same series.
#include "bare_commit.h"
#include "data/sale/payment_operations.h"
#include "data/settings/tpv_operations.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "service_year.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace norvan;

constexpr int kCharges = 200;
constexpr int kRepetitions = 5;
constexpr int kLines = 20;
constexpr qint64 kLinePrice = 250;

// An open account of 20 unsent lines, written in one commit outside the measured time.
void addAccount(SQLite::Database& db, const QString& orderId) {
    sql::Transaction transaction(db, sql::Transaction::Kind::Immediate);
    sql::exec(db,
              "INSERT INTO orders(id, label, tariff, employeeId, status, createdAt) "
              "VALUES (?, 'Barra', 'barra', 'o1', 'open', '2026-01-01T10:00:00.000Z')",
              orderId);
    for (int i = 0; i < kLines; ++i)
        sql::exec(
            db,
            "INSERT INTO lines(id, orderId, productId, name, quantity, sent, unitCents, vat, destination, "
            "note, voided, details) VALUES (?, ?, ?, ?, 1, 0, ?, 10, 'barra', '', 0, '{}')",
            orderId + QStringLiteral("-%1").arg(i), orderId, QStringLiteral("p%1").arg(i),
            QStringLiteral("Producto %1").arg(i), kLinePrice);
    transaction.commit();
}

void BM_ChargeInCash(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pos.sqlite"));
    bench::copyServiceYear(static_cast<int>(state.range(0)), path);
    auto store = PosStore::open(path);
    auto& db = internal(*store).database();
    db.exec("INSERT INTO employees(id, name, role, salt, pinHash, active, failed, lockedUntil) "
            "VALUES ('o1', 'Ana', 'owner', '', '', 1, 0, 0)");
    db.exec("INSERT INTO families(id, name, destination) VALUES ('f', 'Bebidas', 'barra')");
    for (int i = 0; i < kLines; ++i)
        sql::exec(db,
                  "INSERT INTO products(id, name, family, destination, vat, prices, active, details) "
                  "VALUES (?, ?, 'f', 'barra', 10, '{\"barra\": 250}', 1, '{}')",
                  QStringLiteral("p%1").arg(i), QStringLiteral("Producto %1").arg(i));
    db.exec("INSERT INTO businessDays(id, dateKey, openedAt, closedAt) "
            "VALUES ('d1', '2026-01-01', '2026-01-01T08:00:00.000Z', NULL)");
    db.exec("INSERT INTO shifts(id, openedAt, opening, employeeId, closedAt, counted, expected, dayId) "
            "VALUES ('s1', '2026-01-01T08:00:00.000Z', 10000, 'o1', NULL, NULL, NULL, 'd1')");
    store->loadPermissionRules();
    store->setActor(Employee::fromRow(*sql::row(db, "SELECT * FROM employees WHERE id = 'o1'")));
    TpvOperations(*store).loadTpvConfig();

    PaymentOperations payments(*store);
    constexpr qint64 total = kLines * kLinePrice;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString orderId = QStringLiteral("A%1").arg(n++);
        addAccount(db, orderId);
        state.ResumeTiming();
        if (!payments.pay(orderId, orderId, total, 0, total)) {
            state.SkipWithError("the charge gave no receipt");
            break;
        }
    }
    state.counters["receipts"] =
        static_cast<double>(sql::integer(db, "SELECT COUNT(*) FROM receipts").value_or(0));
}
BENCHMARK(BM_ChargeInCash)
    ->Arg(0)
    ->Arg(30)
    ->Arg(365)
    ->Iterations(kCharges)
    ->Repetitions(kRepetitions)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

[[maybe_unused]] const bool bareCommits = norvan::bench::registerBareCommits(kCharges, kRepetitions);

} // namespace
