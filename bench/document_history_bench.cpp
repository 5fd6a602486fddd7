/*
 * Times the reads of the document history: single pages, totals and a search by number. Two
 * fixtures feed them. DocumentYear writes its own year with two employees and refunds, for paging
 * deep and by employee; ServiceDays puts one open day on top of a copied history of 30 or 365
 * days, to show what the length of the history costs. Each benchmark opens a DocumentHistory on a
 * fixture's store and keeps the setup out of the timed loop. The worker benchmark also needs a Qt
 * application object, since it runs an event loop.
 */
#include "bare_commit.h"
#include "data/store/pos_store_internal.h"
#include "day_history.h"
#include "service_year.h"

#include "data/documents/document_history.h"
#include "data/store/pos_store.h"
#include "data/store/sql.h"
#include "domain/employee.h"
#include "domain/instant.h"

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>

namespace {

using namespace norvan;

// Together these make 365 * 300 = 109,500 receipts and, with one refund for every tenth, 10,950
// refunds.
constexpr int kDays = 365;
constexpr int kReceiptsPerDay = 300;
constexpr int kPageSize = 40;

// A year of paid receipts, every tenth with a refund, made alternately by two employees.
class DocumentYear {
public:
    DocumentYear() {
        store = PosStore::open(dir.filePath(QStringLiteral("pos.sqlite")));
        auto& db = internal(*store).database();
        db.exec("INSERT INTO employees(id, name, role, salt, pinHash, active, failed, lockedUntil) VALUES "
                "('m1', 'Marta', 'manager', '', '', 1, 0, 0), ('w1', 'Pablo', 'waiter', '', '', 1, 0, 0)");
        const QDateTime start(QDate(2025, 6, 1), QTime(9, 0), Qt::UTC);
        // One transaction for the whole year: it spans some 340,000 inserts, which SQLite would
        // otherwise commit one at a time.
        sql::Transaction transaction(db, sql::Transaction::Kind::Immediate);
        for (int day = 0; day < kDays; ++day) {
            const QString shiftId = QStringLiteral("shift-%1").arg(day);
            sql::exec(db,
                      "INSERT INTO shifts(id, openedAt, opening, employeeId, closedAt, counted, expected) "
                      "VALUES (?, ?, 0, 'm1', ?, 0, 0)",
                      shiftId, instantText(start.addDays(day)),
                      instantText(start.addDays(day).addSecs(14 * 3600)));
            for (int i = 0; i < kReceiptsPerDay; ++i) {
                const QString id = QStringLiteral("%1-%2").arg(day).arg(i);
                // Even numbers go to w1 and odd ones to m1. Refunds are made for i = 0, 10, 20 and
                // so on, all even, so they all belong to w1, the employee the filtered pages ask
                // for.
                const QString employee = QString::fromLatin1(i % 2 ? "m1" : "w1");
                const QString at = instantText(start.addDays(day).addSecs(i * 40));
                sql::exec(db,
                          "INSERT INTO orders(id, label, tariff, employeeId, status, createdAt) "
                          "VALUES (?, 'Mesa', 'barra', ?, 'closed', ?)",
                          id, employee, at);
                sql::exec(
                    db,
                    "INSERT INTO payments(id, operationId, orderId, shiftId, amount, method, employeeId, at) "
                    "VALUES (?, ?, ?, ?, 1850, 'cash', ?, ?)",
                    id, id, id, shiftId, employee, at);
                sql::exec(
                    db,
                    "INSERT INTO receipts(id, orderId, number, label, total, snapshot, createdAt, shiftId) "
                    "VALUES (?, ?, ?, 'Mesa', 1850, ?, ?, ?)",
                    id, id, QStringLiteral("PR-") + id,
                    compactJson({{"employeeId", employee}, {"employee", "Marta"}, {"paid", 1850}}), at,
                    shiftId);
                if (i % 10 == 0)
                    sql::exec(
                        db,
                        "INSERT INTO refunds(id, operationId, receiptId, orderId, number, label, total, "
                        "snapshot, createdAt) VALUES (?, ?, ?, ?, ?, 'Mesa', -500, ?, ?)",
                        QStringLiteral("ref-") + id, QStringLiteral("ref-") + id, id, id,
                        QStringLiteral("DV-") + id,
                        compactJson({{"employeeId", employee}, {"method", "cash"}}),
                        instantText(start.addDays(day).addSecs(i * 40 + 20)));
            }
        }
        transaction.commit();
        store->loadPermissionRules();
        store->setActor(Employee::fromRow(*sql::row(db, "SELECT * FROM employees WHERE id = 'm1'")));
    }

