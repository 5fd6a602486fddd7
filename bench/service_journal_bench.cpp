/*
 * Times the kitchen, inbox and push reads against a service journal of one or three years. The
 * first benchmark to need a number of years has the file seeded, and later ones open the same file
 * with a store of their own. Most go through a helper that makes one untimed read before its loop,
 * while the first-read benchmark reopens the store at each iteration. The waiting work is the same
 * for both sizes, so a difference in time comes from the finished rows.
 */
#include "bare_commit.h"
#include "data/handheld/kitchen_operations.h"
#include "data/handheld/pda_operations.h"
#include "data/notes/service_messages.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "support/store_fixture.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>

namespace {

using norvan::Json;

const QString kBenchKitchen = QStringLiteral("kitchen-001");

// A year of service in the journal: 75,000 finished tickets with their preparing, dish, progress,
// ready and operation records (one in ten notified and acknowledged), 20,000 read notes, half to the
// terminal and half to a waiter with its answered push: about 510,000 rows. On top, what a service
// keeps waiting: 30 open tickets, 20 unread notes, 5 unanswered pushes.
void seedYears(norvan::PosStore& store, int years) {
    SQLite::Database& db = norvan::internal(store).database();
    // Every row gets the same time, so the time column cannot tell rows apart or order them. The
    // result column carries the link to what a row belongs to: an order, a ticket, a note, a
    // recipient or an employee.
    const auto journal = [&db](const QString& id, const Json& payload, const QString& result) {
        norvan::sql::exec(db, "INSERT INTO serviceOperations(id, payload, result, at) VALUES (?, ?, ?, ?)",
                          id, norvan::compactJson(payload), result,
                          QStringLiteral("2026-01-01T10:00:00.000Z"));
    };
    // One transaction around all the rows; without it each insert would be a commit of its own.
    db.exec("BEGIN");
    // Each ticket writes six rows and every tenth a seventh, so one year gives 75,000 x 6 + 7,500
    // = 457,500 rows here.
    for (int n = 0; n < 75000 * years; ++n) {
        const QString ticket = QStringLiteral("old-%1").arg(n);
        // Integer division puts three tickets in a row on one order: 0, 1 and 2 belong to
        // closed-0, and 3 begins closed-1.
        const QString order = QStringLiteral("closed-%1").arg(n / 3);
        const bool notify = n % 10 == 0;
        journal(QStringLiteral("kitchen-ticket:") + ticket,
                Json{{"kind", "kitchenTicket"},
                     {"id", ticket},
                     {"order", order},
                     {"destination", "cocina"},
                     {"text", "MESA 4\n2 Croquetas\n1 Ensalada"},
                     {"items", Json::array({{{"id", "l1"}, {"name", "Croquetas"}, {"quantity", 2}}})},
                     {"employee", "w1"},
                     {"employeeName", "Lola"},
                     {"createdAt", "2026-01-01T10:00:00.000Z"},
                     {"notice", false}},
                order);
        journal(QStringLiteral("kitchen-preparing:") + ticket, Json{{"device", kBenchKitchen}}, ticket);
        journal(QStringLiteral("kitchen-item:") + ticket + QStringLiteral(":l1:1"),
                Json{{"item", "l1"}, {"units", 1}}, ticket);
        journal(QStringLiteral("kitchen-progress:kitchen-001:p%1").arg(n), Json{{"ticket", ticket}}, ticket);
        journal(QStringLiteral("kitchen-ready:") + ticket,
                Json{{"ticket", ticket}, {"employee", "w1"}, {"order", order}, {"notify", notify}}, order);
        journal(QStringLiteral("kitchen-op:kitchen-001:r%1").arg(n), Json{{"ticket", ticket}}, ticket);
        if (notify)
            journal(QStringLiteral("kitchen-ack:w1:") + ticket, Json{{"kind", "kitchenAcknowledged"}},
                    ticket);
    }
    // Each note has three rows, itself, its operation and its reading, and those to the waiter two
    // more: 60,000 + 20,000 = 80,000 rows a year.
    for (int n = 0; n < 20000 * years; ++n) {
        const QString id = QStringLiteral("staff-message:old-%1").arg(n);
        const bool toTerminal = n % 2 == 0;
        const QString recipient = toTerminal ? QStringLiteral("windows") : QStringLiteral("employee:w1");
        journal(
            id,
            Json{
                {"id", id}, {"sender", "kitchen:kitchen-001"}, {"recipient", recipient}, {"text", "Sin pan"}},
            recipient);
        journal(QStringLiteral("message-op:") + id, Json{{"recipient", recipient}}, id);
        journal(QStringLiteral("message-read:") + id, Json{{"id", id}}, id);
        if (!toTerminal) {
            // The result's id is the whole outbox id behind a prefix, so the pair can be matched
            // by id as well as by the result column.
            const QString outbox = QStringLiteral("push-outbox:old-%1").arg(n);
            journal(outbox, Json{{"kind", "notify"}, {"employee", "w1"}}, QStringLiteral("w1"));
            journal(QStringLiteral("push-result:") + outbox, Json{{"state", "saved"}}, outbox);
        }
    }
    // These have no preparing, progress or ready rows, which is what keeps them open. They belong
    // to the open order that seededFile adds, unlike the closed-N ids above, which have no row in
    // the orders table.
    for (int n = 0; n < 30; ++n) {
        const QString ticket = QStringLiteral("open-%1").arg(n);
        journal(QStringLiteral("kitchen-ticket:") + ticket,
                Json{{"id", ticket},
                     {"order", norvan::test::kOrder},
                     {"text", "MESA 9\n1 Sopa"},
                     {"items", Json::array({{{"id", "l1"}, {"name", "Sopa"}, {"quantity", 1}}})},
                     {"employee", "w1"},
                     {"notice", false}},
                norvan::test::kOrder);
    }
    // No message-read row follows, so these stay unread: ten for the terminal and ten for the
    // waiter, whatever the number of years.
    for (int n = 0; n < 20; ++n) {
        const QString id = QStringLiteral("staff-message:new-%1").arg(n);
        const QString recipient = n % 2 == 0 ? QStringLiteral("windows") : QStringLiteral("employee:w1");
        journal(
            id,
            Json{{"id", id}, {"sender", "kitchen:kitchen-001"}, {"recipient", recipient}, {"text", "Ven"}},
            recipient);
    }
    // Without a push-result row these five stay unanswered.
    for (int n = 0; n < 5; ++n)
        journal(QStringLiteral("push-outbox:new-%1").arg(n), Json{{"kind", "notify"}, {"employee", "w1"}},
                QStringLiteral("w1"));
    db.exec("COMMIT");
}

// One seeded file per number of years, shared by every benchmark of the run.
QString seededFile(int years) {
    // The folders live until the program ends, because a QTemporaryDir deletes its files when
    // destroyed and later benchmarks still open them.
    static std::map<int, std::unique_ptr<QTemporaryDir>> files;
    // A reference into the map: on the first call for a number of years the entry is created null,
    // and filling `dir` below fills the entry itself.
    auto& dir = files[years];
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>();
        // Local to this block, so the seeding store is closed before the path is handed out.
        auto store = norvan::PosStore::open(dir->filePath(QStringLiteral("pos.sqlite")));
        SQLite::Database& db = norvan::internal(*store).database();
        norvan::test::addEmployee(db, QStringLiteral("o1"), norvan::StaffRole::owner);
        norvan::test::addEmployee(db, QStringLiteral("w1"), norvan::StaffRole::waiter);
        norvan::test::addOpenOrder(db, norvan::test::kOrder, QStringLiteral("w1"));
        norvan::test::signIn(*store, QStringLiteral("o1"));
        // Pairs the same id that the seeded records name and that snapshotRead asks for.
        norvan::PdaOperations(*store).pairPda(kBenchKitchen, QStringLiteral("Fogones"),
                                              QStringLiteral("kitchen"));
        seedYears(*store, years);
    }
    return dir->filePath(QStringLiteral("pos.sqlite"));
}

