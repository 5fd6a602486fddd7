// Does the compiler keep the temporaries of a coroutine statement alive exactly once?
//
// Each shape below is a statement the program writes inside its coroutines: a temporary (an
// argument, a conditional's result, a lambda's captures, an optional's value) built in the
// statement of a co_await or a co_return. A compiler that destroys such a temporary twice, or
// never, or hands the callee one already destroyed corrupts the heap far from the statement (GCC
// 12.2 got eight of these wrong and crashed the till twice). Every shape runs with the awaited
// task finishing at once and with it suspending until a later turn of the loop, and counts every
// construction, destruction and reference of its temporaries. Nothing is freed twice for real:
// objects keep a mark, references count in a fixed table, so a fault shows as a count.
//
// Built alone (no Qt, no library): CMake runs it at configure time and refuses a compiler it
// fails; ./test runs it again with the build's own flags, and under the sanitizers.
// Prints each failed shape and "N passed, M failed"; exits 1 on any failure.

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

// ---- a task as the program's: eager, resumed by the loop when it suspended -----------------

std::deque<std::coroutine_handle<>> g_loop;

struct Later {
    bool await_ready() const noexcept { return !g_suspend; }
    void await_suspend(std::coroutine_handle<> h) const { g_loop.push_back(h); }
    void await_resume() const noexcept {}
};

