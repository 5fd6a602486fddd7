#include "data/cash/cash_operations.h"
#include "data/catalogue/catalogue_arrangement.h"
#include "data/catalogue/catalogue_operations.h"
#include "data/catalogue/personal_service.h"
#include "data/catalogue/stock_recipes.h"
#include "data/handheld/pda_operations.h"
#include "data/printing/print_job_operations.h"
#include "data/sale/payment_operations.h"
#include "data/sale/send_operations.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/schema_sql.h"
#include "data/store/sql.h"
#include "data/store/transaction.h"
#include "domain/employee.h"
#include "domain/ids.h"
#include "domain/instant.h"
#include "presentation/main/handheld_service.h"
#include "presentation/main/pos_app_state.h"
#include "presentation/main/terminal_services.h"
#include "presentation/prompts/scripted_prompts.h"
#include "service_year.h"
#include "services/handheld/pda_server.h"
#include "support/await_task.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace norvan;

constexpr int kProducts = 2000;
constexpr int kAccounts = 60;
constexpr int kLinesPerAccount = 20;
constexpr int kSentLinesPerAccount = 12;
constexpr int kMonth = 30;
constexpr int kYear = 365;

// A busy evening: 2,000 products, 60 open accounts of 20 lines (12 sent and printed, one account's
// ticket failed), an open shift; behind it `days` closed days of service (service_year.h).
struct Terminal {
    QTemporaryDir dir;
    std::unique_ptr<PosStore> store;
    ScriptedPrompts prompts;
    std::unique_ptr<PosAppState> state;

    QStringList accounts;

    // Lines [from, to) of every open account, unsent.
    void addLines(int from, int to) {
        auto& db = internal(*store).database();
        for (int account = 0; account < accounts.size(); ++account)
            for (int line = from; line < to; ++line)
                sql::exec(
                    db,
                    "INSERT INTO lines(id, orderId, productId, name, quantity, sent, unitCents, vat, "
                    "destination, note, voided) VALUES (?, ?, ?, 'Producto', 2, 0, 250, 10, 'barra', '', "
                    "0)",
                    newId(), accounts[account], QStringLiteral("p%1").arg((account * 37 + line) % kProducts));
    }

    explicit Terminal(int days) {
        const QString path = dir.filePath(QStringLiteral("pos.sqlite"));
        bench::copyServiceYear(days, path);
        store = PosStore::open(path);
        auto& db = internal(*store).database();
        {
            sql::Transaction transaction(db, sql::Transaction::Kind::Immediate);
            db.exec("INSERT INTO employees(id, name, role, salt, pinHash, active, failed, lockedUntil, "
                    "permissions) "
                    "VALUES ('o', 'Olga', 'owner', '', '', 1, 0, 0, '{}')");
            db.exec("INSERT INTO families(id, name, destination) VALUES ('f', 'Carta', 'barra')");
            for (int i = 0; i < kProducts; ++i)
                sql::exec(
                    db,
                    "INSERT INTO products(id, name, family, destination, vat, prices, active, details) "
                    "VALUES (?, ?, 'f', 'barra', 10, '{\"barra\":250,\"salon\":270,\"terraza\":290}', 1, "
                    "'{}')",
                    QStringLiteral("p%1").arg(i), QStringLiteral("Producto %1").arg(i));
            const QString now = instantText(QDateTime::currentDateTimeUtc());
            sql::exec(
                db, "INSERT INTO businessDays(id, dateKey, openedAt, closedAt) VALUES ('today', ?, ?, NULL)",
                QDate::currentDate().toString(Qt::ISODate), now);
            sql::exec(
                db,
                "INSERT INTO shifts(id, openedAt, opening, employeeId, closedAt, counted, expected, dayId) "
                "VALUES ('open', ?, 10000, 'o', NULL, NULL, NULL, 'today')",
                now);
            for (int account = 0; account < kAccounts; ++account) {
                const QString id = newId();
                sql::exec(db,
                          "INSERT INTO orders(id, label, tariff, employeeId, status, createdAt) "
                          "VALUES (?, 'Mesa', 'salon', 'o', 'open', ?)",
                          id, now);
                accounts.append(id);
            }
            addLines(0, kSentLinesPerAccount);
            transaction.commit();
        }
        store->loadPermissionRules();
        store->setActor(Employee::fromRow(*sql::row(db, "SELECT * FROM employees WHERE id = 'o'")));
        // The evening's first rounds went through the till and printed, but one account's, which
        // failed; the rest of each account waits to be sent.
        SendOperations send(*store);
        PrintJobOperations jobs(*store);
        for (const QString& account : accounts) {
            send.sendOrder(account);
            for (const Row& pending : sql::rows(
                     db, "SELECT id FROM printJobs WHERE orderId = ? AND status = 'pending'", account)) {
                const QString job = rowText(pending, "id");
                jobs.claimPrintJob(job, false);
                if (account == accounts.first())
                    jobs.releaseClaimedJob(job, QStringLiteral("No hay conexión con la impresora."));
                else
                    jobs.recordClaimedOutcome(job, QStringLiteral("submitted"), QString());
            }
        }
        {
            sql::Transaction transaction(db, sql::Transaction::Kind::Immediate);
            addLines(kSentLinesPerAccount, kLinesPerAccount);
            transaction.commit();
        }
        state = std::make_unique<PosAppState>(*store, prompts);
    }
};