// Each call opens a separate store on the shared file. The employee must be one that seededFile
// added: "o1", the owner, or "w1", the waiter.
std::unique_ptr<norvan::PosStore> openAs(int years, const char* employee) {
    auto store = norvan::PosStore::open(seededFile(years));
    norvan::test::signIn(*store, QString::fromLatin1(employee));
    return store;
}

template <typename Read> void runRead(benchmark::State& state, const char* employee, Read read) {
    // range(0) is the number of years. Opening, and seeding if needed, happen ahead of the loop
    // and are not timed.
    const auto store = openAs(static_cast<int>(state.range(0)), employee);
    read(*store); // the first read after opening is measured on its own below
    for (auto _ : state) {
        auto result = read(*store);
        benchmark::DoNotOptimize(result);
    }
}

Json snapshotRead(norvan::PosStore& store) {
    return norvan::KitchenOperations(store).kitchenSnapshot(kBenchKitchen);
}

void BM_KitchenSnapshot(benchmark::State& state) {
    runRead(state, "o1", snapshotRead);
}
// Read as "w1" because the seeded ready and acknowledged records name that employee.
void BM_KitchenAlerts(benchmark::State& state) {
    runRead(state, "w1",
            [](norvan::PosStore& store) { return norvan::KitchenOperations(store).kitchenAlerts(); });
}
void BM_TerminalInbox(benchmark::State& state) {
    runRead(state, "o1",
            [](norvan::PosStore& store) { return norvan::ServiceMessages(store).serviceMessages(); });
}
void BM_WaiterInbox(benchmark::State& state) {
    runRead(state, "w1",
            [](norvan::PosStore& store) { return norvan::ServiceMessages(store).serviceMessages(); });
}
void BM_PendingPush(benchmark::State& state) {
    runRead(state, "o1",
            [](norvan::PosStore& store) { return norvan::ServiceMessages(store).pendingServicePush(); });
}

// What a kitchen screen waits for once after the terminal starts.
void BM_FirstSnapshotAfterOpening(benchmark::State& state) {
    const int years = static_cast<int>(state.range(0));
    // Seeds the file ahead of the loop, so that openAs finds it ready in the first iteration too.
    seededFile(years);
    for (auto _ : state) {
        state.PauseTiming();
        auto store = openAs(years, "o1");
        state.ResumeTiming();
        auto result = snapshotRead(*store);
        benchmark::DoNotOptimize(result);
        // Closing is left out of the time, and the next iteration starts from a new store object
        // that has kept nothing from this one.
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
}

// The argument is the years of history. Comparing 1 with 3 shows whether a read grows with
// finished work or stays with what is waiting.
BENCHMARK(BM_KitchenSnapshot)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KitchenAlerts)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TerminalInbox)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WaiterInbox)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PendingPush)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond);
// The count is fixed because each iteration also opens and closes a store with the timer paused,
// time that the measured figure does not show.
BENCHMARK(BM_FirstSnapshotAfterOpening)->Arg(1)->Arg(3)->Iterations(5)->Unit(benchmark::kMicrosecond);

// The variable exists for its initialiser, which makes the call while the program loads, before
// the benchmarks are run.
[[maybe_unused]] const bool bareCommits = norvan::bench::registerBareCommits(200, 1);

} // namespace