template <typename T> struct Task {
    struct promise_type {
        std::optional<T> value;
        std::exception_ptr error;
        std::coroutine_handle<> continuation;
        Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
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

    explicit Task(std::coroutine_handle<promise_type> h) : handle(h) {}
    Task(Task&& other) noexcept : handle(std::exchange(other.handle, {})) {}
    Task(const Task&) = delete;
    ~Task() {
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

// ---- the callees ------------------------------------------------------------------------------

Task<int> byValue(Counted c) {
    co_await Later{};
    co_return c.read();
}
Task<int> byReference(const Counted& c) {
    co_await Later{};
    co_return c.read();
}
Task<int> sharedByValue(Shared s) {
    co_await Later{};
    co_return s.read();
}
Task<int> sharedByReference(const Shared& s) {
    co_await Later{};
    co_return s.read();
}
Task<bool> truth(const Counted& c) {
    co_await Later{};
    co_return c.read() > 0;
}
Task<bool> truthByValue(Counted c) {
    co_await Later{};
    co_return c.read() > 0;
}
Task<Counted> picked() {
    const Counted kept = make();
    co_await Later{};
    co_return flag() ? make() : kept;
}
Task<Shared> pickedShared() {
    const Shared kept = makeShared();
    co_await Later{};
    co_return !flag() ? makeShared() : kept;
}
Task<int> plain() {
    co_await Later{};
    co_return 1;
}
Task<std::optional<Counted>> nothing() {
    co_await Later{};
    co_return std::nullopt;
}
Task<std::optional<Shared>> nothingShared() {
    co_await Later{};
    co_return std::nullopt;
}
Task<Counted> aCounted() {
    co_await Later{};
    co_return make();
}
Task<int> callFunction(std::function<int()> f, int extra = 0) {
    co_await Later{};
    co_return f() + extra;
}
template <typename F> Task<int> callTemplate(F f) {
    co_await Later{};
    co_return f();
}
Task<int> callReference(const std::function<int()>& f) {
    co_await Later{};
    co_return f();
}
struct Pair {
    Counted a;
    Shared b;
};
Task<int> aggregate(Pair p) {
    co_await Later{};
    co_return p.a.read() + p.b.read();
}
Task<int> string(std::string s) {
    co_await Later{};
    co_return static_cast<int>(s.size());
}

// ---- the shapes -------------------------------------------------------------------------------

struct Shape {
    const char* name;
    std::function<Task<int>()> run;
};

std::vector<Shape> shapes() {
    return {
        {"co_await f(make())", []() -> Task<int> { co_return co_await byValue(make()); }},
        {"co_await f(const& make())",
         []() -> Task<int> {
             const int r = co_await byReference(make());
             co_return r;
         }},
        {"co_await f(c ? make() : lvalue)",
         []() -> Task<int> {
             const Counted kept = make();
             const int r = co_await byValue(flag() ? make() : kept);
             co_return r;
         }},
        {"co_await f(!c ? make() : lvalue)",
         []() -> Task<int> {
             const Counted kept = make();
             const int r = co_await byReference(!flag() ? make() : kept);
             co_return r;
         }},
        {"co_await f(c ? make() : make())",
         []() -> Task<int> {
             const int r = co_await byValue(flag() ? make() : make());
             co_return r;
         }},
        {"co_await f(c ? shared() : lvalue)",
         []() -> Task<int> {
             const Shared kept = makeShared();
             const int r = co_await sharedByReference(flag() ? makeShared() : kept);
             co_return r;
         }},
        {"co_await f(c ? shared() : shared()) by value",
         []() -> Task<int> {
             const int r = co_await sharedByValue(!flag() ? makeShared() : makeShared());
             co_return r;
         }},
        {"co_return c ? make() : lvalue",
         []() -> Task<int> {
             co_await Later{};
             const Counted kept = make();
             co_return (flag() ? make() : kept).read();
         }},
        {"co_return c ? make() : lvalue of a Task<Counted>",
         []() -> Task<int> {
             const Counted c = co_await picked();
             co_return c.read();
         }},
        {"co_return c ? shared() : lvalue of a Task<Shared>",
         []() -> Task<int> {
             const Shared s = co_await pickedShared();
             co_return s.read();
         }},
        {"co_return c ? co_await f() : co_await g()",
         []() -> Task<int> { co_return flag() ? co_await byValue(make()) : co_await plain(); }},
        {"x = (c ? a : b) + co_await f()",
         []() -> Task<int> {
             const Shared a = makeShared();
             const Shared b = makeShared();
             const int r = (flag() ? a : b).read() + co_await sharedByValue(makeShared());
             co_return r;
         }},
        {"x = c ? shared() : shared(), then co_await in the statement",
         []() -> Task<int> {
             const int r = (flag() ? makeShared() : makeShared()).read() + co_await plain();
             co_return r;
         }},
        {"if (c && co_await f(make()))",
         []() -> Task<int> {
             if (flag() && co_await truth(make()))
                 co_return 1;
             co_return 0;
         }},
        {"if (c && co_await f(make())) by value",
         []() -> Task<int> {
             if (flag() && co_await truthByValue(make()))
                 co_return 1;
             co_return 0;
         }},
        {"if (!c || co_await f(make()))",
         []() -> Task<int> {
             if (!flag() || co_await truth(make()))
                 co_return 1;
             co_return 0;
         }},
        {"co_await f(o ? *o : make()) after an awaited nullopt",
         []() -> Task<int> {
             const std::optional<Counted> o = co_await nothing();
             const int r = co_await byValue(o ? *o : make());
             co_return r;
         }},
        {"co_await f(o ? *o : shared()) after an awaited nullopt",
         []() -> Task<int> {
             const std::optional<Shared> o = co_await nothingShared();
             const int r = co_await sharedByReference(o ? *o : makeShared());
             co_return r;
         }},
        {"co_await f(o.value_or(make()))",
         []() -> Task<int> {
             const std::optional<Counted> o = co_await nothing();
             const int r = co_await byValue(o.value_or(make()));
             co_return r;
         }},
        {"co_await f([copy] {...}) as std::function",
         []() -> Task<int> {
             const Shared s = makeShared();
             const int r = co_await callFunction([s] { return s.read(); });
             co_return r;
         }},
        {"co_await f([copy] {...}) with a defaulted argument",
         []() -> Task<int> {
             auto touched = std::make_shared<bool>(false);
             const int r = co_await callFunction([touched] {
                 *touched = true;
                 return 1;
             });
             co_return r + (*touched ? 0 : 100) + static_cast<int>(touched.use_count() != 1) * 1000;
         }},
        {"co_await f([copy] {...}) as a template",
         []() -> Task<int> {
             const Counted c = make();
             const int r = co_await callTemplate([c] { return c.read(); });
             co_return r;
         }},
        {"co_await f(const std::function& = [copy] {...})",
         []() -> Task<int> {
             const Shared s = makeShared();
             const int r = co_await callReference([s] { return s.read(); });
             co_return r;
         }},
        {"co_await [copy]() -> Task {...}()",
         []() -> Task<int> {
             const Shared s = makeShared();
             const int r = co_await [s]() -> Task<int> {
                 co_await Later{};
                 co_return s.read();
             }();
             co_return r;
         }},
        {"co_await [init = make()]() -> Task {...}()",
         []() -> Task<int> {
             const int r = co_await [c = make()]() -> Task<int> {
                 co_await Later{};
                 co_return c.read();
             }();
             co_return r;
         }},
        {"co_await f(Pair{make(), shared()})",
         []() -> Task<int> {
             const int r = co_await aggregate(Pair{make(), makeShared()});
             co_return r;
         }},
        {"co_await f(std::string(a) + b)",
         []() -> Task<int> {
             const std::string a = "una cadena larga que no cabe en el búfer corto";
             const int r = co_await string(a + " y algo más");
             co_return r;
         }},
        {"co_return co_await f(make())", []() -> Task<int> { co_return co_await byReference(make()); }},
        {"co_await f(co_await g())",
         []() -> Task<int> {
             const int r = co_await byValue(co_await aCounted());
             co_return r;
         }},
        {"co_await f(make()) + co_await g(make())",
         []() -> Task<int> {
             const int r = co_await byValue(make()) + co_await byReference(make());
             co_return r;
         }},
        {"h(make(), co_await f()) in one call",
         []() -> Task<int> {
             const auto add = [](const Counted& c, int n) { return c.read() + n; };
             const int r = add(make(), co_await plain());
             co_return r;
         }},
        {"for (auto& x : (co_await g()).member)",
         []() -> Task<int> {
             int r = 0;
             const auto list = []() -> Task<std::vector<Counted>> {
                 co_await Later{};
                 std::vector<Counted> v;
                 v.push_back(make());
                 v.push_back(make());
                 co_return v;
             };
             for (const Counted& c : co_await list())
                 r += c.read();
             co_return r;
         }},
        {"while (co_await f(make()) && n--)",
         []() -> Task<int> {
             int n = 2;
             int r = 0;
             while (co_await truth(make()) && n-- > 0)
                 ++r;
             co_return r;
         }},
        {"throw through co_await f(make())",
         []() -> Task<int> {
             const auto fails = [](Counted c) -> Task<int> {
                 co_await Later{};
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
         }},
    };
}

// Runs one shape to its end, the loop turned until nothing waits; true when every count holds.
bool runShape(const Shape& shape, bool suspend) {
    g_errors = 0;
    g_live = 0;
    g_suspend = suspend;
    for (Cell& cell : g_cells)
        cell = Cell{};
    g_cellsUsed = 0;
    {
        Task<int> task = shape.run();
        for (int turns = 0; !g_loop.empty() && turns < 1000; ++turns) {
            const auto next = g_loop.front();
            g_loop.pop_front();
            next.resume();
        }
        if (!task.handle.done()) {
            std::printf("  %s (%s): never finished\n", shape.name, suspend ? "suspending" : "at once");
            g_loop.clear();
            return false;
        }
        if (task.handle.promise().error) {
            std::printf("  %s (%s): threw\n", shape.name, suspend ? "suspending" : "at once");
            return false;
        }
        if (task.handle.promise().value.value_or(0) <= 0 || *task.handle.promise().value >= 1000)
            ++g_errors;
    }
    int references = 0;
    for (const Cell& cell : g_cells)
        references += cell.references;
    if (g_errors || g_live || references) {
        std::printf("  %s (%s): %d bad uses, %d values left alive, %d references left\n", shape.name,
                    suspend ? "suspending" : "at once", g_errors, g_live, references);
        return false;
    }
    return true;
}

} // namespace

int main() {
    int passed = 0;
    int failed = 0;
    for (const Shape& shape : shapes()) {
        for (const bool suspend : {false, true}) {
            if (runShape(shape, suspend))
                ++passed;
            else
                ++failed;
        }
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed ? 1 : 0;
}