// What a reload kept must equal a fresh read: no figure comes from skipping work.
void checkAgainstAFreshRead(benchmark::State& state, Terminal& terminal) {
    CatalogueOperations catalogue(*terminal.store);
    const MainScreenData& data = terminal.state->data();
    if (data.products != catalogue.products() || data.families != catalogue.families() ||
        data.orders.size() != terminal.store->openOrders().size() ||
        (!data.bestSellers.isEmpty() && data.bestSellers != catalogue.bestSellers()))
        state.SkipWithError("the reload's data differs from a fresh read");
}

// What the light reload is measured against: the two reads the floor cannot do without.
void BM_OpenOrdersAndAvailability(benchmark::State& state) {
    Terminal terminal(0);
    for (auto _ : state) {
        auto accounts = terminal.store->openOrders();
        auto availability = StockRecipes(*terminal.store).saleAvailability();
        benchmark::DoNotOptimize(accounts);
        benchmark::DoNotOptimize(availability);
    }
}
BENCHMARK(BM_OpenOrdersAndAvailability)->Unit(benchmark::kMillisecond);

// After an action on the floor or the sale, over 0, 30 and 365 days of service.
void BM_ServiceOnlyReload(benchmark::State& state) {
    Terminal terminal(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto reload = terminal.state->reload(true); // reads synchronously: done on return
        benchmark::DoNotOptimize(reload);
    }
    checkAgainstAFreshRead(state, terminal);
}
BENCHMARK(BM_ServiceOnlyReload)->Arg(0)->Arg(kMonth)->Arg(kYear)->Unit(benchmark::kMillisecond);

// Any other section but Caja, over 0, 30 and 365 days of service.
void BM_FullReload(benchmark::State& state) {
    Terminal terminal(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto reload = terminal.state->reload();
        benchmark::DoNotOptimize(reload);
    }
    checkAgainstAFreshRead(state, terminal);
}
BENCHMARK(BM_FullReload)->Arg(0)->Arg(kMonth)->Arg(kYear)->Unit(benchmark::kMillisecond);

// The same after each reload's data changed: what is kept between reloads must be read again.
void BM_FullReloadAfterAChange(benchmark::State& state) {
    Terminal terminal(static_cast<int>(state.range(0)));
    int change = 0;
    for (auto _ : state) {
        state.PauseTiming();
        sql::exec(internal(*terminal.store).database(),
                  "INSERT OR REPLACE INTO settings(key, value) VALUES ('neglectedMinutes', ?)",
                  QString::number(20 + ++change % 2));
        state.ResumeTiming();
        auto reload = terminal.state->reload();
        benchmark::DoNotOptimize(reload);
    }
    checkAgainstAFreshRead(state, terminal);
    state.counters["sold"] = double(terminal.state->data().bestSellers.size());
}
BENCHMARK(BM_FullReloadAfterAChange)->Arg(0)->Arg(kMonth)->Arg(kYear)->Unit(benchmark::kMillisecond);

// Units sold per product on a year of sales: as kept when accounts close, and counted again from
// every line of the history as the reload did before.
void BM_BestSellersKept(benchmark::State& state) {
    Terminal terminal(kYear);
    CatalogueOperations catalogue(*terminal.store);
    for (auto _ : state)
        benchmark::DoNotOptimize(catalogue.bestSellers());
    state.counters["products"] = double(catalogue.bestSellers().size());
}
BENCHMARK(BM_BestSellersKept)->Unit(benchmark::kMillisecond);

void BM_BestSellersCountedFromHistory(benchmark::State& state) {
    Terminal terminal(kYear);
    auto& db = internal(*terminal.store).database();
    for (auto _ : state)
        benchmark::DoNotOptimize(sql::rows(db, schema::productSalesHistory));
    state.counters["products"] = double(sql::rows(db, schema::productSalesHistory).size());
}
BENCHMARK(BM_BestSellersCountedFromHistory)->Unit(benchmark::kMillisecond);

// Opening Caja over a month and a year of service (a year: ≈90,000 ledger rows, 365 Z): the section
// reads the newest page of the ledger and of the closures' list entries. Compare with day_report_bench's
// BM_XReport/365.
void BM_OpenCashSection(benchmark::State& state) {
    Terminal terminal(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto away = terminal.state->goSection(QStringLiteral("Salón"));
        benchmark::DoNotOptimize(away);
        state.ResumeTiming();
        auto open = terminal.state->goSection(QStringLiteral("Caja")); // reads synchronously
        benchmark::DoNotOptimize(open);
    }
    state.counters["ledger"] = double(terminal.state->data().cashLedger.size());
    state.counters["closures"] = double(terminal.state->data().zReports.size());
}
BENCHMARK(BM_OpenCashSection)->Arg(kMonth)->Arg(kYear)->Unit(benchmark::kMillisecond);

