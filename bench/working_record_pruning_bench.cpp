// A year of service (service_year.h) pruned of its working records: the four working tables' size,
// the verified copy before and after, the first run over the whole year and a night's run after it.
// The first run goes as the terminal runs it, with its pause between batches (so the log's
// checkpoint runs where it would), and each batch is timed: the longest of each kind shows whether
// its batch size keeps the till's loop free, and the part from its commit's start whether the rows
// or the log's sync make it.
#include "data/backups/backup_files.h"
#include "data/backups/copy_validation.h"
#include "data/backups/upgrade_backups.h"
#include "data/backups/verified_backups.h"
#include "data/backups/working_record_pruning.h"
#include "service_year.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <map>
#include <numeric>
#include <sqlite3.h>
#include <thread>
#include <vector>

namespace {

using namespace norvan;

// Each working table with its indexes, in MB.
double tableMb(SQLite::Database& db, const char* table) {
    return double(sql::integer(db,
                               "SELECT COALESCE(SUM(pgsize), 0) FROM dbstat WHERE name IN "
                               "(SELECT name FROM sqlite_master WHERE tbl_name = ?)",
                               QString::fromLatin1(table))
                      .value_or(0)) /
           (1024 * 1024);
}

const char* const kTables[] = {"serviceOperations", "platformQueue", "outbox", "printJobs"};
const char* const kShort[] = {"journal", "queue", "outbox", "jobs"};

struct TimedCopy {
    QString path;
    double seconds = 0;
};

// The day's automatic copy, timed.
TimedCopy timedCopy(PosStore& store) {
    VerifiedBackups backups(store);
    const auto plan = backups.automaticCopyPlan();
    if (!plan)
        throw std::runtime_error("no copy was due");
    QElapsedTimer timer;
    timer.start();
    backupfiles::verifiedFileCopy(store.databasePath(), plan->target);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    backups.recordAutomaticCopy(*plan);
    return {plan->target, seconds};
}

// The working tables as a copy holds them: written by VACUUM INTO, it has no free space, so this is
// what the file keeps of them.
void countTables(benchmark::State& state, const QString& copy, const char* when) {
    SQLite::Database db(copy.toStdString(), SQLite::OPEN_READONLY);
    for (int t = 0; t < 4; ++t)
        state.counters[std::string(kShort[t]) + "Mb" + when] = tableMb(db, kTables[t]);
    state.counters[std::string("copyMb") + when] = double(QFileInfo(copy).size()) / (1024 * 1024);
}

double percentile(std::vector<double>& sorted, double p) {
    return sorted[std::min(sorted.size() - 1, size_t(p * double(sorted.size())))];
}

// The batches' median, 99th percentile and longest, in ms.
void countBatches(benchmark::State& state, const std::string& prefix, std::vector<double> times) {
    if (times.empty())
        return;
    std::sort(times.begin(), times.end());
    state.counters[prefix + "n"] = double(times.size());
    state.counters[prefix + "medMs"] = percentile(times, 0.5);
    state.counters[prefix + "p99Ms"] = percentile(times, 0.99);
    state.counters[prefix + "maxMs"] = times.back();
}

// The first start of a new version on the pruned year: the copy the boot page waits for, when its
// check begins (the first report past half), and the longest wait between two reports. The two
// stages' own estimates at their end show how well each fills its half (1 is exact).
void timeUpgradeCopy(benchmark::State& state, PosStore& store) {
    auto& db = internal(store).database();
    sql::exec(db, "INSERT OR REPLACE INTO settings(key, value) VALUES ('appVersion', '0.0.1')");
    QElapsedTimer timer;
    timer.start();
    double checkStarts = 0;
    double lastReport = 0;
    double longestGap = 0;
    const auto copy = UpgradeBackups(store).upgradeBackup(QStringLiteral("9.9.9"), [&](int percent) {
        const double now = double(timer.nsecsElapsed()) / 1e9;
        if (percent > 50 && checkStarts == 0)
            checkStarts = now;
        longestGap = std::max(longestGap, now - lastReport);
        lastReport = now;
    });
    state.counters["upgradeS"] = double(timer.nsecsElapsed()) / 1e9;
    state.counters["upgradeCheckStartsS"] = checkStarts;
    state.counters["upgradeLongestGapS"] = longestGap;
    if (!copy)
        throw std::runtime_error("no upgrade copy was taken");
    const auto pragma = [&db](const char* name) { return double(db.execAndGet(name).getInt64()); };
    // Against the packed size that the copy's progress expects.
    state.counters["writtenShareAtEnd"] =
        double(QFileInfo(*copy).size()) /
        (0.75 * (pragma("PRAGMA page_count") - pragma("PRAGMA freelist_count")) * pragma("PRAGMA page_size"));
    double checked = 0;
    CopyValidation::verifyCopy(*copy, [&checked](double share) { checked = share; });
    state.counters["checkShareAtEnd"] = checked;
}

void BM_PruneServiceYear(benchmark::State& state) {
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("pos.sqlite"));
        bench::copyServiceYear(365, path);
        auto store = PosStore::open(path);
        QDateTime now(bench::kServiceYearEnd, QTime(10, 0), Qt::UTC);
        store->setTimeSource([&now] { return now; });
        auto& db = internal(*store).database();
        db.exec("INSERT INTO employees(id, name, role, salt, pinHash, active, failed, lockedUntil) "
                "VALUES ('y-owner', 'Dueña', 'owner', '', '', 1, 0, 0)");
        const TimedCopy before = timedCopy(*store);
        state.counters["copySBefore"] = before.seconds;
        countTables(state, before.path, "Before");

