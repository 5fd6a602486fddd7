// A new installation takes over a year of sales from its verified copy: preparation plus restore,
// against the copy-plus-check of the same file, and what the event loop feels meanwhile.
#include "data/backups/verified_backups.h"
#include "data/store/transaction.h"
#include "day_history.h"
#include "services/backup/initial_backup_restore.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QUuid>
#include <algorithm>
#include <benchmark/benchmark.h>

namespace {

using namespace norvan;

constexpr int kDays = 365;
constexpr int kReceiptsPerDay = 250;
const QString kOwnerPin = QStringLiteral("246810");

// A year of sales with its owner, and its verified copy, built once.
struct YearCopy {
    QTemporaryDir dir;
    QString copy;

    YearCopy() {
        auto store = bench::managerStore(dir);
        auto& db = internal(*store).database();
        const PinCredentials owner = PosStore::pinCredentials(kOwnerPin).result();
        sql::exec(db,
                  "INSERT INTO employees(id, name, role, salt, pinHash, active, failed, lockedUntil) "
                  "VALUES ('o1', 'Olga', 'owner', ?, ?, 1, 0, 0)",
                  owner.salt, owner.pinHash);
        const QDateTime today(QDate(2026, 6, 1), QTime(9, 0), Qt::UTC);
        sql::Transaction transaction(db, sql::Transaction::Kind::Immediate);
        for (int day = kDays; day > 0; --day)
            bench::addDay(db, day, today.addDays(-day), kReceiptsPerDay, true);
        transaction.commit();
        store->loadPermissionRules();
        store->setActor(Employee::fromRow(
            *sql::row(internal(*store).database(), "SELECT * FROM employees WHERE id = 'o1'")));
        copy = dir.filePath(QStringLiteral("copia.sqlite"));
        store->backup(copy);
    }
};

YearCopy& yearCopy() {
    static YearCopy built;
    return built;
}

// Runs the work on the event loop with a 10 ms timer beside it; gives the longest gap between ticks.
qint64 longestGapWhile(const std::function<QCoro::Task<void>()>& work) {
    qint64 longest = 0;
    bool finished = false;
    QEventLoop loop;
    QTimer tick;
    QElapsedTimer since;
    since.start();
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, since.restart());
        if (finished)
            loop.quit();
    });
    tick.start(10);
    auto run = [&]() -> QCoro::Task<void> {
        co_await work();
        finished = true;
    };
    auto task = run();
    loop.exec();
    return longest;
}

void BM_CopyAndCheck(benchmark::State& state) {
    YearCopy& year = yearCopy();
    qint64 longest = 0;
    for (auto _ : state) {
        const QString target = year.dir.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
        longest = std::max(longest, longestGapWhile([&]() -> QCoro::Task<void> {
                               if (co_await VerifiedBackups::copyOnWorker(year.copy, target))
                                   state.SkipWithError("copy failed");
                           }));
        QFile::remove(target);
    }
    state.counters["longestTickGapMs"] = double(longest);
}
BENCHMARK(BM_CopyAndCheck)->Unit(benchmark::kMillisecond)->UseRealTime();

// Within three times the copy-plus-check, with no tick gap over 50 ms.
void BM_PrepareAndRestore(benchmark::State& state) {
    YearCopy& year = yearCopy();
    qint64 longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir installation;
        auto live = PosStore::open(installation.filePath(QStringLiteral("pos.sqlite")));
        state.ResumeTiming();
        longest = std::max(longest, longestGapWhile([&]() -> QCoro::Task<void> {
                               auto prepared = co_await InitialBackupRestore::prepare(*live, year.copy);
                               co_await prepared->restore(kOwnerPin);
                               co_await prepared->dispose();
                           }));
    }
    state.counters["longestTickGapMs"] = double(longest);
}
BENCHMARK(BM_PrepareAndRestore)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
