// One tap on a product button, as the waiter feels it: the add through the whole write path,
// committed, on an account that already has 50 lines; beside it the same tap's statements alone
// and the floor of one bare commit.
#include "bare_commit.h"
#include "captured_statements.h"
#include "data/catalogue/catalogue_operations.h"
#include "data/settings/tpv_operations.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int kTaps = 500;
constexpr int kRepetitions = 5;

// A terminal with an owner signed in, 50 products with a modifier group, and the account
// of 50 lines.
struct TapFile {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("pos.sqlite"));
    std::unique_ptr<norvan::PosStore> store = norvan::PosStore::open(path);
    SQLite::Database& db = internal(*store).database();

    TapFile() {
        db.exec("INSERT INTO employees(id, name, role, salt, pinHash, active, failed, lockedUntil) "
                "VALUES ('o1', 'Ana', 'owner', '', '', 1, 0, 0)");
        db.exec("INSERT INTO families(id, name, destination) VALUES ('f', 'Bebidas', 'barra')");
        db.exec(
            "INSERT INTO catalogueConfigs(id, kind, name, data, active) VALUES ('g1', 'modifier', 'Hielo', "
            "'{\"min\": 0, \"max\": 1, \"options\": [{\"id\": \"con\", \"name\": \"Con hielo\"}]}', 1)");
        for (int i = 0; i < 50; ++i)
            norvan::sql::exec(
                db,
                "INSERT INTO products(id, name, family, destination, vat, prices, active, details) "
                "VALUES (?, ?, 'f', 'barra', 10, '{\"barra\": 250, \"salon\": 280}', 1, "
                "'{\"groups\": [\"g1\"], \"allergens\": [\"Sulfitos\"]}')",
                QStringLiteral("p%1").arg(i), QStringLiteral("Producto %1").arg(i));
        db.exec("INSERT INTO orders(id, label, tariff, employeeId, status, createdAt) "
                "VALUES ('A', 'Barra', 'barra', 'o1', 'open', '2026-01-01T10:00:00.000Z')");
        signIn(*store);
        norvan::CatalogueOperations catalogue(*store);
        for (int i = 0; i < 50; ++i)
            catalogue.addConfiguredProduct(QStringLiteral("A"), QStringLiteral("p%1").arg(i));
        choices.selections = norvan::Json::parse(R"({"g1": ["con"]})");
    }

    void signIn(norvan::PosStore& terminal) {
        terminal.loadPermissionRules();
        terminal.setActor(
            norvan::Employee::fromRow(*norvan::sql::row(db, "SELECT * FROM employees WHERE id = 'o1'")));
        norvan::TpvOperations(terminal).loadTpvConfig();
    }

    // Equal taps grow one line, so the account keeps its size from tap to tap.
    void tap(norvan::CatalogueOperations& catalogue) {
        catalogue.addConfiguredProduct(QStringLiteral("A"), QStringLiteral("p7"), choices);
    }

    void countLines(benchmark::State& state) {
        state.counters["lines"] = static_cast<double>(
            norvan::sql::integer(db, "SELECT COUNT(*) FROM lines WHERE orderId = 'A'").value_or(0));
    }

    norvan::ProductChoices choices;
};

void BM_AddConfiguredProduct(benchmark::State& state) {
    TapFile file;
    norvan::CatalogueOperations catalogue(*file.store);
    for (auto _ : state)
        file.tap(catalogue);
    file.countLines(state);
}
BENCHMARK(BM_AddConfiguredProduct)
    ->Iterations(kTaps)
    ->Repetitions(kRepetitions)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// The same tap's statements with none of the program's code, captured from a second terminal
// whose commit is refused and run again as plain SQL: the floor under the tap that only writing
// less can lower.
void BM_AddConfiguredProductStatementsAlone(benchmark::State& state) {
    TapFile file;
    auto capturing = norvan::PosStore::open(file.path);
    file.signIn(*capturing);
    norvan::CatalogueOperations catalogue(*capturing);
    double statements = 0;
    for (auto _ : state) {
        state.PauseTiming();
        norvan::bench::CapturedStatements tap(internal(*capturing).database(), file.db,
                                              [&] { file.tap(catalogue); });
        statements += double(tap.size());
        state.ResumeTiming();
        if (!tap.run()) {
            state.SkipWithError(sqlite3_errmsg(file.db.getHandle()));
            break;
        }
    }
    state.counters["statements"] = statements / double(state.iterations());
    file.countLines(state);
}
BENCHMARK(BM_AddConfiguredProductStatementsAlone)
    ->Iterations(kTaps)
    ->Repetitions(kRepetitions)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

[[maybe_unused]] const bool bareCommits = norvan::bench::registerBareCommits(kTaps, kRepetitions);

} // namespace