    // Declared before the store so that it is destroyed after it: the database is closed before
    // its folder is deleted.
    QTemporaryDir dir;
    std::unique_ptr<PosStore> store;
};

// Built on the first call and kept until the program ends. The library may run a benchmark
// function several times while it settles the iteration count, and the year is not written again
// for each run.
DocumentYear& year() {
    static DocumentYear fixture;
    return fixture;
}

// Page range(0) of the history, unfiltered (range(1) 0) or of one employee (1).
void BM_DocumentPage(benchmark::State& state) {
    DocumentHistory history(*year().store);
    DocumentQuery query;
    if (state.range(1) == 1)
        query.employeeId = QStringLiteral("w1");
    // The cursor of the wanted page, found once by walking the pages before it.
    std::optional<DocumentCursor> cursor;
    // Page 1 skips the loop and searches with no cursor. Page 200 takes 199 searches, passing 199
    // * 40 = 7960 rows, each starting from the cursor the one before returned. The walk uses the
    // same query as the timed search, so the cursor belongs to the filtered list it is used on.
    for (int page = 1; page < state.range(0); ++page)
        cursor = history.searchDocuments(query, cursor, kPageSize).next;
    for (auto _ : state)
        benchmark::DoNotOptimize(history.searchDocuments(query, cursor, kPageSize));
}
BENCHMARK(BM_DocumentPage)
    ->Args({1, 0})
    ->Args({200, 0})
    ->Args({1, 1})
    ->Args({200, 1})
    ->Unit(benchmark::kMicrosecond);

// Behind an open day of 120 receipts, `days` closed days of service (service_year.h).
class ServiceDays {
public:
    explicit ServiceDays(int days) {
        const QString path = dir.filePath(QStringLiteral("pos.sqlite"));
        // The copy has to be in place before the store opens that path. The manager is then added
        // by hand, because addDay names m1 in its rows and signInManager reads that employee back.
        bench::copyServiceYear(days, path);
        store = PosStore::open(path);
        auto& db = internal(*store).database();
        db.exec("INSERT INTO employees(id, name, role, salt, pinHash, active, failed, lockedUntil) "
                "VALUES ('m1', 'Marta', 'manager', '', '', 1, 0, 0)");
        sql::Transaction transaction(db, sql::Transaction::Kind::Immediate);
        // Day number 0 gives the open day the id day-0, which BM_OpenDayPageAndTotals filters by.
        bench::addDay(db, 0, QDateTime(bench::kServiceYearEnd, QTime(10, 0)).toUTC(), 120, false);
        transaction.commit();
        bench::signInManager(*store);
    }

