// A waiter's round from a handheld against the same round made at the terminal: one product added to
// a 20-line account, then that round sent. From the phone it goes end to end (sealing, admission,
// the session's refresh, the method, the account answered with its revision and personal lists, and
// the reply opened on the phone); the goal is at most twice the two store calls made directly on an
// account of the same size, in the same run. The phone is a blocking socket on a thread of its own;
// the server turns on this thread. Run it on two cores:
//   taskset -c 0,1 build/bench/pda_account_bench
#include "phone_link.h"

#include "data/catalogue/catalogue_operations.h"
#include "data/handheld/pda_operations.h"
#include "data/sale/send_operations.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "services/handheld/pda_server.h"
#include "support/await_task.h"
#include "support/seeds.h"
#include "support/store_fixture.h"

#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <ctime>
#include <thread>

namespace {

using namespace norvan;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 60;

double threadCpuMs() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// A terminal with a paired phone for the waiter "w1" (no PIN on handhelds), the product "p", an
// open shift and `kRounds` open accounts of 20 sent lines each, one for every round.
struct Bar {
    QTemporaryDir dir;
    std::unique_ptr<PosStore> terminal = PosStore::open(dir.filePath(QStringLiteral("pos.sqlite")));
    bench::Phone phone{QStringLiteral("phone-0001"), QStringLiteral("w1"), QString()};

    Bar() {
        auto& db = internal(*terminal).database();
        test::addEmployee(db, QStringLiteral("o1"), StaffRole::owner);
        test::addEmployee(db, QStringLiteral("w1"), StaffRole::waiter);
        sql::exec(db, "INSERT INTO settings(key, value) VALUES ('pda.pinless.w1', 'true')");
        test::seed(db, test::ProductSeed{.id = QStringLiteral("p")});
        test::seed(db, test::ShiftSeed{.employeeId = QStringLiteral("o1")});
        for (int account = 0; account < kRounds; ++account) {
            const QString id = QStringLiteral("A%1").arg(account);
            test::seed(db, test::OrderSeed{.id = id, .employeeId = QStringLiteral("w1")});
            for (int line = 0; line < 20; ++line)
                test::seed(db, test::LineSeed{.id = QStringLiteral("%1-%2").arg(id).arg(line),
                                              .orderId = id,
                                              .quantity = 1,
                                              .sent = 1,
                                              .note = QStringLiteral("nota %1").arg(line)});
        }
        test::signIn(*terminal, QStringLiteral("o1"));
        phone.key = PdaOperations(*terminal).pairPda(phone.device, QStringLiteral("Sala"));
    }
};

// Per round: the phone's real time, and the CPU of the server's thread and the phone's together.
// With `frame_only` the two requests go to a method that does nothing: what the frame costs.
void BM_RoundFromAPhone(benchmark::State& state) {
    const bool frameOnly = state.range(0) != 0;
    Bar bar;
    PdaServerOptions options;
    options.limits.requestsPerWindow = 1'000'000;
    PdaServer server(*bar.terminal, options);
    server.methods().waiter.insert(QStringLiteral("ping"), [](PdaCall) -> QCoro::Task<Json> {
        Json data = Json::object();
        data["queuedUnits"] = 1;
        co_return data;
    });
    test::awaitTask(server.start(QStringLiteral("127.0.0.1"), 0, true));
    const int port = server.port();
    for (auto _ : state) {
        std::atomic<bool> finished = false;
        std::atomic<int> refused = 0;
        std::string lastRefusal;
        double phoneCpu = 0;
        double realMs = 0;
        std::thread phone([&] {
            bench::PhoneLink link(bar.phone, 0, port);
            PdaJson reply;
            link.exchange(link.request("login", {{"employee", "w1"}}), reply);
            const std::string token =
                reply.value("ok", false) ? reply["data"]["token"].get<std::string>() : "";
            const double cpuStart = threadCpuMs();
            const auto start = Clock::now();
            for (int round = 0; round < kRounds; ++round) {
                const std::string order = QStringLiteral("A%1").arg(round).toStdString();
                const std::string suffix =
                    QStringLiteral("%1").arg(round, 6, 10, QLatin1Char('0')).toStdString();
                if (link.exchange(
                        link.request(frameOnly ? "ping" : "add", {{"token", token},
                                                                  {"order", order},
                                                                  {"product", "p"},
                                                                  {"operationId", "add-" + suffix}}),
                        reply) != 200 ||
                    !reply.value("ok", false)) {
                    ++refused;
                    lastRefusal = reply.dump();
                }
                if (link.exchange(
                        link.request(frameOnly ? "ping" : "send",
                                     {{"token", token}, {"order", order}, {"operationId", "send-" + suffix}}),
                        reply) != 200 ||
                    reply["data"].value("queuedUnits", 0) != 1) {
                    ++refused;
                    lastRefusal = reply.dump();
                }
            }
            realMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            phoneCpu = threadCpuMs() - cpuStart;
            finished = true;
        });
        const double serverStart = threadCpuMs();
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (finished)
                loop.quit();
        });
        poll.start(1);
        loop.exec();
        const double serverCpu = threadCpuMs() - serverStart;
        phone.join();
        if (refused > 0)
            state.SkipWithError(("a round was refused: " + lastRefusal).c_str());
        state.counters["real_ms_per_round"] = realMs / kRounds;
        state.counters["cpu_ms_per_round"] = (serverCpu + phoneCpu) / kRounds;
        state.counters["phone_cpu_ms_per_round"] = phoneCpu / kRounds;
    }
    test::awaitTask(server.stopAndDrain());
}
BENCHMARK(BM_RoundFromAPhone)
    ->ArgName("frame_only")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The same rounds made directly on the terminal's store, or (`handheld_store`) on a handheld's
// store signed in as the server keeps one, under its operation ids: the part of the phone's round
// that is the store's own handheld checks.
void BM_RoundAtTheTerminal(benchmark::State& state) {
    const bool handheldStore = state.range(0) != 0;
    Bar bar;
    std::unique_ptr<PosStore> session;
    if (handheldStore) {
        session = PdaOperations::pdaSession(*bar.terminal);
        test::awaitTask(PdaOperations(*session).loginPda(QStringLiteral("w1"), QString()));
    } else {
        test::signIn(*bar.terminal, QStringLiteral("w1"));
    }
    PosStore& store = handheldStore ? *session : *bar.terminal;
    const QString prefix = handheldStore ? QStringLiteral("pda:phone-0001:w1:") : QString();
    for (auto _ : state) {
        const double cpuStart = threadCpuMs();
        const auto start = Clock::now();
        for (int round = 0; round < kRounds; ++round) {
            const QString order = QStringLiteral("A%1").arg(round);
            const QString suffix = QStringLiteral("%1").arg(round, 6, 10, QLatin1Char('0'));
            CatalogueOperations(store).addConfiguredProduct(order, QStringLiteral("p"), {},
                                                            prefix + QStringLiteral("add-") + suffix);
            if (SendOperations(store).sendOrder(order, prefix + QStringLiteral("send-") + suffix) != 1)
                state.SkipWithError("a round sent no unit");
        }
        state.counters["real_ms_per_round"] =
            std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kRounds;
        state.counters["cpu_ms_per_round"] = (threadCpuMs() - cpuStart) / kRounds;
    }
}
BENCHMARK(BM_RoundAtTheTerminal)
    ->ArgName("handheld_store")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
