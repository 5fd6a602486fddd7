// A catalogue import at 1,000 and 5,000 rows into a catalogue of 2,000 products: building the plan
// and matching it, then the apply transaction (on a database in memory, so without its copy), the
// verified copy by itself, and the floor: the same number of product rows inserted with one
// prepared statement in one transaction. The import page's rebuild adds the family choices and
// its table of the first 300 products to the build and match.
#include "data/catalogue/catalogue_import_operations.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/schema_sql.h"
#include "data/store/schema_upgrade.h"
#include "data/store/sql.h"
#include "presentation/catalogue/import_page_model.h"
#include "presentation/catalogue/import_preview_table.h"
#include "presentation/prompts/scripted_prompts.h"
#include "services/import/catalogue_importer.h"

#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Also the base of the count check in BM_ApplyTransaction: an import of 1,000 rows must leave
// 3,000 products.
constexpr int kExisting = 2000;
const QStringList kTariffs{QStringLiteral("barra"), QStringLiteral("salon"), QStringLiteral("terraza")};

// Runs a coroutine task to its end from plain code and returns its value. wait() runs at once up
// to its first suspension, and the event loop drives the rest until quit().
template <typename T> T finish(QCoro::Task<T> task) {
    QEventLoop loop;
    std::optional<T> result;
    // Kept as a named local because the coroutine reaches its captures through the lambda object,
    // which must still exist when it resumes.
    auto wait = [&]() -> QCoro::Task<void> {
        result.emplace(co_await std::move(task));
        loop.quit();
    };
    auto waiting = wait();
    // A task that never suspended has its result by now, and its quit() came before the loop ran
    // and had no effect; exec() would then wait forever.
    if (!result)
        loop.exec();
    return std::move(*result);
}

// The same for a task without a value: a flag takes the place of the optional.
void finishVoid(QCoro::Task<void> task) {
    QEventLoop loop;
    bool done = false;
    auto wait = [&]() -> QCoro::Task<void> {
        co_await std::move(task);
        done = true;
        loop.quit();
    };
    auto waiting = wait();
    if (!done)
        loop.exec();
}

// Each row is a new product for the store of catalogueStore: the codes N0, N1 and so on, and the
// names, match none of its V codes and Viejo names. The rows share 20 families, so row 23 falls
// into BEBIDAS 3.
norvan::ImportTable table(int rows) {
    QList<QStringList> cells;
    for (int i = 0; i < rows; ++i) {
        const QString n = QString::number(i);
        cells.append({QStringLiteral("N") + n, QStringLiteral("CAÑA DE CERVEZA ") + n,
                      QStringLiteral("BEBIDAS %1").arg(i % 20), QStringLiteral("1,80"),
                      QStringLiteral("2,00"), QStringLiteral("10"), QStringLiteral("0,65")});
    }
    return norvan::ImportTable(QStringLiteral("articulos.csv"),
                               {QStringLiteral("CODIGO"), QStringLiteral("DESCRIPCION"),
                                QStringLiteral("FAMILIA"), QStringLiteral("PVP"), QStringLiteral("TARIFA2"),
                                QStringLiteral("IVA"), QStringLiteral("COSTE")},
                               cells);
}

norvan::CatalogueImportPlan plan(int rows) {
    const norvan::CatalogueImporter importer({table(rows)});
    norvan::ImportOptions options = importer.defaultOptions(kTariffs);
    // Takes the second tariff from its own column, so the 2,00 prices enter the plan beside the
    // 1,80 of PVP. BM_BuildAndMatch keeps the default columns instead.
    options.tariffColumns[1].second = QStringLiteral("TARIFA2");
    return importer.build(options).plan;
}

