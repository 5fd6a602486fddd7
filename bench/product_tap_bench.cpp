// One product tap on the touch sale as the waiter sees it: from the tap to the ticket drawn again
// with the new unit, on a busy evening (60 open accounts of 20 lines, the current one with 50).
// Beside it the store's add alone and the floor of one bare commit.
#include "bare_commit.h"
#include "data/catalogue/catalogue_operations.h"
#include "data/sale/open_account.h"
#include "data/settings/tpv_operations.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "domain/ids.h"
#include "domain/instant.h"
#include "presentation/main/pos_app_state.h"
#include "presentation/prompts/scripted_prompts.h"
#include "presentation/sale/sale_model.h"
#include "presentation/sale/tactil_sale_screen.h"
#include "presentation/sale/ticket_panel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace norvan;

constexpr int kTaps = 200;
constexpr int kRepetitions = 5;
constexpr int kAccounts = 60;
constexpr int kLinesPerAccount = 20;
const QString kCurrent = QStringLiteral("current");

struct Evening {
    QTemporaryDir dir;
    std::unique_ptr<PosStore> store;

    Evening() {
        store = PosStore::open(dir.filePath(QStringLiteral("pos.sqlite")));
        auto& db = internal(*store).database();
        db.exec("BEGIN");
        db.exec(
            "INSERT INTO employees(id, name, role, salt, pinHash, active, failed, lockedUntil, permissions) "
            "VALUES ('o', 'Olga', 'owner', '', '', 1, 0, 0, '{}')");
        db.exec("INSERT INTO families(id, name, destination) VALUES ('f', 'Carta', 'barra')");
        for (int i = 0; i < 60; ++i)
            sql::exec(
                db,
                "INSERT INTO products(id, name, family, destination, vat, prices, active, details) "
                "VALUES (?, ?, 'f', 'barra', 10, '{\"barra\":250,\"salon\":270,\"terraza\":290}', 1, '{}')",
                QStringLiteral("p%1").arg(i), QStringLiteral("Producto %1").arg(i));
        const QString now = instantText(QDateTime::currentDateTimeUtc());
        sql::exec(db,
                  "INSERT INTO businessDays(id, dateKey, openedAt, closedAt) VALUES ('today', ?, ?, NULL)",
                  QDate::currentDate().toString(Qt::ISODate), now);
        sql::exec(db,
                  "INSERT INTO shifts(id, openedAt, opening, employeeId, closedAt, counted, expected, dayId) "
                  "VALUES ('open', ?, 10000, 'o', NULL, NULL, NULL, 'today')",
                  now);
        for (int account = 0; account <= kAccounts; ++account) {
            const QString id = account == kAccounts ? kCurrent : newId();
            sql::exec(db,
                      "INSERT INTO orders(id, label, tariff, employeeId, status, createdAt) "
                      "VALUES (?, 'Mesa', 'barra', 'o', 'open', ?)",
                      id, now);
            const int lines = account == kAccounts ? 50 : kLinesPerAccount;
            for (int line = 0; line < lines; ++line)
                sql::exec(db,
                          "INSERT INTO lines(id, orderId, productId, name, quantity, sent, unitCents, vat, "
                          "destination, note, voided, details) VALUES (?, ?, ?, 'Producto', 2, 0, 250, 10, "
                          "'barra', "
                          "'', 0, ?)",
                          newId(), id, QStringLiteral("p%1").arg(line % 60),
                          QStringLiteral("{\"productId\":\"p%1\"}").arg(line % 60));
        }
        db.exec("COMMIT");
        store->loadPermissionRules();
        store->setActor(Employee::fromRow(*sql::row(db, "SELECT * FROM employees WHERE id = 'o'")));
        TpvOperations(*store).loadTpvConfig();
    }
};

void BM_AddConfiguredProduct(benchmark::State& state) {
    Evening evening;
    CatalogueOperations catalogue(*evening.store);
    // Equal taps grow one line, so the account keeps its size from tap to tap.
    for (auto _ : state)
        catalogue.addConfiguredProduct(kCurrent, QStringLiteral("p7"));
}
BENCHMARK(BM_AddConfiguredProduct)
    ->Iterations(kTaps)
    ->Repetitions(kRepetitions)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// The one account read that follows each written tap.
void BM_ReadAccount(benchmark::State& state) {
    Evening evening;
    for (auto _ : state)
        benchmark::DoNotOptimize(openAccount(*evening.store, kCurrent));
}
BENCHMARK(BM_ReadAccount)
    ->Iterations(kTaps)
    ->Repetitions(kRepetitions)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// From the tap to the redraw of the ticket list that shows the new unit; the reload that follows
// once the queue is empty runs outside the measure.
void BM_TapToTicket(benchmark::State& state) {
    Evening evening;
    ScriptedPrompts prompts;
    PosAppState app(*evening.store, prompts);
    bool loaded = false;
    const auto load = [&loaded, &app]() -> QCoro::Task<void> {
        co_await app.reload();
        loaded = true;
    };
    auto loading = load();
    while (!loaded)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    app.openSale(kCurrent);
    TactilSaleScreen screen(app);
    screen.resize(1280, 800);
    screen.show();
    QCoreApplication::processEvents();

    Product product;
    for (const Product& candidate : app.data().products) {
        if (candidate.id == QStringLiteral("p7"))
            product = candidate;
    }
    const auto units = [&app] {
        qint64 units = 0;
        const std::optional<TabOrder> account = app.current();
        for (const OrderLine& line : account->lines) {
            if (line.productId() == QStringLiteral("p7"))
                units += line.quantity;
        }
        return units;
    };
    QElapsedTimer clock;
    qint64 drawnAt = -1;
    qint64 before = 0;
    TicketListModel& model = screen.ticket().model();
    // Read from the drawn rows, so that looking costs the measure little.
    const auto drawnUnits = [&model] {
        qint64 units = 0;
        for (int row = 0; row < model.rowCount(); ++row) {
            const OrderLine* line = model.at(row).row.line;
            if (line && line->productId() == QStringLiteral("p7"))
                units += line->quantity;
        }
        return units;
    };
    QObject::connect(&model, &QAbstractItemModel::modelReset, &model, [&] {
        if (drawnAt < 0 && drawnUnits() > before)
            drawnAt = clock.nsecsElapsed();
    });
    // The store's add alone, timed in the same evening between the taps (a reload after each, as
    // after a tap), so that the ratio compares like with like.
    CatalogueOperations catalogue(*evening.store);
    qint64 addNs = 0;
    qint64 tapNs = 0;
    for (auto _ : state) {
        before = units();
        drawnAt = -1;
        clock.start();
        auto tap = app.sale().addToCurrent(product);
        while (app.busy() || drawnAt < 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.SetIterationTime(double(drawnAt) / 1e9);
        tapNs += drawnAt;
        QElapsedTimer add;
        add.start();
        catalogue.addConfiguredProduct(kCurrent, QStringLiteral("p7"));
        addNs += add.nsecsElapsed();
        auto settle = app.reload(true);
        QCoreApplication::processEvents();
    }
    state.counters["storeAddUs"] = double(addNs) / double(state.iterations()) / 1000;
    state.counters["tapOverAdd"] = double(tapNs) / double(addNs);
    const std::optional<TabOrder> account = app.current();
    state.counters["lines"] = double(account->lines.size());
    // What the ticket's own redraw of that account costs, for reading the figure above.
    QElapsedTimer redraw;
    redraw.start();
    for (int i = 0; i < 100; ++i)
        screen.ticket().redraw();
    state.counters["ticketRedrawUs"] = double(redraw.nsecsElapsed()) / 100 / 1000;
}
BENCHMARK(BM_TapToTicket)
    ->Iterations(kTaps)
    ->Repetitions(kRepetitions)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

[[maybe_unused]] const bool bareCommits = norvan::bench::registerBareCommits(kTaps, kRepetitions);

} // namespace