// Sending a round of four lines of an open account and looking its print jobs up, as the print
// service does after the send, over a month and a year of service.
void BM_SendRound(benchmark::State& state) {
    Terminal terminal(static_cast<int>(state.range(0)));
    auto& db = internal(*terminal.store).database();
    SendOperations send(*terminal.store);
    PrintJobOperations jobs(*terminal.store);
    const QString orderId = sql::text(db, "SELECT id FROM orders WHERE status = 'open' LIMIT 1").value();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int line = 0; line < 4; ++line)
            sql::exec(
                db,
                "INSERT INTO lines(id, orderId, productId, name, quantity, sent, unitCents, vat, "
                "destination, note, voided) VALUES (?, ?, 'p1', 'Producto', 1, 0, 250, 10, 'barra', '', 0)",
                QStringLiteral("round-%1-%2").arg(round).arg(line), orderId);
        ++round;
        state.ResumeTiming();
        benchmark::DoNotOptimize(send.sendOrder(orderId));
        benchmark::DoNotOptimize(jobs.preparationJobsToPrint(orderId));
    }
}
BENCHMARK(BM_SendRound)->Arg(kMonth)->Arg(kYear)->Unit(benchmark::kMillisecond);

void BM_XReportOnAYear(benchmark::State& state) {
    Terminal terminal(kYear);
    CashOperations cash(*terminal.store);
    for (auto _ : state)
        benchmark::DoNotOptimize(cash.xReport());
}
BENCHMARK(BM_XReportOnAYear)->Unit(benchmark::kMillisecond);

// A waiter's handheld on this evening: its own store signed in, as the server keeps one per device.
struct Handheld {
    std::shared_ptr<PdaDeviceSession> session;
    PdaCall call;

    explicit Handheld(Terminal& terminal) {
        PosStore& store = *terminal.store;
        auto& db = internal(store).database();
        db.exec(
            "INSERT INTO employees(id, name, role, salt, pinHash, active, failed, lockedUntil, permissions) "
            "VALUES ('w', 'Pepe', 'waiter', '', '', 1, 0, 0, '{}')");
        db.exec("INSERT INTO settings(key, value) VALUES ('pda.pinless.w', 'true')");
        session = std::make_shared<PdaDeviceSession>(PdaOperations::pdaSession(store),
                                                     QDateTime::currentDateTime());
        test::awaitTask(PdaOperations(session->store()).loginPda(QStringLiteral("w"), QString()));
        call.server = &terminal.state->services().handheld().server();
        call.session = session;
        call.device = QStringLiteral("phone-0001");
        call.args = Json::object();
    }
};

// The handheld's snapshot over a month and a year of sales, against the store reads it makes alone:
// the goal is at most 1.5 times those reads.
void BM_HandheldSnapshot(benchmark::State& state) {
    Terminal terminal(static_cast<int>(state.range(0)));
    Handheld handheld(terminal);
    const PdaTextHandler snapshot =
        handheld.call.server->methods().waiterText.value(QStringLiteral("snapshot"));
    std::string text;
    for (auto _ : state) {
        text = test::awaitTask(snapshot(handheld.call));
        benchmark::DoNotOptimize(text);
    }
    const Json data = parseJson(QString::fromStdString(text));
    // The evening's products and the history's.
    const std::size_t products = std::size_t(kProducts + (state.range(0) > 0 ? bench::kServiceProducts : 0));
    if (data["orders"].size() != std::size_t(kAccounts) || data["products"].size() != products)
        state.SkipWithError("the snapshot lacks accounts or products");
}
BENCHMARK(BM_HandheldSnapshot)->Arg(kMonth)->Arg(kYear)->Unit(benchmark::kMillisecond);

void BM_HandheldSnapshotReads(benchmark::State& state) {
    Terminal terminal(static_cast<int>(state.range(0)));
    Handheld handheld(terminal);
    PosStore& store = handheld.session->store();
    for (auto _ : state) {
        CatalogueOperations catalogue(store);
        benchmark::DoNotOptimize(catalogue.catalogueRevision());
        benchmark::DoNotOptimize(StockRecipes(store).saleAvailability());
        benchmark::DoNotOptimize(catalogue.bestSellers());
        benchmark::DoNotOptimize(catalogue.products());
        benchmark::DoNotOptimize(catalogue.configurations(QStringLiteral("tariff")));
        benchmark::DoNotOptimize(PaymentOperations(store).enabledMethods());
        benchmark::DoNotOptimize(PersonalService(store).personalService());
        benchmark::DoNotOptimize(store.rooms());
        benchmark::DoNotOptimize(store.tables());
        benchmark::DoNotOptimize(catalogue.families());
        benchmark::DoNotOptimize(store.openOrders());
        benchmark::DoNotOptimize(catalogue.configurations(QStringLiteral("modifier")));
    }
}
BENCHMARK(BM_HandheldSnapshotReads)->Arg(kMonth)->Arg(kYear)->Unit(benchmark::kMillisecond);

} // namespace