        QElapsedTimer timer;
        timer.start();
        WorkingRecordPruning first(*store);
        std::map<std::string, std::vector<double>> byKind;  // ms of each batch
        std::map<std::string, std::vector<double>> commits; // of it, from the commit's start
        std::vector<double> all;
        QElapsedTimer batch;
        static thread_local qint64 committing = 0;
        static thread_local QElapsedTimer* clock = nullptr;
        clock = &batch;
        sqlite3_commit_hook(
            db.getHandle(),
            [](void*) {
                committing = clock->nsecsElapsed();
                return 0;
            },
            nullptr);
        for (;;) {
            batch.start();
            committing = 0;
            if (!first.step())
                break;
            const qint64 ns = batch.nsecsElapsed();
            const double ms = double(ns) / 1e6;
            byKind[first.lastKind()].push_back(ms);
            commits[first.lastKind()].push_back(committing ? double(ns - committing) / 1e6 : 0);
            all.push_back(ms);
            std::this_thread::sleep_for(WorkingRecordPruning::pause);
        }
        sqlite3_commit_hook(db.getHandle(), nullptr, nullptr);
        const PruningCounts removed = first.counts();
        state.counters["pruneS"] = double(timer.nsecsElapsed()) / 1e9;
        state.counters["batchesS"] = std::accumulate(all.begin(), all.end(), 0.0) / 1e3;
        countBatches(state, "", all);
        for (auto& [kind, times] : byKind)
            countBatches(state, kind + "_", times);
        for (auto& [kind, times] : commits)
            countBatches(state, kind + "_commit_", times);
        state.counters["batches"] = first.batches();
        state.counters["removed"] = double(removed.total() - removed.onlineEvents);
        state.counters["emptied"] = double(removed.onlineEvents);

        // The next night: a day more past the window (no new service here, so the figure is the
        // run's own cost over a pruned year).
        now = now.addDays(1);
        const TimedCopy after = timedCopy(*store);
        state.counters["copySAfter"] = after.seconds;
        countTables(state, after.path, "After");
        timer.restart();
        WorkingRecordPruning night(*store);
        night.run();
        state.counters["nightPruneMs"] = double(timer.nsecsElapsed()) / 1e6;

        timeUpgradeCopy(state, *store);
    }
}
BENCHMARK(BM_PruneServiceYear)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace
