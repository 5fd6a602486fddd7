// A year of service (service_year.h) pruned of its working records: the four working tables' size,
// the verified copy before and after, the first run over the whole year and a night's run after it;
// and the pre-update copy of the year never pruned, stage by stage as the boot page shows it.
// The first run goes as the terminal runs it, with its pause between batches (so the log's
// checkpoint runs where it would), and each batch is timed: the longest of each kind shows whether
// its batch size keeps the till's loop free, and the part from its commit's start whether the rows
// or the log's sync make it.
#include "data/backups/backup_files.h"
#include "data/backups/copy_validation.h"
#include "data/backups/upgrade_backups.h"
#include "data/backups/verified_backups.h"
#include "data/backups/working_record_pruning.h"
#include "data/store/durable_files.h"
#include "service_year.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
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

// The write's own estimate at its end: the copy's size against the packed size it expects.
double writtenShareAtEnd(SQLite::Database& db, const QString& copy) {
    const auto pragma = [&db](const char* name) { return double(db.execAndGet(name).getInt64()); };
    return double(QFileInfo(copy).size()) /
           (0.75 * (pragma("PRAGMA page_count") - pragma("PRAGMA freelist_count")) *
            pragma("PRAGMA page_size"));
}

// The integrity check's own estimate at its end (1 is exact): the check reports it as 0.93 of its
// share, then 0.93 and 1 around the foreign keys.
double integrityShareAtEnd(const QString& copy) {
    std::vector<double> heard;
    CopyValidation::verifyCopy(copy, [&heard](double share) { heard.push_back(share); });
    return heard.size() < 3 ? 0 : heard[heard.size() - 3] / 0.93;
}

// The year copied into `dir` and opened, with an owner (a copy is taken only for a terminal with
// staff), on a clock that reads `now`, set to the morning after the year.
std::unique_ptr<PosStore> openYear(const QTemporaryDir& dir, QDateTime& now) {
    const QString path = dir.filePath(QStringLiteral("pos.sqlite"));
    bench::copyServiceYear(365, path);
    auto store = PosStore::open(path);
    now = QDateTime(bench::kServiceYearEnd, QTime(10, 0), Qt::UTC);
    store->setTimeSource([&now] { return now; });
    internal(*store).database().exec(
        "INSERT INTO employees(id, name, role, salt, pinHash, active, failed, lockedUntil) "
        "VALUES ('y-owner', 'Dueña', 'owner', '', '', 1, 0, 0)");
    return store;
}

// The first start of a new version: the copy the boot page waits for, its rate in MB of the live
// file a second, when each stage began as the boot page hears it (the check at 55, the digest at
// 90, the sync at 98), the longest wait between two reports and how long before the end 100 came
// (0: only at the end). The stages' own estimates at their end show how well each fills its share
// (1 is exact).
QString timeUpgradeCopy(benchmark::State& state, PosStore& store) {
    auto& db = internal(store).database();
    sql::exec(db, "INSERT OR REPLACE INTO settings(key, value) VALUES ('appVersion', '0.0.1')");
    const double fileMb = double(QFileInfo(store.databasePath()).size()) / (1024 * 1024);
    QElapsedTimer timer;
    timer.start();
    std::map<int, double> firstAt; // a stage's first percent -> seconds
    double lastReport = 0;
    double longestGap = 0;
    double hundredAt = 0;
    const auto copy = UpgradeBackups(store).upgradeBackup(QStringLiteral("9.9.9"), [&](int percent) {
        const double now = double(timer.nsecsElapsed()) / 1e9;
        for (const int stage : {55, 90, 98}) {
            if (percent >= stage && !firstAt.count(stage))
                firstAt[stage] = now;
        }
        longestGap = std::max(longestGap, now - lastReport);
        lastReport = now;
        if (percent == 100)
            hundredAt = now;
    });
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (!copy)
        throw std::runtime_error("no upgrade copy was taken");
    state.counters["upgradeS"] = seconds;
    state.counters["upgradeMbPerS"] = fileMb / seconds;
    state.counters["upgradeCheckAtS"] = firstAt[55];
    state.counters["upgradeDigestAtS"] = firstAt[90];
    state.counters["upgradeSyncAtS"] = firstAt[98];
    state.counters["upgradeHundredBeforeEndS"] = seconds - hundredAt;
    state.counters["upgradeLongestGapS"] = std::max(longestGap, seconds - lastReport);
    state.counters["writtenShareAtEnd"] = writtenShareAtEnd(db, *copy);
    state.counters["checkShareAtEnd"] = integrityShareAtEnd(*copy);
    return *copy;
}

// The same on the year as the update that brings the pruning meets it (never pruned), and beside
// it the digest of its copy by OpenSSL, as the copy takes it, and by QCryptographicHash, as it took
// it before.
void BM_UpgradeCopyOfUnprunedYear(benchmark::State& state) {
    for (auto _ : state) {
        QTemporaryDir dir;
        QDateTime now;
        auto store = openYear(dir, now);
        state.counters["fileMb"] = double(QFileInfo(store->databasePath()).size()) / (1024 * 1024);
        const QString copy = timeUpgradeCopy(state, *store);
        state.counters["copyMb"] = double(QFileInfo(copy).size()) / (1024 * 1024);
        QElapsedTimer timer;
        timer.start();
        fileDigest(copy);
        state.counters["digestS"] = double(timer.nsecsElapsed()) / 1e9;
        timer.restart();
        QFile file(copy);
        file.open(QIODevice::ReadOnly);
        QCryptographicHash qtHash(QCryptographicHash::Sha256);
        qtHash.addData(&file);
        state.counters["qtDigestS"] = double(timer.nsecsElapsed()) / 1e9;
    }
}
BENCHMARK(BM_UpgradeCopyOfUnprunedYear)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_PruneServiceYear(benchmark::State& state) {
    for (auto _ : state) {
        QTemporaryDir dir;
        QDateTime now;
        auto store = openYear(dir, now);
        auto& db = internal(*store).database();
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

// One old online event the platform keeps refusing: the night 14 days after the year was pruned
// (its walk: the queue's batches and rows), then the night after the event is confirmed.
void BM_NightWithAnEventWaiting(benchmark::State& state) {
    for (auto _ : state) {
        QTemporaryDir dir;
        QDateTime now;
        auto store = openYear(dir, now);
        auto& db = internal(*store).database();
        db.exec("UPDATE platformQueue SET status = 'pending' WHERE rowid = (SELECT MIN(rowid) FROM "
                "platformQueue)");
        timedCopy(*store);
        WorkingRecordPruning(*store).run();

        const auto night = [&](const char* name, int days) {
            now = now.addDays(days);
            timedCopy(*store);
            WorkingRecordPruning pruning(*store);
            QElapsedTimer timer;
            timer.start();
            int queueBatches = 0;
            while (pruning.step()) {
                if (std::string(pruning.lastKind()) == "onlineEvents")
                    ++queueBatches;
            }
            state.counters[std::string(name) + "S"] = double(timer.nsecsElapsed()) / 1e9;
            state.counters[std::string(name) + "QueueBatches"] = queueBatches;
            state.counters[std::string(name) + "Emptied"] = double(pruning.counts().onlineEvents);
        };
        night("night", 14);
        db.exec("UPDATE platformQueue SET status = 'confirmed' WHERE status = 'pending'");
        night("confirmed", 1);
        state.counters["queueRows"] =
            double(sql::integer(db, "SELECT COUNT(*) FROM platformQueue").value_or(0));
        state.counters["stillFull"] =
            double(sql::integer(db, "SELECT COUNT(*) FROM platformQueue WHERE payload != ''").value_or(0));
    }
}
BENCHMARK(BM_NightWithAnEventWaiting)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace
