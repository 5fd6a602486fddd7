// Does the compiler keep the temporaries of a coroutine statement alive exactly once?
//
// Each shape below is a statement the program writes inside its coroutines: a temporary (an
// argument, a conditional's result, a lambda's captures, an optional's value) built in the
// statement of a co_await or a co_return. A compiler that destroys such a temporary twice, or
// never, or hands the callee one already destroyed corrupts the heap far from the statement (GCC
// 12.2 got eight of these wrong and crashed the till twice). Every shape runs with its condition
// true and false, so both sides of each `?:`, `&&` and `||` run; on a stand-in task, with the
// awaited task finishing at once and with it suspending until a later turn of a plain queue; and
// on QCoro's own task, suspended on a timer until a later turn of Qt's event loop, as the
// program's flows are (GCC 12 passes `if (c && co_await f(make()))` on the stand-in and crashes
// on it through QCoro). Every construction, destruction and reference of the temporaries is
// counted. Nothing is freed twice for real: objects keep a mark, references count in a fixed
// table, so a fault shows as a count; a crash names the shape it happened in.
//
// Built alone with QtCore and QCoro: CMake runs it at configure time and refuses a compiler it
// fails; ./test runs it again with the build's own flags, and under the sanitizers.
// Prints each failed shape and "N passed, M failed"; exits 1 on any failure.

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QElapsedTimer>

#include <chrono>
#include <csignal>
#include <cstring>
#include <unistd.h>

#include <coroutine>
#include <cstdio>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

// ---- what the shapes count ----------------------------------------------------------------

int g_errors = 0;
int g_live = 0;
int g_next = 1;
bool g_suspend = false;

constexpr int kAlive = 0x5a5a;
constexpr int kDead = 0x0d0d;

// A value with a mark: a copy of, a read of or a destruction of a dead one is counted.
struct Counted {
    int mark = kAlive;
    int value = 0;
    explicit Counted(int v) : value(v) { ++g_live; }
    Counted(const Counted& other) : value(other.read()) { ++g_live; }
    Counted(Counted&& other) noexcept : value(other.read()) { ++g_live; }
    Counted& operator=(const Counted& other) {
        value = other.read();
        return *this;
    }
    ~Counted() {
        if (mark != kAlive)
            ++g_errors;
        mark = kDead;
        --g_live;
    }
    int read() const {
        if (mark != kAlive)
            ++g_errors;
        return value;
    }
};

// An implicitly shared value, as a QString or a shared pointer: its references count in a table,
// so a lost or doubled one shows at the end instead of freeing anything.
struct Cell {
    int references = 0;
    int value = 0;
};
Cell g_cells[64];
int g_cellsUsed = 0;

struct Shared {
    Cell* cell = nullptr;
    explicit Shared(int v) : cell(&g_cells[g_cellsUsed++ % 64]) {
        cell->references = 1;
        cell->value = v;
    }
    Shared(const Shared& other) : cell(other.cell) { take(); }
    Shared(Shared&& other) noexcept : cell(std::exchange(other.cell, nullptr)) {}
    Shared& operator=(Shared other) {
        std::swap(cell, other.cell);
        return *this;
    }
    ~Shared() {
        if (cell && --cell->references < 0)
            ++g_errors;
    }
    void take() const {
        if (cell && cell->references++ <= 0)
            ++g_errors;
    }
    int read() const {
        if (!cell || cell->references <= 0) {
            ++g_errors;
            return 0;
        }
        return cell->value;
    }
};

bool g_flag = true;
bool flag() {
    return g_flag;
}

Counted make() {
    return Counted(g_next++);
}
Shared makeShared() {
    return Shared(g_next++);
}

// ---- a stand-in task as the program's: eager, resumed by the queue when it suspended ----------

std::deque<std::coroutine_handle<>> g_loop;

struct Later {
    bool await_ready() const noexcept { return !g_suspend; }
    void await_suspend(std::coroutine_handle<> h) const { g_loop.push_back(h); }
    void await_resume() const noexcept {}
};

template <typename T> struct OwnTask {
    struct promise_type {
        std::optional<T> value;
        std::exception_ptr error;
        std::coroutine_handle<> continuation;
        OwnTask get_return_object() {
            return OwnTask(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_never initial_suspend() noexcept { return {}; }
        auto final_suspend() noexcept {
            struct Final {
                bool await_ready() const noexcept { return false; }
                std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept {
                    if (auto next = h.promise().continuation)
                        return next;
                    return std::noop_coroutine();
                }
                void await_resume() const noexcept {}
            };
            return Final{};
        }
        template <typename U> void return_value(U&& v) { value.emplace(std::forward<U>(v)); }
        void unhandled_exception() { error = std::current_exception(); }
    };

    explicit OwnTask(std::coroutine_handle<promise_type> h) : handle(h) {}
    OwnTask(OwnTask&& other) noexcept : handle(std::exchange(other.handle, {})) {}
    OwnTask(const OwnTask&) = delete;
    ~OwnTask() {
        if (handle)
            handle.destroy();
    }

    bool await_ready() const noexcept { return handle.done(); }
    void await_suspend(std::coroutine_handle<> h) { handle.promise().continuation = h; }
    T await_resume() {
        if (handle.promise().error)
            std::rethrow_exception(handle.promise().error);
        return std::move(*handle.promise().value);
    }

    std::coroutine_handle<promise_type> handle;
};

// ---- the two tasks a shape runs on -------------------------------------------------------------

struct OwnKit {
    template <typename T> using Task = OwnTask<T>;
    static Later later() { return {}; }
};

// A timer of no length still waits for the next turn of the event loop.
struct QCoroKit {
    template <typename T> using Task = QCoro::Task<T>;
    static QCoro::Task<> later() { return QCoro::sleepFor(std::chrono::milliseconds(0)); }
};

template <typename Kit> struct Shape {
    const char* name;
    std::function<typename Kit::template Task<int>()> function;
    std::function<typename Kit::template Task<int>()> lambda;
};

template <typename Kit> struct Shapes {
    template <typename T> using Task = typename Kit::template Task<T>;

    // ---- the callees ------------------------------------------------------------------------------

    static Task<int> byValue(Counted c) {
        co_await Kit::later();
        co_return c.read();
    }
    static Task<int> byReference(const Counted& c) {
        co_await Kit::later();
        co_return c.read();
    }
    static Task<int> sharedByValue(Shared s) {
        co_await Kit::later();
        co_return s.read();
    }
    static Task<int> sharedByReference(const Shared& s) {
        co_await Kit::later();
        co_return s.read();
    }
    static Task<bool> truth(const Counted& c) {
        co_await Kit::later();
        co_return c.read() > 0;
    }
    static Task<bool> truthByValue(Counted c) {
        co_await Kit::later();
        co_return c.read() > 0;
    }
    static Task<Counted> picked() {
        const Counted kept = make();
        co_await Kit::later();
        co_return flag() ? make() : kept;
    }
    static Task<Shared> pickedShared() {
        const Shared kept = makeShared();
        co_await Kit::later();
        co_return !flag() ? makeShared() : kept;
    }
    static Task<int> plain() {
        co_await Kit::later();
        co_return 1;
    }
    static Task<std::optional<Counted>> nothing() {
        co_await Kit::later();
        co_return std::nullopt;
    }
    static Task<std::optional<Shared>> nothingShared() {
        co_await Kit::later();
        co_return std::nullopt;
    }
    static Task<Counted> aCounted() {
        co_await Kit::later();
        co_return make();
    }
    static Task<int> callFunction(std::function<int()> f, int extra = 0) {
        co_await Kit::later();
        co_return f() + extra;
    }
    template <typename F> static Task<int> callTemplate(F f) {
        co_await Kit::later();
        co_return f();
    }
    static Task<int> callReference(const std::function<int()>& f) {
        co_await Kit::later();
        co_return f();
    }
    struct Pair {
        Counted a;
        Shared b;
    };
    static Task<int> aggregate(Pair p) {
        co_await Kit::later();
        co_return p.a.read() + p.b.read();
    }
    static Task<int> string(std::string s) {
        co_await Kit::later();
        co_return static_cast<int>(s.size());
    }

// ---- the shapes -------------------------------------------------------------------------------

// Each shape is written once and compiled twice, as a function and as a lambda: GCC 12 crashed
// through QCoro on `if (c && co_await f(make()))` in a function and passed it in a lambda.
// clang-format off
#define SHAPE(id, name, ...)                                                                           \
    static Task<int> id() __VA_ARGS__                                                                  \
    static Shape<Kit> id##Entry() { return {name, id, []() -> Task<int> __VA_ARGS__}; }
    // clang-format on

    SHAPE(shape01, "co_await f(make())", { co_return co_await byValue(make()); })

    SHAPE(shape02, "co_await f(const& make())", {
        const int r = co_await byReference(make());
        co_return r;
    })

    SHAPE(shape03, "co_await f(c ? make() : lvalue)", {
        const Counted kept = make();
        const int r = co_await byValue(flag() ? make() : kept);
        co_return r;
    })

    SHAPE(shape04, "co_await f(!c ? make() : lvalue)", {
        const Counted kept = make();
        const int r = co_await byReference(!flag() ? make() : kept);
        co_return r;
    })

    SHAPE(shape05, "co_await f(c ? make() : make())", {
        const int r = co_await byValue(flag() ? make() : make());
        co_return r;
    })

    SHAPE(shape06, "co_await f(c ? shared() : lvalue)", {
        const Shared kept = makeShared();
        const int r = co_await sharedByReference(flag() ? makeShared() : kept);
        co_return r;
    })

    SHAPE(shape07, "co_await f(c ? shared() : shared()) by value", {
        const int r = co_await sharedByValue(!flag() ? makeShared() : makeShared());
        co_return r;
    })

    SHAPE(shape08, "co_return c ? make() : lvalue", {
        co_await Kit::later();
        const Counted kept = make();
        co_return (flag() ? make() : kept).read();
    })

    SHAPE(shape09, "co_return c ? make() : lvalue of a Task<Counted>", {
        const Counted c = co_await picked();
        co_return c.read();
    })

    SHAPE(shape10, "co_return c ? shared() : lvalue of a Task<Shared>", {
        const Shared s = co_await pickedShared();
        co_return s.read();
    })

    SHAPE(shape11, "co_return c ? co_await f() : co_await g()",
          { co_return flag() ? co_await byValue(make()) : co_await plain(); })

    SHAPE(shape12, "x = (c ? a : b) + co_await f()", {
        const Shared a = makeShared();
        const Shared b = makeShared();
        const int r = (flag() ? a : b).read() + co_await sharedByValue(makeShared());
        co_return r;
    })

    SHAPE(shape13, "x = c ? shared() : shared(), then co_await in the statement", {
        const int r = (flag() ? makeShared() : makeShared()).read() + co_await plain();
        co_return r;
    })

    SHAPE(shape14, "if (c && co_await f(make()))", {
        if (flag() && co_await truth(make()))
            co_return 1;
        if (!flag())
            co_return 2;
        co_return 0;
    })

    SHAPE(shape15, "if (c && co_await f(make())) by value", {
        if (flag() && co_await truthByValue(make()))
            co_return 1;
        if (!flag())
            co_return 2;
        co_return 0;
    })

    SHAPE(shape16, "if (!c || co_await f(make()))", {
        if (!flag() || co_await truth(make()))
            co_return 1;
        co_return 0;
    })

    SHAPE(shape17, "co_await f(o ? *o : make()) after an awaited nullopt", {
        const std::optional<Counted> o = co_await nothing();
        const int r = co_await byValue(o ? *o : make());
        co_return r;
    })

    SHAPE(shape18, "co_await f(o ? *o : shared()) after an awaited nullopt", {
        const std::optional<Shared> o = co_await nothingShared();
        const int r = co_await sharedByReference(o ? *o : makeShared());
        co_return r;
    })

    SHAPE(shape19, "co_await f(o.value_or(make()))", {
        const std::optional<Counted> o = co_await nothing();
        const int r = co_await byValue(o.value_or(make()));
        co_return r;
    })

    SHAPE(shape20, "co_await f([copy] {...}) as std::function", {
        const Shared s = makeShared();
        const int r = co_await callFunction([s] { return s.read(); });
        co_return r;
    })

    SHAPE(shape21, "co_await f([copy] {...}) with a defaulted argument", {
        // The closure's copies are counted as they die: QCoro frees the callee's copy only
        // after this coroutine went on.
        auto touched = std::make_shared<bool>(false);
        const Counted c = make();
        const int r = co_await callFunction([touched, c] {
            *touched = true;
            return c.read();
        });
        co_return r + (*touched ? 0 : 1000);
    })

    SHAPE(shape22, "co_await f([copy] {...}) as a template", {
        const Counted c = make();
        const int r = co_await callTemplate([c] { return c.read(); });
        co_return r;
    })

    SHAPE(shape23, "co_await f(const std::function& = [copy] {...})", {
        const Shared s = makeShared();
        const int r = co_await callReference([s] { return s.read(); });
        co_return r;
    })

    SHAPE(shape24, "co_await [copy]() -> Task {...}()", {
        const Shared s = makeShared();
        const int r = co_await [s]() -> Task<int> {
            co_await Kit::later();
            co_return s.read();
        }();
        co_return r;
    })

    SHAPE(shape25, "co_await [init = make()]() -> Task {...}()", {
        const int r = co_await [c = make()]() -> Task<int> {
            co_await Kit::later();
            co_return c.read();
        }();
        co_return r;
    })

    SHAPE(shape26, "co_await f(Pair{make(), shared()})", {
        const int r = co_await aggregate(Pair{make(), makeShared()});
        co_return r;
    })

    SHAPE(shape27, "co_await f(std::string(a) + b)", {
        const std::string a = "una cadena larga que no cabe en el búfer corto";
        const int r = co_await string(a + " y algo más");
        co_return r;
    })

    SHAPE(shape28, "co_return co_await f(make())", { co_return co_await byReference(make()); })

    SHAPE(shape29, "co_await f(co_await g())", {
        const int r = co_await byValue(co_await aCounted());
        co_return r;
    })

    SHAPE(shape30, "co_await f(make()) + co_await g(make())", {
        const int r = co_await byValue(make()) + co_await byReference(make());
        co_return r;
    })

    SHAPE(shape31, "h(make(), co_await f()) in one call", {
        const auto add = [](const Counted& c, int n) { return c.read() + n; };
        const int r = add(make(), co_await plain());
        co_return r;
    })

    SHAPE(shape32, "for (auto& x : (co_await g()).member)", {
        int r = 0;
        const auto list = []() -> Task<std::vector<Counted>> {
            co_await Kit::later();
            std::vector<Counted> v;
            v.push_back(make());
            v.push_back(make());
            co_return v;
        };
        for (const Counted& c : co_await list())
            r += c.read();
        co_return r;
    })

    SHAPE(shape33, "while (co_await f(make()) && n--)", {
        int n = 2;
        int r = 0;
        while (co_await truth(make()) && n-- > 0)
            ++r;
        co_return r;
    })

    SHAPE(shape34, "throw through co_await f(make())", {
        const auto fails = [](Counted c) -> Task<int> {
            co_await Kit::later();
            if (c.read() > 0)
                throw std::runtime_error("fallo");
            co_return 0;
        };
        try {
            co_await fails(make());
        } catch (const std::runtime_error&) {
            co_return 1;
        }
        co_return 0;
    })

#undef SHAPE

    static std::vector<Shape<Kit>> all() {
        return {shape01Entry(), shape02Entry(), shape03Entry(), shape04Entry(), shape05Entry(),
                shape06Entry(), shape07Entry(), shape08Entry(), shape09Entry(), shape10Entry(),
                shape11Entry(), shape12Entry(), shape13Entry(), shape14Entry(), shape15Entry(),
                shape16Entry(), shape17Entry(), shape18Entry(), shape19Entry(), shape20Entry(),
                shape21Entry(), shape22Entry(), shape23Entry(), shape24Entry(), shape25Entry(),
                shape26Entry(), shape27Entry(), shape28Entry(), shape29Entry(), shape30Entry(),
                shape31Entry(), shape32Entry(), shape33Entry(), shape34Entry()};
    }
};

// ---- running them ------------------------------------------------------------------------------

// The shape and the way it runs, for the report and for a crash.
char g_running[256] = "";

void crashed(int) {
    // Only what a signal handler may call.
    for (const char* part : {"  ", static_cast<const char*>(g_running), ": crashed\n"})
        (void)!write(STDOUT_FILENO, part, std::strlen(part));
    _exit(1);
}

void begin(const char* name, const char* way, bool condition, bool suspend) {
    std::snprintf(g_running, sizeof g_running, "%s (%s, c %s)", name, way, condition ? "true" : "false");
    std::fflush(stdout);
    g_errors = 0;
    g_live = 0;
    g_flag = condition;
    g_suspend = suspend;
    for (Cell& cell : g_cells)
        cell = Cell{};
    g_cellsUsed = 0;
}

// True when the shape finished with a plausible value and every count holds.
bool judged(const char* fault, std::optional<int> value) {
    if (fault) {
        std::printf("  %s: %s\n", g_running, fault);
        return false;
    }
    if (value.value_or(0) <= 0 || *value >= 1000)
        ++g_errors;
    int references = 0;
    for (const Cell& cell : g_cells)
        references += cell.references;
    if (g_errors || g_live || references) {
        std::printf("  %s: %d bad uses, %d values left alive, %d references left\n", g_running, g_errors,
                    g_live, references);
        return false;
    }
    return true;
}

template <typename Kit> using Run = std::function<typename Kit::template Task<int>()>;

// On the stand-in task, the queue turned until nothing waits.
bool runOwn(const char* name, const char* form, const Run<OwnKit>& run, bool condition, bool suspend) {
    char way[64];
    std::snprintf(way, sizeof way, "%s, %s", form, suspend ? "suspending" : "at once");
    begin(name, way, condition, suspend);
    const char* fault = nullptr;
    std::optional<int> value;
    {
        OwnTask<int> task = run();
        for (int turns = 0; !g_loop.empty() && turns < 1000; ++turns) {
            const auto next = g_loop.front();
            g_loop.pop_front();
            next.resume();
        }
        if (!task.handle.done()) {
            fault = "never finished";
            g_loop.clear();
        } else if (task.handle.promise().error) {
            fault = "threw";
        } else {
            value = task.handle.promise().value;
        }
    }
    return judged(fault, value);
}

QCoro::Task<void> drive(const Run<QCoroKit>& run, std::optional<int>& value, bool& threw) {
    try {
        const int result = co_await run();
        value = result;
    } catch (...) {
        threw = true;
    }
}

// On QCoro's task, Qt's event loop turned until the shape is done.
bool runQCoro(const char* name, const char* form, const Run<QCoroKit>& run, bool condition) {
    char way[64];
    std::snprintf(way, sizeof way, "%s, QCoro", form);
    begin(name, way, condition, true);
    std::optional<int> value;
    bool threw = false;
    bool finished = false;
    {
        const QCoro::Task<void> driven = drive(run, value, threw);
        QElapsedTimer waited;
        waited.start();
        while (!driven.isReady() && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        finished = driven.isReady();
    }
    return judged(!finished ? "never finished" : threw ? "threw" : nullptr, value);
}

} // namespace

int main(int argc, char** argv) {
    for (const int signal : {SIGSEGV, SIGBUS, SIGABRT, SIGILL, SIGFPE})
        std::signal(signal, crashed);
    QCoreApplication application(argc, argv);
    int passed = 0;
    int failed = 0;
    const auto count = [&](bool ok) { ++(ok ? passed : failed); };
    for (const bool condition : {true, false}) {
        for (const Shape<OwnKit>& shape : Shapes<OwnKit>::all()) {
            for (const bool suspend : {false, true}) {
                count(runOwn(shape.name, "function", shape.function, condition, suspend));
                count(runOwn(shape.name, "lambda", shape.lambda, condition, suspend));
            }
        }
        for (const Shape<QCoroKit>& shape : Shapes<QCoroKit>::all()) {
            count(runQCoro(shape.name, "function", shape.function, condition));
            count(runQCoro(shape.name, "lambda", shape.lambda, condition));
        }
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed ? 1 : 0;
}
