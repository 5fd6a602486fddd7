// One "+1" on the touch keypad as the waiter sees it: from the key to the ticket drawn again with
// the new unit, on a busy floor (60 open accounts of 20 lines). Timed in the same run beside it:
// the store's quantity change alone and the service reload alone, which the key should cost
// hardly more than together.
#include "bare_commit.h"
#include "data/sale/quantity_operations.h"
#include "data/settings/tpv_operations.h"
#include "domain/instant.h"
#include "open_floor.h"
#include "presentation/main/pos_app_state.h"
#include "presentation/prompts/scripted_prompts.h"
#include "presentation/sale/sale_flows.h"
#include "presentation/sale/sale_model.h"
#include "presentation/sale/tactil_sale_screen.h"
#include "presentation/sale/ticket_panel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace norvan;

constexpr int kKeys = 40;
constexpr int kRepetitions = 5;

// The directory is declared before the store, so on destruction the store goes first and its file
// is removed only afterwards.
struct Floor {
    QTemporaryDir dir;
    std::unique_ptr<PosStore> store;
    QString orderId;
    QString lineId;

    Floor() {
        store = bench::openFloor(dir.filePath(QStringLiteral("pos.sqlite")));
        auto& db = internal(*store).database();
        const QString now = instantText(QDateTime::currentDateTimeUtc());
        sql::exec(db,
                  "INSERT INTO businessDays(id, dateKey, openedAt, closedAt) VALUES ('today', ?, ?, NULL)",
                  QDate::currentDate().toString(Qt::ISODate), now);
        sql::exec(db,
                  "INSERT INTO shifts(id, openedAt, opening, employeeId, closedAt, counted, expected, dayId) "
                  "VALUES ('open', ?, 10000, 'w', NULL, NULL, NULL, 'today')",
                  now);
        // openFloor leaves this column unset, and the actor below is built from the row as read,
        // so the update has to come before setActor.
        sql::exec(db, "UPDATE employees SET permissions = '{}' WHERE id = 'w'");
        store->loadPermissionRules();
        store->setActor(Employee::fromRow(*sql::row(db, "SELECT * FROM employees WHERE id = 'w'")));
        TpvOperations(*store).loadTpvConfig();
        // The ids come from newId, so they are looked up; rowid order picks the first account
        // inserted and, below, its first line.
        orderId = *sql::text(db, "SELECT id FROM orders ORDER BY rowid LIMIT 1");
        lineId = *sql::text(db, "SELECT id FROM lines WHERE orderId = ? ORDER BY rowid LIMIT 1", orderId);
    }

    // Units of the account: "+1" may write its unit as a line of its own.
    qint64 units() {
        // A sum catches both outcomes: 20 lines of 2 units give 40, and one key gives 41 whether a
        // line grew or a new one appeared.
        return *sql::integer(internal(*store).database(),
                             "SELECT SUM(quantity) FROM lines WHERE orderId = ? AND voided = 0", orderId);
    }
};

// Runs a task of the event loop to its end.
template <typename Start> void settle(Start start) {
    bool done = false;
    // The lambda needs a name of its own: the coroutine reaches its captures through this object,
    // which must outlive every suspension.
    const auto run = [&]() -> QCoro::Task<void> {
        co_await start();
        done = true;
    };
    auto task = run();
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void BM_PlusOneKey(benchmark::State& state) {
    Floor floor;
    ScriptedPrompts prompts;
    PosAppState app(*floor.store, prompts);
    settle([&app] { return app.reload(); });
    app.openSale(floor.orderId);
    app.sale().selectLine(floor.lineId);
    TactilSaleScreen screen(app);
    screen.resize(1280, 800);
    screen.show();
    // Handles the events pending after show, so that the first key is not charged for them.
    QCoreApplication::processEvents();

    TicketListModel& model = screen.ticket().model();
    // Counts from the rows the ticket's model holds, not from the database, with voided lines left
    // out as in units().
    const auto drawnUnits = [&model] {
        qint64 units = 0;
        for (int row = 0; row < model.rowCount(); ++row) {
            const OrderLine* line = model.at(row).row.line;
            if (line && !line->voided)
                units += line->quantity;
        }
        return units;
    };
    QElapsedTimer clock;
    qint64 drawnAt = -1;
    qint64 before = 0;
    // Keeps the time of the first reset that shows more units than before the key. With 40 before,
    // a reset still holding 40 is passed over and one holding 41 is timed; later resets cannot
    // overwrite it.
    QObject::connect(&model, &QAbstractItemModel::modelReset, &model, [&] {
        if (drawnAt < 0 && drawnUnits() > before)
            drawnAt = clock.nsecsElapsed();
    });
    qint64 keyNs = 0;
    qint64 changeNs = 0;
    qint64 reloadNs = 0;
    for (auto _ : state) {
        // Read again for each key, because the direct store change below also adds to the account,
        // and read before the clock starts so the query is not timed.
        before = floor.units();
        drawnAt = -1;
        clock.start();
        auto key = app.sale().flows().function(QStringLiteral("+1"));
        // The app may stay busy after the ticket is reset; waiting for both keeps leftover work
        // out of the parts timed next.
        while (app.busy() || drawnAt < 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Manual time is given in seconds: 2,500,000 ns becomes 0.0025. The two parts below stay
        // out of it.
        state.SetIterationTime(double(drawnAt) / 1e9);
        keyNs += drawnAt;

        QuantityChange change;
        change.orderId = floor.orderId;
        change.lineId = floor.lineId;
        change.delta = 1;
        change.servedLocally = true;
        QElapsedTimer part;
        part.start();
        QuantityOperations(*floor.store).changeLineQuantity(change);
        changeNs += part.nsecsElapsed();
        part.start();
        // Besides being timed, this brings the app the change just written straight to the store,
        // before the next key.
        settle([&app] { return app.reload(true); });
        reloadNs += part.nsecsElapsed();
    }
    state.counters["changeUs"] = double(changeNs) / double(state.iterations()) / 1000;
    state.counters["reloadUs"] = double(reloadNs) / double(state.iterations()) / 1000;
    // A ratio of totals: 60 ms of keys over 40 ms of changes and 10 ms of reloads gives 1.2.
    state.counters["keyOverParts"] = double(keyNs) / double(changeNs + reloadNs);
}
BENCHMARK(BM_PlusOneKey)
    ->Iterations(kKeys)
    ->Repetitions(kRepetitions)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// Initialising this constant is what makes the registration call run, with the same counts as the
// key's benchmark.
[[maybe_unused]] const bool bareCommits = norvan::bench::registerBareCommits(kKeys, kRepetitions);

} // namespace
