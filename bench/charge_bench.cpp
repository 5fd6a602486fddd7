// Charging an account in cash, as the waiter feels it: the payment, sending what is still unsent,
// the receipt with its snapshot and number, committed. With no history, a month and a year of
// service behind it (service_year.h), in the same series. Its floor, one bare commit, is measured on
// the same file and connection between two charges, so that the ratio compares the same minutes of
// the same machine: the counters give both, the pages each wrote into the log and the ratio.
// BM_ChargeStatementsAlone runs a charge's own statements again as plain SQL: the part of the
// charge that is SQLite and the kernel doing what the schema asks.
#include "captured_statements.h"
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

// The part of the thread's CPU time spent in the kernel: writing the log and syncing it. The kernel
// splits a thread's time between user and kernel by sampling at its clock ticks, so this is a
// rough share over many charges; the CPU times themselves are exact.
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
    SQLite::Database* db = nullptr;
    int sinceCheckpoint = 0;
    // Pages written since the last call.
    int take() {
        int current = 0;
        int highest = 0;
        sqlite3_db_status(db->getHandle(), SQLITE_DBSTATUS_CACHE_WRITE, &current, &highest, /*resetFlg=*/1);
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

// A terminal on a copy of the service file with the open day, an owner signed in and the
// products, and the floor's table.
struct ChargeFile {
    QTemporaryDir dir;
    QString path;
    std::shared_ptr<PosStore> store;
    SQLite::Database* db = nullptr;
    LogPages log;

    explicit ChargeFile(int days) : path(dir.filePath(QStringLiteral("pos.sqlite"))) {
        bench::copyServiceYear(days, path);
        store = PosStore::open(path);
        db = &internal(*store).database();
        log.db = db;
        db->exec("INSERT INTO employees(id, name, role, salt, pinHash, active, failed, lockedUntil) "
                 "VALUES ('o1', 'Ana', 'owner', '', '', 1, 0, 0)");
        db->exec("INSERT INTO families(id, name, destination) VALUES ('f', 'Bebidas', 'barra')");
        for (int i = 0; i < kLines; ++i)
            sql::exec(*db,
                      "INSERT INTO products(id, name, family, destination, vat, prices, active, details) "
                      "VALUES (?, ?, 'f', 'barra', 10, '{\"barra\": 250}', 1, '{}')",
                      QStringLiteral("p%1").arg(i), QStringLiteral("Producto %1").arg(i));
        db->exec("INSERT INTO businessDays(id, dateKey, openedAt, closedAt) "
                 "VALUES ('d1', '2026-01-01', '2026-01-01T08:00:00.000Z', NULL)");
        db->exec("INSERT INTO shifts(id, openedAt, opening, employeeId, closedAt, counted, expected, dayId) "
                 "VALUES ('s1', '2026-01-01T08:00:00.000Z', 10000, 'o1', NULL, NULL, NULL, 'd1')");
        // The floor: one row a transaction, as bench/bare_commit.h writes it, here in the store's file.
        db->exec("CREATE TABLE benchNotes(key TEXT PRIMARY KEY, value TEXT NOT NULL)");
        signIn(*store);
    }

    void signIn(PosStore& terminal) {
        terminal.loadPermissionRules();
        terminal.setActor(Employee::fromRow(*sql::row(*db, "SELECT * FROM employees WHERE id = 'o1'")));
        TpvOperations(terminal).loadTpvConfig();
    }

    // At a bar's pace the log is copied into the file on the checkpointer's thread between two
    // charges; a benchmark without pauses would have the committing connection do it instead, in
    // whichever write reaches the limit.
    void checkpointWhenDue() {
        log.take();
        if (log.sinceCheckpoint >= WalCheckpointer::requestFrames * 4 / 5) {
            sqlite3_wal_checkpoint_v2(db->getHandle(), "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            log.sinceCheckpoint = 0;
        }
    }

    // A new account to charge, and the floor measured just before its charge.
    QString nextAccount(Spent& bare) {
        checkpointWhenDue();
        const QString orderId = QStringLiteral("A%1").arg(accounts++);
        addAccount(*db, orderId);
        measure(log, bare, [&] {
            db->exec("BEGIN");
            sql::exec(*db, "INSERT INTO benchNotes(key, value) VALUES (?, 'x')", orderId);
            db->exec("COMMIT");
        });
        return orderId;
    }

    bool everyAccountHasItsReceipt() {
        return sql::integer(*db, "SELECT COUNT(*) FROM receipts WHERE orderId GLOB 'A[0-9]*'") == accounts;
    }

    int accounts = 0;
};

constexpr qint64 kTotal = kLines * kLinePrice;

void BM_ChargeInCash(benchmark::State& state) {
    ChargeFile file(static_cast<int>(state.range(0)));
    PaymentOperations payments(*file.store);
    Spent charge;
    Spent bare;
    for (auto _ : state) {
        state.PauseTiming();
        const QString orderId = file.nextAccount(bare);
        state.ResumeTiming();
        std::optional<Receipt> receipt;
        measure(file.log, charge, [&] { receipt = payments.pay(orderId, orderId, kTotal, 0, kTotal); });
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
    if (!file.everyAccountHasItsReceipt())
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

// The same charge's statements with none of the program's code: what SQLite and the kernel spend
// on what the schema asks of a charge, against the same bare commit. A separate run, since the
// capture's second terminal and its rollback would disturb the charge's own figures. The capturing
// terminal's caches never keep a commit, so its statements read a few settings more than the
// terminal's own charge does.
void BM_ChargeStatementsAlone(benchmark::State& state) {
    ChargeFile file(static_cast<int>(state.range(0)));
    // A second terminal on the file, whose charges are captured and never committed.
    auto capturing = PosStore::open(file.path);
    file.signIn(*capturing);
    PaymentOperations payments(*capturing);
    Spent statements;
    Spent bare;
    for (auto _ : state) {
        state.PauseTiming();
        const QString orderId = file.nextAccount(bare);
        bench::CapturedStatements charge(internal(*capturing).database(), *file.db,
                                         [&] { payments.pay(orderId, orderId, kTotal, 0, kTotal); });
        state.ResumeTiming();
        bool ran = false;
        measure(file.log, statements, [&] { ran = charge.run(); });
        if (!ran) {
            state.SkipWithError(sqlite3_errmsg(file.db->getHandle()));
            break;
        }
    }
    const double charges = double(state.iterations());
    state.counters["statements_cpu_us"] = statements.cpuUs / charges;
    state.counters["bare_cpu_us"] = bare.cpuUs / charges;
    state.counters["statements_ratio"] = statements.cpuUs / bare.cpuUs;
    state.counters["statements_pages"] = statements.pages / charges;
    if (!file.everyAccountHasItsReceipt())
        state.SkipWithError("the statements left no receipt");
}
BENCHMARK(BM_ChargeStatementsAlone)
    ->Arg(0)
    ->Arg(365)
    ->Iterations(kCharges)
    ->Repetitions(kRepetitions)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace
