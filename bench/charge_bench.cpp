// Charging an account in cash, as the waiter feels it: the payment, sending what is still unsent,
// the receipt with its snapshot and number, committed. With no history, a month and a year of
// service behind it (service_year.h), in the same series. Its floor, one bare commit, is measured on
// the same file and connection between two charges, so that the ratio compares the same minutes of
// the same machine: the counters give both, the pages each wrote into the log and the ratio.
#include "data/sale/payment_operations.h"
#include "data/settings/tpv_operations.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "data/store/wal_checkpointer.h"
#include "service_year.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <ctime>
#include <sqlite3.h>
#include <sys/resource.h>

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

// CPU and real time of the calling thread, and the pages its connection wrote into the log.
struct Spent {
    double cpuUs = 0;
    double kernelUs = 0;
    double realUs = 0;
    double pages = 0;
};

// The part of the thread's CPU time spent in the kernel: writing the log and syncing it.
double threadKernelUs() {
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return double(usage.ru_stime.tv_sec) * 1e6 + double(usage.ru_stime.tv_usec);
}

double threadCpuUs() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

// The pages the connection has written into the log, and how many since the last checkpoint.
struct LogPages {
    SQLite::Database& db;
    int sinceCheckpoint = 0;
    // Pages written since the last call.
    int take() {
        int current = 0;
        int highest = 0;
        sqlite3_db_status(db.getHandle(), SQLITE_DBSTATUS_CACHE_WRITE, &current, &highest, /*resetFlg=*/1);
        sinceCheckpoint += current;
        return current;
    }
};

template <typename Work> void measure(LogPages& log, Spent& spent, Work&& work) {
    log.take();
    const auto realStart = std::chrono::steady_clock::now();
    const double kernelStart = threadKernelUs();
    const double cpuStart = threadCpuUs();
    work();
    spent.cpuUs += threadCpuUs() - cpuStart;
    spent.kernelUs += threadKernelUs() - kernelStart;
    spent.realUs +=
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - realStart).count();
    spent.pages += log.take();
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
    // The floor: one row a transaction, as bench/bare_commit.h writes it, here in the store's file.
    db.exec("CREATE TABLE benchNotes(key TEXT PRIMARY KEY, value TEXT NOT NULL)");
    store->loadPermissionRules();
    store->setActor(Employee::fromRow(*sql::row(db, "SELECT * FROM employees WHERE id = 'o1'")));
    TpvOperations(*store).loadTpvConfig();

    PaymentOperations payments(*store);
    constexpr qint64 total = kLines * kLinePrice;
    Spent charge;
    Spent bare;
    LogPages log{db};
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // At a bar's pace the log is copied into the file on the checkpointer's thread between two
        // charges; a benchmark without pauses would have the committing connection do it instead,
        // in whichever write reaches the limit.
        log.take();
        if (log.sinceCheckpoint >= WalCheckpointer::requestFrames * 4 / 5) {
            sqlite3_wal_checkpoint_v2(db.getHandle(), "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            log.sinceCheckpoint = 0;
        }
        const QString orderId = QStringLiteral("A%1").arg(n++);
        addAccount(db, orderId);
        measure(log, bare, [&] {
            db.exec("BEGIN");
            sql::exec(db, "INSERT INTO benchNotes(key, value) VALUES (?, 'x')", orderId);
            db.exec("COMMIT");
        });
        state.ResumeTiming();
        std::optional<Receipt> receipt;
        measure(log, charge, [&] { receipt = payments.pay(orderId, orderId, total, 0, total); });
        if (!receipt) {
            state.SkipWithError("the charge gave no receipt");
            break;
        }
    }
    const double charges = double(state.iterations());
    state.counters["charge_cpu_us"] = charge.cpuUs / charges;
    state.counters["bare_cpu_us"] = bare.cpuUs / charges;
    state.counters["charge_kernel_us"] = charge.kernelUs / charges;
    state.counters["bare_kernel_us"] = bare.kernelUs / charges;
    state.counters["cpu_ratio"] = charge.cpuUs / bare.cpuUs;
    state.counters["charge_real_us"] = charge.realUs / charges;
    state.counters["bare_real_us"] = bare.realUs / charges;
    state.counters["real_ratio"] = charge.realUs / bare.realUs;
    state.counters["charge_pages"] = charge.pages / charges;
    state.counters["bare_pages"] = bare.pages / charges;
    if (sql::integer(db, "SELECT COUNT(*) FROM receipts WHERE orderId GLOB 'A[0-9]*'") != n)
        state.SkipWithError("a charge left no receipt");
}
BENCHMARK(BM_ChargeInCash)
    ->Arg(0)
    ->Arg(30)
    ->Arg(365)
    ->Iterations(kCharges)
    ->Repetitions(kRepetitions)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace
