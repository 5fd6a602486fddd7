/*
 * Decides whether a database file is a sound copy and reads a summary out of it. verifyCopy runs
 * its checks in order and throws at the first that fails, so later steps can rely on earlier ones:
 * the schema version read from the file, once accepted, picks the tables that requiredTables asks
 * for. describeCopy runs verifyCopy first, then reads its counts and latest documents over a
 * second read-only connection. No state is kept between calls.
 */
#include "data/backups/copy_validation.h"

#include "data/store/database_copy.h"
#include "data/store/schema_sql.h"
#include "domain/pos_exception.h"

#include <QFileInfo>
#include <QSet>
#include <SQLiteCpp/Database.h>
#include <algorithm>
#include <optional>
#include <sqlite3.h>
#include <tuple>

namespace norvan {
namespace {

// Each table with the first schema version that must have it.
struct RequiredTable {
    const char* name;
    int since;
};

// A row applies to its version and to later ones, so the order of rows does not matter. A copy at
// version 3 needs only the tables marked 1, such as settings and receipts; at version 4 it also
// needs families, shifts and the others marked 4.
constexpr RequiredTable requiredTableList[] = {
    {"settings", 1},
    {"employees", 1},
    {"families", 4},
    {"products", 4},
    {"rooms", 4},
    {"diningTables", 4},
    {"orders", 1},
    {"lines", 1},
    {"payments", 1},
    {"receipts", 1},
    {"shifts", 4},
    {"cashMoves", 4},
    {"printJobs", 4},
    {"outbox", 4},
    {"audit", 1},
    {"writeOffs", 4},
    {"paymentOperations", 4},
    {"accountSplits", 4},
    {"installmentPlans", 4},
    {"moneyAdjustments", 4},
    {"paymentCorrections", 4},
    {"refunds", 4},
    {"businessDays", 4},
    {"shiftCounts", 4},
    {"dayClosures", 4},
    {"serviceEvents", 4},
    {"planCancellations", 4},
    {"handoverSignatures", 4},
    {"catalogueConfigs", 4},
    {"serviceOperations", 4},
    {"orderTables", 4},
    {"timeEvents", 4},
    {"testInvoices", 5},
    {"drawerEvents", 7},
    {"documentDesigns", 8},
    {"documentPrints", 8},
    {"customerDocuments", 8},
    {"platformQueue", 9},
    {"platformCommands", 9},
    {"stockBuckets", 10},
    {"stockReservations", 10},
    {"stockJournal", 10},
    {"stockRecipeReservations", 12},
    {"productSales", 16},
    {"catalogueRevision", 16},
    {"kitchenTickets", 17},
    {"kitchenOpenAlerts", 17},
    {"pushOutboxOpen", 17},
    {"serviceNotes", 17},
    {"documentCounters", 18},
    {"documentSearch", 18},
    {"replenishmentDone", 19},
};

// The pages an integrity check reads from disk for each page of the file (measured on a pruned
// year of service, with SQLite's default cache), and its share of the check's time: the foreign
// keys take the rest.
constexpr double kCheckReadsPerPage = 2.8;
constexpr double kIntegrityShare = 0.93;

// Shared by the digest, integrity, foreign-key and corrupt-page failures, so the user reads the
// same sentence for each.
PosException notIntact() {
    return PosException(QStringLiteral("La copia no es íntegra; no se ha restaurado."));
}

} // namespace

QStringList CopyValidation::requiredTables(int version) {
    QStringList names;
    for (const RequiredTable& table : requiredTableList) {
        if (version >= table.since)
            names.append(QString::fromLatin1(table.name));
    }
    return names;
}

void CopyValidation::verifyCopy(const QString& path, const StageProgress& progress) {
    // A changed byte inside a stored value passes every check of SQLite; the digest recorded when
    // the copy was verified does not.
    if (const std::optional<QByteArray> recorded = recordedDigest(path)) {
        // A copy with no recorded digest skips this comparison and rests on the SQLite checks
        // below.
        if (*recorded != fileDigest(path))
            throw notIntact();
    }
    SQLite::Database copy(path.toStdString(), SQLite::OPEN_READONLY);

    // A page damaged badly enough stops the checks themselves: the same verdict.
    try {
        // Optional so that it can be ended between the two checks; without a progress callback it
        // stays empty.
        std::optional<StatementSteps> watch;
        if (progress) {
            // The check reads every page once for the b-trees, then again through each index.
            const double expected =
                kCheckReadsPerPage *
                double(std::max<qint64>(1, copy.execAndGet("PRAGMA page_count").getInt64()));
            // expected is captured by value because it goes out of scope before the integrity
            // check runs.
            watch.emplace(copy, [&copy, &progress, expected] {
                int misses = 0;
                int highest = 0;
                sqlite3_db_status(copy.getHandle(), SQLITE_DBSTATUS_CACHE_MISS, &misses, &highest, 0);
                // Cache misses stand for pages read. For a file of 1000 pages expected is 2800, so
                // 1400 misses report 0.93 × 0.5 = 0.465. Counting at least one page keeps the
                // divisor above zero for an empty file.
                progress(kIntegrityShare * double(misses) / expected);
            });
        }
        SQLite::Statement integrity(copy, "PRAGMA integrity_check");
        int rows = 0;
        bool ok = false;
        // A good file gives exactly one row reading "ok"; a damaged one gives rows that describe
        // the problems. Counting the rows also refuses a check that returns nothing.
        while (integrity.executeStep()) {
            ++rows;
            ok = integrity.getColumn(0).getString() == "ok";
        }
        if (rows != 1 || !ok)
            throw notIntact();
        // Ended before the foreign-key check, whose page reads would otherwise be counted into the
        // integrity estimate.
        watch.reset();
        if (progress)
            progress(kIntegrityShare);
        SQLite::Statement foreignKeys(copy, "PRAGMA foreign_key_check");
        if (foreignKeys.executeStep())
            throw notIntact();
        if (progress)
            progress(1.0);
    } catch (const SQLite::Exception& error) {
        // SQLite's extended codes keep the primary code in the low byte: SQLITE_CORRUPT_INDEX is
        // 779, and 779 & 0xff is 11, SQLITE_CORRUPT. Other database errors pass on unchanged, so a
        // locked or unreadable file is not reported as damaged.
        if ((error.getErrorCode() & 0xff) == SQLITE_CORRUPT)
            throw notIntact();
        throw;
    }

    const int version = copy.execAndGet("PRAGMA user_version").getInt();
    // user_version is 0 in a database that never set it, so such a file stops here. A version
    // above the current one is refused too, since the table list cannot describe it.
    if (version < 1 || version > schema::currentVersion)
        throw PosException(QStringLiteral("Versión de copia no compatible."));

    QSet<QString> present;
    {
        SQLite::Statement tables(copy, "SELECT name FROM sqlite_master WHERE type = 'table'");
        while (tables.executeStep())
            present.insert(QString::fromStdString(tables.getColumn(0).getString()));
    }
    for (const QString& name : requiredTables(version)) {
        if (!present.contains(name))
            throw PosException(QStringLiteral("No es una copia completa de este TPV."));
    }

    // Preparing the query throws if the snapshot column is missing. The result of the step is not
    // used, so a copy without receipts still passes.
    SQLite::Statement probe(copy, "SELECT snapshot FROM receipts LIMIT 1");
    probe.executeStep();
}

CopyDescription CopyValidation::describeCopy(const QString& path) {
    verifyCopy(path);
    SQLite::Database copy(path.toStdString(), SQLite::OPEN_READONLY);
    const auto count = [&copy](const char* query) { return copy.execAndGet(query).getInt64(); };
    // A missing key reads as empty text, so a copy without trainingMode is described as not being
    // in training.
    const auto setting = [&copy](const char* key) {
        SQLite::Statement st(copy, "SELECT value FROM settings WHERE key = ?");
        st.bind(1, key);
        return st.executeStep() ? QString::fromStdString(st.getColumn(0).getString()) : QString();
    };
    // Expects a query with number and time as its two columns. An empty table leaves both
    // optionals unset, which callers can tell apart from empty text.
    const auto newest =
        [&copy](const char* query) -> std::pair<std::optional<QString>, std::optional<QString>> {
        SQLite::Statement st(copy, query);
        if (!st.executeStep())
            return {};
        return {QString::fromStdString(st.getColumn(0).getString()),
                QString::fromStdString(st.getColumn(1).getString())};
    };

    CopyDescription description;
    description.path = path;
    description.businessName = setting("businessName");
    const QFileInfo file(path);
    description.modified = file.lastModified();
    description.sizeBytes = file.size();
    description.schemaVersion = copy.execAndGet("PRAGMA user_version").getInt();
    description.activeEmployeeCount = count("SELECT COUNT(*) FROM employees WHERE active = 1");
    description.receiptCount = count("SELECT COUNT(*) FROM receipts");
    description.openOrderCount = count("SELECT COUNT(*) FROM orders WHERE status = 'open'");
    std::tie(description.lastReceiptNumber, description.lastReceiptAt) =
        newest("SELECT number, createdAt FROM receipts ORDER BY createdAt DESC LIMIT 1");
    // requiredTables asks for dayClosures only from version 4, so an older valid copy may lack it;
    // both closure fields then stay unset.
    if (copy.tableExists("dayClosures"))
        std::tie(description.lastClosureNumber, description.lastClosureAt) =
            newest("SELECT number, at FROM dayClosures ORDER BY at DESC LIMIT 1");
    description.isTraining = setting("trainingMode") == QLatin1String("true");
    return description;
}

} // namespace norvan
