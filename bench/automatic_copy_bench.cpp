// The daily copy of a year of sales: copy and full check against a plain durable copy of the same
// file, and what the till feels meanwhile (event-loop delay, one-row commits).
#include "bare_commit.h"
#include "data/backups/verified_backups.h"
#include "data/store/transaction.h"
#include "day_history.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QUuid>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace norvan;

constexpr int kDays = 365;
constexpr int kReceiptsPerDay = 250;

// One year of sales with its staff, built once for every benchmark of the program.
struct Year {
    QTemporaryDir dir;
    std::unique_ptr<PosStore> store;

    Year() {
        store = bench::managerStore(dir);
        auto& db = internal(*store).database();
        const QDateTime today(QDate(2026, 6, 1), QTime(9, 0), Qt::UTC);
        sql::Transaction transaction(db, sql::Transaction::Kind::Immediate);
        for (int day = kDays; day > 0; --day)
            bench::addDay(db, day, today.addDays(-day), kReceiptsPerDay, true);
        transaction.commit();
        db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    QString path() const { return dir.filePath(QStringLiteral("pos.sqlite")); }
    QString target() const { return dir.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces)); }
};

Year& year() {
    static Year built;
    return built;
}

void BM_PlainDurableCopy(benchmark::State& state) {
    Year& y = year();
    for (auto _ : state) {
        const QString target = y.target();
        QFile::copy(y.path(), target);
        const int fd = ::open(target.toLocal8Bit().constData(), O_RDONLY);
        ::fsync(fd);
        ::close(fd);
        QFile::remove(target);
    }
    state.counters["MB"] = double(QFileInfo(y.path()).size()) / (1024 * 1024);
}
BENCHMARK(BM_PlainDurableCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

// The copy on its worker while the event loop runs a 10 ms timer: the longest gap between ticks.
void BM_VerifiedCopy(benchmark::State& state) {
    Year& y = year();
    qint64 longestGapMs = 0;
    for (auto _ : state) {
        const QString target = y.target();
        QFuture<std::exception_ptr> copy = VerifiedBackups::copyOnWorker(y.path(), target);
        QEventLoop loop;
        QTimer tick;
        QElapsedTimer since;
        since.start();
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longestGapMs = std::max(longestGapMs, since.restart());
            if (copy.isFinished())
                loop.quit();
        });
        tick.start(10);
        loop.exec();
        if (copy.result())
            state.SkipWithError("copy failed");
        QFile::remove(target);
    }
    state.counters["longestTickGapMs"] = double(longestGapMs);
}
BENCHMARK(BM_VerifiedCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

// One-row store commits while a copy runs on its worker.
void BM_CommitDuringCopy(benchmark::State& state) {
    Year& y = year();
    auto& db = internal(*y.store).database();
    QString target = y.target();
    QFuture<std::exception_ptr> copy = VerifiedBackups::copyOnWorker(y.path(), target);
    static int n = 0; // the year is shared by repetitions: keys stay new
    for (auto _ : state) {
        if (copy.isFinished()) {
            state.PauseTiming();
            QFile::remove(target);
            target = y.target();
            copy = VerifiedBackups::copyOnWorker(y.path(), target);
            state.ResumeTiming();
        }
        sql::Transaction transaction(db, sql::Transaction::Kind::Immediate);
        sql::exec(db, "INSERT INTO settings(key, value) VALUES (?, 'x')",
                  QStringLiteral("bench.note.%1").arg(n++));
        transaction.commit();
    }
    copy.waitForFinished();
    QFile::remove(target);
}
BENCHMARK(BM_CommitDuringCopy)->Iterations(300)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_BareCommit(benchmark::State& state) {
    bench::runBareCommits(state);
}
BENCHMARK(BM_BareCommit)->Iterations(300)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
