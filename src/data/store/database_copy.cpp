#include "data/store/database_copy.h"

#include "data/store/file_modes.h"
#include "data/store/sql.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <sqlite3.h>
#include <stdexcept>
#include <system_error>

namespace norvan {
namespace {

const char* const companions[] = {"-journal", "-wal", "-shm"};

void removeWithCompanions(const QString& path) {
    QFile::remove(path);
    for (const char* companion : companions)
        QFile::remove(path + QLatin1String(companion));
}

// A checked copy is a file alone: a read-only check may leave an empty log or index beside it,
// which would otherwise stay behind under the partial name.
void requireAlone(const QString& path) {
    for (const char* companion : companions) {
        const QFileInfo file(path + QLatin1String(companion));
        if (!file.exists())
            continue;
        if (file.size() > 0 && QLatin1String(companion) != QLatin1String("-shm"))
            throw std::runtime_error("a written copy has a log beside it");
        QFile::remove(file.filePath());
    }
}

// Where each stage of a checked copy ends, as shares of its time measured on a year of service:
// writing the pages, the check, reading the copy again for its digest; syncing it and giving it its
// name take the rest. And the copy's size against the source's pages in use: VACUUM INTO packs
// pages that deletions left part empty.
constexpr double kWrittenShare = 0.55;
constexpr double kCheckedShare = 0.9;
constexpr double kDigestedShare = 0.98;
constexpr double kPackedSize = 0.75;

// A stage's own estimate may run out before the stage does (a file unlike the one measured): past
// most of it the stage's end is approached and never reached, so the bar slows rather than
// standing still, and only the finished copy shows 100 %.
double eased(double share) {
    constexpr double knee = 0.8;
    if (share <= knee)
        return share;
    return knee + (1 - knee) * (1 - std::exp(-(share - knee) / (1 - knee)));
}

// Turns the stages' shares into whole percents, each reported once and never going back.
class Percents {
public:
    explicit Percents(const CopyProgress& progress) : m_progress(progress) {}

    // The stage from `from` to `to` has begun; what it hears moves the percent inside it.
    StageProgress stage(double from, double to) {
        if (!m_progress)
            return {};
        reached(from);
        return [this, from, to](double share) { reached(from + (to - from) * eased(std::max(share, 0.0))); };
    }

    // Only the finished copy reaches 100.
    void reached(double overall) {
        const int percent = overall >= 1.0 ? 100 : std::clamp(int(overall * 100), 0, 99);
        if (!m_progress || percent <= m_last)
            return;
        m_last = percent;
        m_progress(percent);
    }

private:
    const CopyProgress& m_progress;
    int m_last = -1;
};

// Writes under the partial name, checks, records the digest, then gives the copy its name.
void writeCopy(const QString& target, const std::function<void(const QString&, const StageProgress&)>& write,
               const CopyCheck& check, const CopyProgress& progress = {}) {
    if (pathTaken(target))
        throw std::system_error(EEXIST, std::system_category(), "copy target exists");
    const QString partial = partialName(target);
    createOwnerOnlyFile(partial);
    Percents percents(progress);
    try {
        write(partial, percents.stage(0, check ? kWrittenShare : 1.0));
        killPoint("copy-written");
        if (check)
            check(partial, percents.stage(kWrittenShare, kCheckedShare));
        requireAlone(partial);
        std::optional<QByteArray> digest;
        if (check) {
            // Read before the sync, which then finds most of the copy already written by the kernel.
            digest = fileDigest(partial, percents.stage(kCheckedShare, kDigestedShare));
            percents.reached(kDigestedShare);
        }
        syncFile(partial);
        if (digest)
            recordDigest(*digest, target);
        killPoint("copy-checked");
        renameNew(partial, target);
        percents.reached(1.0);
    } catch (...) {
        removeWithCompanions(partial);
        QFile::remove(partialName(digestPath(target)));
        if (!QFileInfo::exists(target))
            QFile::remove(digestPath(target));
        throw;
    }
}

// VACUUM INTO, with the test seam that stops the process in the middle of the copy. The copy
// leaves out the free pages, so its size grows towards the pages in use, packed.
void vacuumInto(SQLite::Database& source, const QString& target, const StageProgress& progress = {}) {
    std::optional<StatementSteps> watch;
    if (killPointArmed("copy-mid")) {
        watch.emplace(
            source, [] { killPoint("copy-mid"); }, 1);
    } else if (progress) {
        const auto pragma = [&source](const char* name) {
            return double(source.execAndGet(name).getInt64());
        };
        const double expected =
            std::max(1.0, kPackedSize * (pragma("PRAGMA page_count") - pragma("PRAGMA freelist_count")) *
                              pragma("PRAGMA page_size"));
        const std::filesystem::path file = QFile::encodeName(target).toStdString();
        watch.emplace(source, [file, expected, &progress] {
            std::error_code error;
            const auto size = std::filesystem::file_size(file, error);
            if (!error)
                progress(double(size) / expected);
        });
    }
    SQLite::Statement vacuum(source, "VACUUM INTO ?");
    vacuum.bind(1, target.toStdString());
    vacuum.exec();
}

} // namespace

bool verifiedDatabaseCopy(SQLite::Database& source, const QString& path) {
    bool checked = false;
    bool ok = false;
    try {
        writeCopy(
            path, [&](const QString& partial, const StageProgress&) { vacuumInto(source, partial); },
            [&](const QString& partial, const StageProgress&) {
                try {
                    SQLite::Database copy(partial.toStdString(), SQLite::OPEN_READONLY);
                    ok = sql::text(copy, "PRAGMA integrity_check") == QLatin1String("ok");
                } catch (const SQLite::Exception&) {
                }
                checked = true;
                if (!ok)
                    throw std::runtime_error("copy failed its integrity check");
            });
    } catch (...) {
        if (!checked || ok)
            throw;
        return false;
    }
    return true;
}

StatementSteps::StatementSteps(SQLite::Database& db, std::function<void()> step, int every)
    : m_db(db), m_step(std::move(step)) {
    sqlite3_progress_handler(
        m_db.getHandle(), every,
        [](void* self) -> int {
            static_cast<StatementSteps*>(self)->m_step();
            return 0;
        },
        this);
}

StatementSteps::~StatementSteps() {
    sqlite3_progress_handler(m_db.getHandle(), 0, nullptr, nullptr);
}

void copyDatabaseFile(const QString& source, const QString& target, const CopyCheck& check,
                      const CopyProgress& progress) {
    writeCopy(
        target,
        [&](const QString& partial, const StageProgress& written) {
            SQLite::Database from(source.toStdString(), SQLite::OPEN_READONLY);
            // A commit of the store holds the file only for an instant; the copy waits for it.
            from.setBusyTimeout(5000);
            vacuumInto(from, partial, written);
        },
        check, progress);
}

} // namespace norvan
