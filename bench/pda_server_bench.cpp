// The handheld server under a full bar: 20 paired phones signed in, each on its own 127.0.0.x with
// one kept-alive connection, sending sealed requests to a method that needs the token. A request
// pays for admission, the pairing reads, opening, the employee's refresh, dispatch, sealing and the
// answer. Twenty handhelds at the per-device limit send 60 requests a second; the server should
// carry ten times that with p99 under 50 ms. Run it on two cores as the bar's computer has them:
//   taskset -c 0,1 build/bench/pda_server_bench
// Latency is from the request leaving the phone to its reply opened there; the server runs on this
// thread's event loop, the phones on threads of their own. With `slow_addresses` set, that many
// other addresses each hold 8 connections whose head never ends (a byte every half second, a new
// connection as soon as one is dropped) while the phones send: their p99 should stay within twice
// the idle run's.
#include "phone_link.h"

#include "data/handheld/pda_operations.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "services/handheld/pda_server.h"
#include "shared/pda_protocol/pda_cipher.h"
#include "support/await_task.h"
#include "support/store_fixture.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace norvan;
using Clock = std::chrono::steady_clock;
using bench::inet;
using bench::Phone;
using bench::PhoneLink;

constexpr int kPhones = 20;
constexpr auto kRun = std::chrono::seconds(6);

// Connections from 127.0.1.x that send the start of a head and then a byte every half second,
// never finishing it; one dropped by the server is opened again 50 ms later.
class SlowHeads {
public:
    static constexpr int kPerAddress = 8;

    SlowHeads(int addresses, int port) {
        if (addresses > 0)
            m_thread = std::thread([this, addresses, port] { run(addresses, port); });
    }
    ~SlowHeads() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    int opened() const { return m_opened; }

private:
    struct Slot {
        int fd = -1;
        Clock::time_point next{};
    };

    void run(int addresses, int port) {
        leaveTheTerminalsCores();
        std::vector<Slot> slots(std::size_t(addresses * kPerAddress));
        while (!m_stop) {
            const auto now = Clock::now();
            for (std::size_t i = 0; i < slots.size(); ++i) {
                Slot& slot = slots[i];
                if (slot.fd < 0) {
                    if (now >= slot.next && open(slot, int(i) / kPerAddress, port))
                        ++m_opened;
                    continue;
                }
                char drain[256];
                const ssize_t got = ::recv(slot.fd, drain, sizeof drain, MSG_DONTWAIT);
                const bool gone = got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
                if (!gone && now >= slot.next) {
                    const bool sent = ::send(slot.fd, "x", 1, MSG_DONTWAIT | MSG_NOSIGNAL) == 1;
                    slot.next = now + std::chrono::milliseconds(500);
                    if (sent || errno == EAGAIN || errno == ENOTCONN)
                        continue;
                } else if (!gone) {
                    continue;
                }
                ::close(slot.fd);
                slot.fd = -1;
                slot.next = now + std::chrono::milliseconds(50);
            }
            std::vector<pollfd> waiting;
            for (const Slot& slot : slots)
                if (slot.fd >= 0)
                    waiting.push_back({slot.fd, POLLIN, 0});
            ::poll(waiting.data(), nfds_t(waiting.size()), 20);
        }
        for (const Slot& slot : slots)
            if (slot.fd >= 0)
                ::close(slot.fd);
    }

    // The attacker is another computer on the network: its work is not the terminal's, so this
    // thread moves to the cores the benchmark was not given (when there are any).
    static void leaveTheTerminalsCores() {
        cpu_set_t given;
        CPU_ZERO(&given);
        if (::sched_getaffinity(0, sizeof given, &given) != 0)
            return;
        cpu_set_t others;
        CPU_ZERO(&others);
        for (int cpu = 0; cpu < std::min<int>(int(::sysconf(_SC_NPROCESSORS_ONLN)), CPU_SETSIZE); ++cpu)
            if (!CPU_ISSET(cpu, &given))
                CPU_SET(cpu, &others);
        if (CPU_COUNT(&others) > 0)
            (void)::sched_setaffinity(0, sizeof others, &others);
    }