    QTemporaryDir dir;
    std::unique_ptr<PosStore> store;
};

// What the Tickets screen reads on opening: the open day's first page and its totals, over a month
// and a year of service.
void BM_OpenDayPageAndTotals(benchmark::State& state) {
    // This builds its own copy on every run of the function, outside the timed loop. The open day
    // has 120 receipts for both arguments, so a gap between 30 and 365 comes from the history
    // behind it.
    ServiceDays service(static_cast<int>(state.range(0)));
    DocumentHistory history(*service.store);
    DocumentQuery query;
    query.dayId = QStringLiteral("day-0");
    for (auto _ : state) {
        benchmark::DoNotOptimize(history.searchDocuments(query, std::nullopt, kPageSize));
        benchmark::DoNotOptimize(history.documentTotals(query));
    }
    state.counters["documents"] = double(history.documentTotals(query).count);
}
BENCHMARK(BM_OpenDayPageAndTotals)->Arg(30)->Arg(365)->Unit(benchmark::kMillisecond);

// One store per length of history, shared by the "Todo" benchmarks: a year is a 1.4 GB copy.
ServiceDays& serviceDays(int days) {
    static std::map<int, std::unique_ptr<ServiceDays>> fixtures;
    // A reference into the map, so the assignment below fills the slot itself. A length seen for
    // the first time gives a null pointer and is built; later calls return the same store, which
    // lives until the program ends.
    auto& fixture = fixtures[days];
    if (!fixture)
        fixture = std::make_unique<ServiceDays>(days);
    return *fixture;
}

// "Todo" in Tickets, what the screen waits for: the first page alone.
void BM_EverythingFirstPage(benchmark::State& state) {
    DocumentHistory history(*serviceDays(int(state.range(0))).store);
    for (auto _ : state)
        benchmark::DoNotOptimize(history.searchDocuments(DocumentQuery{}, std::nullopt, kPageSize));
}
BENCHMARK(BM_EverythingFirstPage)->Arg(30)->Arg(365)->UseRealTime()->Unit(benchmark::kMillisecond);

// Its totals as the screen read them before, on the event loop: the yardstick.
void BM_EverythingTotalsOnLoop(benchmark::State& state) {
    DocumentHistory history(*serviceDays(int(state.range(0))).store);
    for (auto _ : state)
        benchmark::DoNotOptimize(history.documentTotals(DocumentQuery{}));
    state.counters["documents"] = double(history.documentTotals(DocumentQuery{}).count);
}
BENCHMARK(BM_EverythingTotalsOnLoop)->Arg(30)->Arg(365)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same totals as they come now, from a worker with its own connection: wall time until they
// are there, while the loop stays free.
void BM_EverythingTotalsOnWorker(benchmark::State& state) {
    DocumentHistory history(*serviceDays(int(state.range(0))).store);
    const auto stop = std::make_shared<std::atomic_bool>(false);
    for (auto _ : state) {
        QEventLoop loop;
        std::optional<DocumentTotals> totals;
        // The coroutine reaches loop, totals and history through the lambda's captures, which live
        // in the lambda object and not in the coroutine. The lambda therefore has a name and
        // outlasts the task, where a temporary would be gone when the read resumes.
        auto read = [&]() -> QCoro::Task<void> {
            totals = co_await history.documentTotalsOnWorker(DocumentQuery{}, stop);
            loop.quit();
        };
        QCoro::Task<void> reading = read();
        // A QCoro task starts running when it is called, so the totals may already be there. The
        // quit would then have come before exec, where it has no effect, and the loop would wait
        // for ever.
        if (!totals)
            loop.exec();
        benchmark::DoNotOptimize(totals);
    }
}
BENCHMARK(BM_EverythingTotalsOnWorker)->Arg(30)->Arg(365)->UseRealTime()->Unit(benchmark::kMillisecond);

// A number typed whole in the search, over the whole history.
void BM_SearchByNumber(benchmark::State& state) {
    ServiceDays service(static_cast<int>(state.range(0)));
    DocumentHistory history(*service.store);
    DocumentQuery query;
    query.text = QStringLiteral("PR-000123");
    for (auto _ : state)
        benchmark::DoNotOptimize(history.searchDocuments(query, std::nullopt, kPageSize));
    // Read once more after the timing, to show whether the number matched anything. It counts the
    // rows of one page, so it is at most 40.
    state.counters["found"] = double(history.searchDocuments(query, std::nullopt, kPageSize).rows.size());
}
BENCHMARK(BM_SearchByNumber)->Arg(30)->Arg(365)->Unit(benchmark::kMillisecond);

// The measuring is all in runBareCommits; it is registered here so that its figure is printed
// beside those of the reads.
void BM_BareCommit(benchmark::State& state) {
    norvan::bench::runBareCommits(state);
}
BENCHMARK(BM_BareCommit)->Unit(benchmark::kMicrosecond);

} // namespace