// Builds version 1 and upgrades it to the current version. With :memory: the data exists only in
// this connection, so callers pass the connection on and never open the path again.
std::unique_ptr<SQLite::Database> schemaIn(const QString& path) {
    auto db =
        std::make_unique<SQLite::Database>(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db->exec("PRAGMA foreign_keys = ON");
    norvan::schema::createVersion1(*db);
    norvan::schema::upgrade(*db, 1, norvan::schema::currentVersion, norvan::systemClock());
    return db;
}

// A store of 2,000 products and a manager signed in.
std::unique_ptr<norvan::PosStore> catalogueStore(std::unique_ptr<SQLite::Database> db) {
    db->exec("INSERT INTO employees(id, name, role, salt, pinHash, active, failed, lockedUntil) "
             "VALUES ('m1', 'Ana', 'manager', '', '', 1, 0, 0)");
    db->exec("INSERT INTO families(id, name, destination) VALUES ('f', 'Viejos', 'barra')");
    // One transaction for all the products; otherwise each insert would commit by itself, which is
    // slow when the store is a file, as in BM_CopyBeforeImport.
    db->exec("BEGIN");
    for (int i = 0; i < kExisting; ++i)
        norvan::sql::exec(
            *db,
            "INSERT INTO products(id, name, family, destination, vat, prices, details, code, active) "
            "VALUES (?, ?, 'f', 'barra', 10, '{\"barra\":100,\"salon\":100,\"terraza\":100}', '{}', "
            "?, 1)",
            QStringLiteral("old%1").arg(i), QStringLiteral("Viejo %1").arg(i), QStringLiteral("V%1").arg(i));
    db->exec("COMMIT");
    // The store owns the connection from here and db is null, so the employee is read back through
    // the store.
    auto store = std::make_unique<norvan::PosStore>(std::make_unique<norvan::StoreConnection>(std::move(db)));
    store->loadPermissionRules();
    store->setActor(norvan::Employee::fromRow(
        *norvan::sql::row(internal(*store).database(), "SELECT * FROM employees WHERE id = 'm1'")));
    return store;
}

void BM_BuildAndMatch(benchmark::State& state) {
    const norvan::CatalogueImporter importer({table(static_cast<int>(state.range(0)))});
    norvan::ImportOptions options = importer.defaultOptions(kTariffs);
    auto store = catalogueStore(schemaIn(QStringLiteral(":memory:")));
    for (auto _ : state) {
        // A new plan for each pass, so matching never starts from a plan that is already matched.
        norvan::CatalogueImportPlan built = importer.build(options).plan;
        norvan::CatalogueImportOperations(*store).matchImportPlan(built);
        benchmark::DoNotOptimize(built);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BuildAndMatch)->Arg(1000)->Arg(5000)->UseRealTime()->Unit(benchmark::kMillisecond);

// The page's rebuild of the 5,000-row file, read once through the page as the user would.
void BM_ImportPageRebuild(benchmark::State& state) {
    const norvan::ImportTable rows = table(5000);
    // Semicolons separate the cells because the prices hold decimal commas: "1,80" would split in
    // two. No cell contains a semicolon, a quote or a line break, so none needs quoting.
    QByteArray csv = rows.headers().join(QLatin1Char(';')).toUtf8() + '\n';
    for (const QStringList& row : rows.rows())
        csv += row.join(QLatin1Char(';')).toUtf8() + '\n';
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("articulos.csv")));
    if (!file.open(QIODevice::WriteOnly) || file.write(csv) != csv.size()) {
        state.SkipWithError("the file could not be written");
        return;
    }
    // Closing flushes the buffered bytes, so the page reads the whole file.
    file.close();
    auto store = catalogueStore(schemaIn(QStringLiteral(":memory:")));
    norvan::ScriptedPrompts prompts;
    norvan::ImportPageModel page(*store, prompts);
    finishVoid(page.loadConfig());
    // The answer to the file prompt has to be in place before pickFiles() asks for it.
    prompts.script(QStringList{file.fileName()});
    finishVoid(page.pickFiles());
    // A page that planned fewer products would still rebuild, and give a time that looks better
    // than it is.
    if (!page.preview() || page.preview()->plan.products.size() != 5000) {
        state.SkipWithError("the page did not plan every product");
        return;
    }
    for (auto _ : state) {
        finishVoid(page.rebuild());
        benchmark::DoNotOptimize(page.previewTable().rowCount());
    }
    state.SetItemsProcessed(state.iterations() * 5000);
}
BENCHMARK(BM_ImportPageRebuild)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ApplyTransaction(benchmark::State& state) {
    const norvan::CatalogueImportPlan planned = plan(static_cast<int>(state.range(0)));
    int operation = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new store for each pass: after one import the products exist, and the next pass would
        // no longer create them.
        auto store = catalogueStore(schemaIn(QStringLiteral(":memory:")));
        state.ResumeTiming();
        const norvan::CatalogueImportResult result =
            finish(norvan::CatalogueImportOperations(*store).applyCatalogueImport(
                planned, QStringLiteral("op%1").arg(++operation)));
        state.PauseTiming();
        // The result and the table must agree: for 1,000 rows, 1,000 created and 3,000 stored. A
        // count without a value also differs, and so fails.
        if (result.created != state.range(0) ||
            norvan::sql::integer(internal(*store).database(), "SELECT count(*) FROM products") !=
                kExisting + state.range(0)) {
            state.SkipWithError("the import did not create every product");
            break;
        }
        // Destroyed while the clock is paused; left to the end of the loop body, the teardown
        // would fall into the measured time.
        store.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ApplyTransaction)->Arg(1000)->Arg(5000)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_BareProductInsert(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto db = schemaIn(QStringLiteral(":memory:"));
        // Foreign keys are on, so the family the rows name has to exist first.
        db->exec("INSERT INTO families(id, name, destination) VALUES ('f', 'Bebidas', 'barra')");
        state.ResumeTiming();
        db->exec("BEGIN");
        {
            // The inner scope finalizes the statement before the commit, and so before db.reset()
            // closes the connection it belongs to.
            SQLite::Statement insert(
                *db, "INSERT INTO products(id, name, family, destination, vat, prices, details, "
                     "code, position, active) VALUES (?, ?, 'f', 'barra', 10, ?, '{}', ?, ?, 1)");
            for (int i = 0; i < state.range(0); ++i) {
                insert.bind(1, QStringLiteral("p%1").arg(i).toStdString());
                insert.bind(2, QStringLiteral("Caña %1").arg(i).toStdString());
                insert.bind(3, "{\"barra\":180,\"salon\":200,\"terraza\":180}");
                insert.bind(4, QStringLiteral("N%1").arg(i).toStdString());
                insert.bind(5, i);
                insert.exec();
                // SQLite refuses new bindings on a statement that has run and not been reset. The
                // old values survive the reset, but the next turn overwrites all five.
                insert.reset();
            }
        }
        db->exec("COMMIT");
        state.PauseTiming();
        // The table started empty, so the count must equal the rows inserted, with no kExisting to
        // add.
        if (db->execAndGet("SELECT count(*) FROM products").getInt64() != state.range(0)) {
            state.SkipWithError("the insert did not keep every row");
            break;
        }
        db.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BareProductInsert)->Arg(1000)->Arg(5000)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_CopyBeforeImport(benchmark::State& state) {
    QTemporaryDir dir;
    // A file this time, not memory, since the copy is what is measured. It holds only the 2,000
    // existing products, and no import runs between passes.
    auto store = catalogueStore(schemaIn(dir.filePath(QStringLiteral("pos.sqlite"))));
    for (auto _ : state)
        benchmark::DoNotOptimize(finish(norvan::CatalogueImportOperations(*store).backupBeforeImport()));
}
BENCHMARK(BM_CopyBeforeImport)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