    static bool open(Slot& slot, int address, int port) {
        slot.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in local = inet(0x7F000100u | quint32(1 + address)); // 127.0.1.(1 + address)
        sockaddr_in server = inet(INADDR_LOOPBACK, port);
        if (::bind(slot.fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
            (::connect(slot.fd, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0 &&
             errno != EINPROGRESS)) {
            ::close(slot.fd);
            slot.fd = -1;
            slot.next = Clock::now() + std::chrono::milliseconds(50);
            return false;
        }
        static const char head[] = "POST /v1/phone-0000 HTTP/1.1\r\nHost: 127.0.0.1\r\nX-";
        (void)::send(slot.fd, head, sizeof head - 1, MSG_DONTWAIT | MSG_NOSIGNAL);
        slot.next = Clock::now() + std::chrono::milliseconds(500);
        return true;
    }

    std::thread m_thread;
    std::atomic<bool> m_stop = false;
    std::atomic<int> m_opened = 0;
};

struct Tally {
    std::vector<double> latenciesMs;
    int refused = 0; // any status but 200, a reply that is not ok, or a broken connection
};

// A terminal with 20 waiters who may use a handheld without PIN and a paired phone for each.
struct Bar {
    QTemporaryDir dir;
    std::unique_ptr<PosStore> terminal = PosStore::open(dir.filePath(QStringLiteral("pos.sqlite")));
    std::vector<Phone> phones;

    Bar() {
        auto& db = internal(*terminal).database();
        test::addEmployee(db, QStringLiteral("o1"), StaffRole::owner);
        test::signIn(*terminal, QStringLiteral("o1"));
        for (int i = 0; i < kPhones; ++i) {
            Phone phone;
            phone.device = QStringLiteral("phone-%1").arg(i, 4, 10, QLatin1Char('0'));
            phone.employee = QStringLiteral("w%1").arg(i, 2, 10, QLatin1Char('0'));
            test::addEmployee(db, phone.employee, StaffRole::waiter);
            sql::exec(db, "INSERT INTO settings(key, value) VALUES (?, 'true')",
                      QStringLiteral("pda.pinless.") + phone.employee);
            phone.key = PdaOperations(*terminal).pairPda(phone.device, QStringLiteral("Sala"));
            phones.push_back(phone);
        }
    }
};

// Every phone signs in, then sends at `perSecond` in all (0: each as fast as its replies come)
// for the run, while `slow_addresses` hold heads that never end; the server turns on this thread.
void BM_SealedRequests(benchmark::State& state) {
    const int perSecond = int(state.range(0));
    const int slowAddresses = int(state.range(1));
    Bar bar;
    PdaServerOptions options;
    options.limits.requestsPerWindow = 1'000'000; // the per-device minute limit is not what is measured
    PdaServer server(*bar.terminal, options);
    server.methods().waiter.insert(QStringLiteral("ping"),
                                   [](PdaCall) -> QCoro::Task<Json> { co_return Json::object(); });
    test::awaitTask(server.start(QStringLiteral("127.0.0.1"), 0, true));
    const int port = server.port();

    for (auto _ : state) {
        std::vector<Tally> tallies(kPhones);
        std::atomic<int> finished = 0;
        std::atomic<int> requests = 0;
        std::vector<std::thread> threads;
        const auto start = Clock::now() + std::chrono::milliseconds(500);
        for (int i = 0; i < kPhones; ++i) {
            threads.emplace_back([&, i] {
                const Phone& phone = bar.phones[std::size_t(i)];
                Tally& tally = tallies[std::size_t(i)];
                PhoneLink link(phone, i, port);
                PdaJson reply;
                if (link.exchange(link.request("login", {{"employee", phone.employee.toStdString()}}),
                                  reply) != 200 ||
                    !reply.value("ok", false)) {
                    ++tally.refused;
                    ++finished;
                    return;
                }
                const std::string token = reply["data"]["token"].get<std::string>();
                std::this_thread::sleep_until(start);
                const auto end = start + kRun;
                // Paced phones start spread over one interval, as real ones would.
                const auto interval = perSecond > 0
                                          ? std::chrono::nanoseconds(1'000'000'000LL * kPhones / perSecond)
                                          : Clock::duration{};
                auto next = start + interval * i / kPhones;
                while (Clock::now() < end && link.ok()) {
                    if (perSecond > 0) {
                        std::this_thread::sleep_until(next);
                        next += interval;
                    }
                    const QByteArray request = link.request("ping", {{"token", token}});
                    const auto sent = Clock::now();
                    const int status = link.exchange(request, reply);
                    const auto opened = Clock::now();
                    if (status != 200 || !reply.value("ok", false))
                        ++tally.refused;
                    else
                        tally.latenciesMs.push_back(
                            std::chrono::duration<double, std::milli>(opened - sent).count());
                    ++requests;
                }
                ++finished;
            });
        }
        const SlowHeads slow(slowAddresses, port);
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (finished == kPhones)
                loop.quit();
        });
        poll.start(20);
        loop.exec();
        const double seconds = std::chrono::duration<double>(kRun).count();
        for (std::thread& thread : threads)
            thread.join();

        std::vector<double> all;
        int refused = 0;
        for (const Tally& tally : tallies) {
            all.insert(all.end(), tally.latenciesMs.begin(), tally.latenciesMs.end());
            refused += tally.refused;
        }
        std::sort(all.begin(), all.end());
        const auto percentile = [&](double p) {
            return all.empty() ? 0.0 : all[std::min(all.size() - 1, std::size_t(p * double(all.size())))];
        };
        state.counters["requests_per_s"] = double(all.size()) / seconds;
        state.counters["p50_ms"] = percentile(0.50);
        state.counters["p95_ms"] = percentile(0.95);
        state.counters["p99_ms"] = percentile(0.99);
        state.counters["refused"] = refused;
        state.counters["sent"] = requests.load();
        state.counters["slow_heads"] = slow.opened();
    }
    test::awaitTask(server.stopAndDrain());
}
BENCHMARK(BM_SealedRequests)
    ->ArgNames({"per_second", "slow_addresses"})
    ->Args({60, 0})
    ->Args({600, 0})
    ->Args({600, 16})
    ->Args({0, 0})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

} // namespace
