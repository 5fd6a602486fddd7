/*
 * Raises a store file to a later schema version by running numbered steps in ascending order, and
 * copies the file beforehand. Steps up to 8, and step 20, run their SQL directly; the other steps
 * mostly pass CREATE statements through an acceptance check that compares an object already in the
 * file with the wanted one. One UpgradeContext is shared by the steps of a run and records what
 * the run created and what it found in place; found objects end in a single audit row. Backfills
 * depend on their position among the column, table and trigger statements around them, so the
 * order inside a step matters.
 */
#include "data/store/schema_upgrade.h"

#include "data/store/business_date.h"
#include "data/store/database_copy.h"
#include "data/store/schema_sql.h"
#include "data/store/sql.h"
#include "domain/ids.h"
#include "domain/instant.h"
#include "domain/pos_exception.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtEndian>
#include <algorithm>
#include <stdexcept>

namespace norvan::schema {

namespace {

// Statements run in list order and the first failure throws, so the rest of the list does not run.
void execAll(SQLite::Database& db, const QList<const char*>& statements) {
    for (const char* statement : statements)
        db.exec(statement);
}

void execAll(SQLite::Database& db, const QList<QString>& statements) {
    for (const QString& statement : statements)
        db.exec(statement.toStdString());
}

void immutabilityPairs(SQLite::Database& db, std::initializer_list<const char*> tables) {
    for (const char* table : tables)
        execAll(db, immutabilityPair(QString::fromLatin1(table), /*ifNotExists=*/true));
}

// Column 1 of table_info is the column's name, compared here with its exact case. A table that
// does not exist yields no rows and so reads as lacking the column.
bool hasColumn(SQLite::Database& db, const char* table, const char* column) {
    // The table name is one of the constants of the column lists, never outside input.
    SQLite::Statement st(db, "PRAGMA table_info(" + std::string(table) + ")");
    while (st.executeStep()) {
        if (st.getColumn(1).getString() == column)
            return true;
    }
    return false;
}

// SQLite's ADD COLUMN has no IF NOT EXISTS, so the lookup is what lets a step run again over a
// file that already has some of its columns. Only the name is checked; an existing column keeps
// whatever definition it has.
void addColumns(SQLite::Database& db, const QList<ColumnAdditions>& additions) {
    for (const ColumnAdditions& table : additions) {
        for (const Column& column : table.columns) {
            if (!hasColumn(db, table.table, column.name))
                db.exec("ALTER TABLE " + std::string(table.table) + " ADD COLUMN " + column.name + " " +
                        column.definition);
        }
    }
}

// Shifts of older files get the business day they belong to, by the date of their opening.
void backfillBusinessDays(SQLite::Database& db) {
    // One business day under construction: its key, the opening of its first shift, and the
    // closing it will get if none of its shifts is still open.
    struct Group {
        QString dateKey;
        QString openedAt;
        bool anyOpen = false;
        QString lastClosedAt;
        QStringList shiftIds;
    };
    QList<Group> groups;
    // Shifts that already have a day are skipped, so a second run touches only the rest. The order
    // by opening makes the first shift of a group supply the day's openedAt, and the last closed
    // one in that order its closing time.
    for (const Row& shift : sql::rows(db, "SELECT id, openedAt, closedAt FROM shifts WHERE dayId IS NULL "
                                          "ORDER BY openedAt")) {
        const QString openedAt = shift.value(QStringLiteral("openedAt")).toString();
        const auto instant = parseInstant(openedAt);
        // An opening that cannot be parsed is grouped by its first ten characters, the length of a
        // yyyy-MM-dd date.
        const QString key = instant ? businessDate(*instant, 360) : openedAt.left(10);
        auto group =
            std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.dateKey == key; });
        if (group == groups.end()) {
            groups.append(Group{key, openedAt, false, {}, {}});
            // The append can move the list's storage and the search ended at end(), so the
            // iterator is taken again and points to the new group.
            group = groups.end() - 1;
        }
        const QVariant closedAt = shift.value(QStringLiteral("closedAt"));
        // One open shift is enough to keep the whole day open, whatever the closing times of the
        // others: with two closed shifts and one open, the day is stored without closedAt.
        if (closedAt.isNull())
            group->anyOpen = true;
        else
            group->lastClosedAt = closedAt.toString();
        group->shiftIds.append(shift.value(QStringLiteral("id")).toString());
    }
    for (const Group& group : groups) {
        const QString dayId = newId();
        // The day goes in before its shifts are pointed to it, because shifts.dayId references
        // businessDays(id).
        sql::exec(db, "INSERT INTO businessDays(id, dateKey, openedAt, closedAt) VALUES (?, ?, ?, ?)", dayId,
                  group.dateKey, group.openedAt,
                  group.anyOpen ? std::optional<QString>() : std::optional<QString>(group.lastClosedAt));
        for (const QString& shiftId : group.shiftIds)
            sql::exec(db, "UPDATE shifts SET dayId = ? WHERE id = ?", dayId, shiftId);
    }
}

// Families keyed by readable names ("bebidas") move to UUID keys; the old row stays archived.
void rekeyFamilies(SQLite::Database& db) {
    // Eight lowercase hex digits and a hyphen mark a key as already converted: "bebidas" does not
    // match and gets a new one.
    static const QRegularExpression uuidStart(QStringLiteral("^[0-9a-f]{8}-"));
    for (const Row& family : sql::rows(db, "SELECT id FROM families WHERE active = 1")) {
        const QString oldId = family.value(QStringLiteral("id")).toString();
        if (uuidStart.match(oldId).hasMatch())
            continue;
        const QString id = newId();
        // The copy exists before any product moves to it, so no product points to a missing family
        // in between. The old row is deactivated last, which also keeps it out of the active = 1
        // query on a later run.
        sql::exec(db,
                  "INSERT INTO families(id, name, destination, active, color, position) "
                  "SELECT ?, name, destination, active, color, position FROM families WHERE id = ?",
                  id, oldId);
        sql::exec(db, "UPDATE products SET family = ? WHERE family = ?", id, oldId);
        sql::exec(db, "UPDATE families SET active = 0 WHERE id = ?", oldId);
    }
}

void step2(SQLite::Database& db) {
    execAll(db, step2Statements());
}

void step3(SQLite::Database& db) {
    execAll(db, step3AccountsStatements());
    immutabilityPairs(
        db, {"accountSplits", "installmentPlans", "moneyAdjustments", "paymentCorrections", "refunds"});
    execAll(db, step3DaysStatements());
    // The backfill further down reads and writes shifts.dayId, so the column has to be there
    // first.
    addColumns(db, {{"shifts", {{"dayId", "TEXT REFERENCES businessDays(id)"}}},
                    {"receipts", {{"shiftId", "TEXT REFERENCES shifts(id)"}}}});
    execAll(db, step3DayTriggerStatements());
    immutabilityPairs(db, {"shiftCounts", "dayClosures", "serviceEvents"});
    // This must come before the closed-shift triggers below: it sets dayId on shifts that are
    // already closed, and closed_shift_immutable_update would abort that update.
    backfillBusinessDays(db);
    // The conditions look at OLD.closedAt, so the update that closes a shift or a day still
    // passes, since the old value is null, and every later update or delete is refused.
    execAll(db,
            QList<const char*>{
                "CREATE TRIGGER IF NOT EXISTS closed_shift_immutable_update BEFORE UPDATE ON shifts "
                "WHEN OLD.closedAt IS NOT NULL BEGIN SELECT RAISE(ABORT, 'Turno cerrado inmutable'); END",
                "CREATE TRIGGER IF NOT EXISTS closed_shift_immutable_delete BEFORE DELETE ON shifts "
                "WHEN OLD.closedAt IS NOT NULL BEGIN SELECT RAISE(ABORT, 'Turno cerrado inmutable'); END",
                "CREATE TRIGGER IF NOT EXISTS closed_day_immutable_update BEFORE UPDATE ON businessDays "
                "WHEN OLD.closedAt IS NOT NULL BEGIN SELECT RAISE(ABORT, 'Jornada cerrada inmutable'); END",
                "CREATE TRIGGER IF NOT EXISTS closed_day_immutable_delete BEFORE DELETE ON businessDays "
                "WHEN OLD.closedAt IS NOT NULL BEGIN SELECT RAISE(ABORT, 'Jornada cerrada inmutable'); END",
            });
    addColumns(db, {{"orders", {{"billRequestedAt", "TEXT"}}}});
    execAll(db, step3PaymentOperationsStatements());
    immutabilityPairs(db, {"payments", "paymentOperations", "cashMoves"});
}

void step4(SQLite::Database& db) {
    addColumns(db, step4Columns());
    execAll(db, step4TableStatements());
    immutabilityPairs(db, {"planCancellations", "handoverSignatures", "serviceOperations", "timeEvents"});
    // Each order with a table gets its row in orderTables; OR IGNORE keeps the rows an earlier run
    // already put there.
    db.exec("INSERT OR IGNORE INTO orderTables SELECT id, tableId FROM orders WHERE tableId IS NOT NULL");
    rekeyFamilies(db);
    // Fractions of the room become whole grid units, truncated: x 0.5 and y 0.5 give 500 and 325.
    // A table with either grid value already set keeps its place.
    db.exec("UPDATE diningTables SET gridX = CAST(x * 1000 AS INTEGER), gridY = CAST(y * 650 AS INTEGER) "
            "WHERE gridX = 0 AND gridY = 0");
    execAll(db, step4ClosedAccountTriggers());
}

void step5(SQLite::Database& db) {
    addColumns(db, step5Columns());
    execAll(db, step5Statements());
    // From here on audit takes inserts only, which is all the closing row of upgrade needs.
    immutabilityPairs(db, {"testInvoices", "writeOffs", "audit"});
}

void ensureAll(SQLite::Database& db, UpgradeContext& context, const QList<const char*>& statements) {
    for (const char* statement : statements)
        ensureUpgradeObject(db, context, QString::fromUtf8(statement));
}

void step10(SQLite::Database& db, UpgradeContext& context) {
    ensureAll(db, context, step10TableStatements());
    // A file that already holds the version 12 form of stock_line_add is accepted instead of
    // refused; step 12 does the exchange from the version 10 form.
    ensureUpgradeObject(db, context, QString::fromUtf8(stockLineAddV10),
                        {QString::fromUtf8(stockLineAddV12)});
    ensureAll(db, context, step10TriggerStatements());
}

void step11(SQLite::Database& db, UpgradeContext& context) {
    ensureUpgradeObject(db, context, QString::fromUtf8(stepPlatformTimeInsert));
    db.exec(stepTimeEventBackfill);
}

void step12(SQLite::Database& db, UpgradeContext& context) {
    ensureUpgradeObject(db, context, QString::fromUtf8(tableStockRecipeReservations));
    // The version 10 form is dropped and created anew as version 12; a trigger already in the
    // version 12 form stays as it is.
    ensureUpgradeObject(db, context, QString::fromUtf8(stockLineAddV12), {QString::fromUtf8(stockLineAddV10)},
                        /*replaceKnownTrigger=*/true);
    ensureAll(db, context, step12TriggerStatements());
}

// For each trigger there are four outcomes: a missing one is created, one in the new form is kept,
// one in the form named by `replaces` is exchanged, and any other text stops the upgrade.
void replaceTriggers(SQLite::Database& db, UpgradeContext& context,
                     const QList<TriggerReplacement>& replacements) {
    for (const TriggerReplacement& trigger : replacements)
        ensureUpgradeObject(db, context, QString::fromUtf8(trigger.statement),
                            {QString::fromUtf8(trigger.replaces)},
                            /*replaceKnownTrigger=*/true);
}

void step13(SQLite::Database& db, UpgradeContext& context) {
    replaceTriggers(db, context, step13TriggerReplacements());
    ensureAll(db, context, step13IndexStatements());
}

void step15(SQLite::Database& db, UpgradeContext& context) {
    replaceTriggers(db, context, step15TriggerReplacements());
    ensureAll(db, context, step15Statements());
}

// The counters start from the history of the file; an interrupted run's rows are counted again.
void step16(SQLite::Database& db, UpgradeContext& context) {
    ensureUpgradeObject(db, context, QString::fromUtf8(tableProductSales));
    // The fill is written for an empty table, so whatever rows are there go first.
    db.exec("DELETE FROM productSales");
    db.exec(productSalesFill);
    ensureUpgradeObject(db, context, QString::fromUtf8(tableCatalogueRevision));
    ensureAll(db, context, step16TriggerStatements());
}

// The journal's read tables start from the rows the file holds; an interrupted run fills them again.
void step17(SQLite::Database& db, UpgradeContext& context) {
    ensureAll(db, context, step17TableStatements());
    // The fills run without a check of what the tables hold, so each statement has to bear rows
    // left by an earlier run.
    execAll(db, step17FillStatements());
    ensureAll(db, context, step17TriggerStatements());
}

// The counters and the search start from the documents the file holds; an interrupted run counts
// and fills them again.
void step18(SQLite::Database& db, UpgradeContext& context) {
    ensureAll(db, context, step18IndexStatements());
    ensureUpgradeObject(db, context, QString::fromUtf8(tableDocumentCounters));
    db.exec("DELETE FROM documentCounters");
    db.exec(documentCountersFill);
    ensureAll(db, context, step18TriggerStatements());
    // This statement goes around the acceptance check, so an existing documentSearch is not
    // compared with it, and the statement itself has to tolerate one. The delete then empties the
    // table before the fill.
    db.exec(tableDocumentSearch);
    db.exec("DELETE FROM documentSearch");
    db.exec(documentSearchFill);
    ensureAll(db, context, step18SearchTriggerStatements());
}

// Done shopping entries move to their table; an interrupted run moves what is still in settings.
void step19(SQLite::Database& db, UpgradeContext& context) {
    // The table has to exist before the fill can move entries out of settings into it.
    ensureUpgradeObject(db, context, QString::fromUtf8(tableReplenishmentDone));
    ensureUpgradeObject(db, context, QString::fromUtf8(indexReplenishmentDone));
    execAll(db, step19FillStatements());
    replaceTriggers(db, context, step19TriggerReplacements());
}

void step21(SQLite::Database& db, UpgradeContext& context) {
    addColumns(db, step21Columns());
    replaceTriggers(db, context, step21TriggerReplacements());
    // In an upgrade from before version 18 this also discards the counters step 18 has just
    // filled; each prefix is seeded again when first asked for.
    db.exec("DELETE FROM documentCounters");
}

// An interrupted run links what it had not linked yet.
void step22(SQLite::Database& db, UpgradeContext& context) {
    addColumns(db, step22Columns());
    // The links' table must be in place before the fill writes the units of unfinished jobs into
    // it.
    ensureUpgradeObject(db, context, QString::fromUtf8(tablePrintJobLines));
    ensureAll(db, context, step22Statements());
    execAll(db, step22FillStatements());
}

void step23(SQLite::Database& db, UpgradeContext& context) {
    addColumns(db, step23Columns());
    execAll(db, step23LinkStatements());
    ensureAll(db, context, step23IndexStatements());
}

// A new schema version needs its own case here: without one, upgrade runs the earlier steps and
// then throws at the unknown number.
void runStep(SQLite::Database& db, UpgradeContext& context, int step) {
    switch (step) {
    case 2:
        return step2(db);
    case 3:
        return step3(db);
    case 4:
        return step4(db);
    case 5:
        return step5(db);
    case 6:
        return addColumns(db, step6Columns());
    case 7:
        return execAll(db, step7Statements());
    case 8:
        return execAll(db, step8Statements());
    case 9:
        return ensureAll(db, context, step9Statements());
    case 10:
        return step10(db, context);
    case 11:
        return step11(db, context);
    case 12:
        return step12(db, context);
    case 13:
        return step13(db, context);
    case 14:
        return ensureAll(db, context, step14IndexStatements());
    case 15:
        return step15(db, context);
    case 16:
        return step16(db, context);
    case 17:
        return step17(db, context);
    case 18:
        return step18(db, context);
    case 19:
        return step19(db, context);
    case 20:
        return execAll(db, step20Statements());
    case 21:
        return step21(db, context);
    case 22:
        return step22(db, context);
    case 23:
        return step23(db, context);
    default:
        throw std::logic_error("unknown schema step");
    }
}

} // namespace

// Two statements that differ only in spacing, letter case, identifier quoting, a final semicolon
// or IF NOT EXISTS give the same text. For example, CREATE TABLE IF NOT EXISTS "Foo" (Id TEXT);
// becomes: create table foo ( id text ).
QString normalizedSql(const QString& text) {
    // Quoted forms come first so that each is taken whole, with doubled quotes inside it.
    // Two-character operators come before the single-character fallback, which would split them.
    static const QRegularExpression token(QStringLiteral(
        R"('(?:[^']|'')*'|"(?:[^"]|"")*"|`[^`]*`|\[[^\]]*\]|[A-Za-z_][A-Za-z0-9_]*|!=|<>|>=|<=|\|\||\S)"));
    QStringList tokens;
    auto it = token.globalMatch(text);
    while (it.hasNext()) {
        const QString t = it.next().captured(0);
        const QChar first = t.front();
        // String literals keep their case and quotes, because a different text or value there is a
        // real difference between two statements.
        if (first == QLatin1Char('\''))
            tokens.append(t);
        else if (t.size() >= 2 &&
                 (first == QLatin1Char('"') || first == QLatin1Char('`') || first == QLatin1Char('[')))
            tokens.append(t.mid(1, t.size() - 2).toLower());
        else
            tokens.append(t.toLower());
    }
    if (!tokens.isEmpty() && tokens.last() == QLatin1String(";"))
        tokens.removeLast();
    // SQLite stores the statement without these words, so they must go from the wanted text too.
    // They are looked for right after CREATE and a one-word type.
    if (tokens.size() > 5 && tokens[2] == QLatin1String("if") && tokens[3] == QLatin1String("not") &&
        tokens[4] == QLatin1String("exists"))
        tokens.remove(2, 3);
    return tokens.join(QLatin1Char(' '));
}

// Creates the object if the name is free, keeps it if its SQL equals the wanted or a compatible
// form, exchanges it if it is a known older trigger and that was asked for, and otherwise throws
// before touching it.
void ensureUpgradeObject(SQLite::Database& db, UpgradeContext& context, const QString& statement,
                         const QStringList& compatibleSql, bool replaceKnownTrigger) {
    // The name is read as the second word after CREATE, so statements passed here have to be plain
    // ones: with IF NOT EXISTS the name found would be IF.
    static const QRegularExpression head(QStringLiteral(R"(^\s*CREATE\s+(\w+)\s+(\w+))"),
                                         QRegularExpression::CaseInsensitiveOption);
    const auto match = head.match(statement);
    if (!match.hasMatch())
        throw std::logic_error("not a CREATE statement");
    const QString kind = match.captured(1).toLower();
    const QString name = match.captured(2);

    // SQLite treats object names without regard to case, so the lookup does too; an exact match
    // could miss an object that then makes the CREATE fail.
    const auto existing =
        sql::row(db, "SELECT type, sql FROM sqlite_master WHERE name = ? COLLATE NOCASE", name);
    if (!existing) {
        db.exec(statement.toStdString());
        // Remembered so that a later step of the same run that meets this object does not report
        // it as found in the file.
        context.created.insert(name);
        return;
    }
    const QString stored = normalizedSql(existing->value(QStringLiteral("sql")).toString());
    const QString wanted = normalizedSql(statement);
    const bool sameType = existing->value(QStringLiteral("type")).toString() == kind;
    const bool compatible = std::any_of(compatibleSql.begin(), compatibleSql.end(),
                                        [&](const QString& other) { return normalizedSql(other) == stored; });
    if (!sameType || (stored != wanted && !compatible))
        throw PosException(QStringLiteral("La estructura existente «") + name +
                           QStringLiteral("» no coincide con una versión compatible. No se ha completado la "
                                          "actualización ni borrado ningún dato. Conserva la copia previa y "
                                          "envía el diagnóstico a soporte."));
    // Only triggers are exchanged because they hold no rows; dropping a table would take its data
    // with it. An exchanged trigger is not recorded as accepted, since an older form is what an
    // ordinary upgrade finds.
    if (stored != wanted && replaceKnownTrigger) {
        if (kind != QLatin1String("trigger"))
            throw std::logic_error("Only known triggers may change");
        db.exec(QString(QStringLiteral("DROP TRIGGER \"") + name + QLatin1Char('"')).toStdString());
        db.exec(statement.toStdString());
        return;
    }
    if (!context.created.contains(name))
        context.accepted.insert(name);
}

void createVersion1(SQLite::Database& db) {
    execAll(db, version1Statements());
}

// Runs the steps above `from` up to and including `to`: from 20 to 23 means 21, 22 and 23, and
// nothing when the two are equal.
void upgrade(SQLite::Database& db, int from, int to, const Clock& clock) {
    UpgradeContext context;
    for (int step = 2; step <= to; ++step) {
        if (from < step)
            runStep(db, context, step);
    }
    // An upgrade that found none of its objects already in place leaves no audit row. Objects are
    // accepted from step 9 on, after step 5 has worked on the audit table, so that table exists
    // when the row is needed.
    if (context.accepted.isEmpty())
        return;
    QStringList names(context.accepted.begin(), context.accepted.end());
    std::sort(names.begin(), names.end()); // by character code
    sql::exec(db,
              "INSERT INTO audit(id, actor, action, entity, detail, at) VALUES (?, 'system', "
              "'migrationResumed', ?, ?, ?)",
              newId(), QStringLiteral("schema:%1:%2").arg(from).arg(to),
              QStringLiteral("Actualización retomada con estructuras conocidas: ") +
                  names.join(QStringLiteral(", ")),
              instantText(clock()));
}

namespace {

// The name carries the version this program upgrades to, not the one the file has. For a path
// ending in shop.db it gives shop.db.antes-v23-, the local time and .sqlite; if that is taken, -1,
// -2 and so on go before the extension.
QString freeCopyName(const QString& path, const QDateTime& now) {
    const QString stem = path + QStringLiteral(".antes-v%1-").arg(currentVersion) +
                         now.toLocalTime().toString(QStringLiteral("yyyy-MM-dd_HHmmss"));
    QString name = stem + QStringLiteral(".sqlite");
    for (int n = 1; QFileInfo::exists(name); ++n)
        name = stem + QStringLiteral("-%1.sqlite").arg(n);
    return name;
}

} // namespace

// Reads the version from the file's bytes without opening a database connection, so it takes no
// SQLite lock and rolls nothing back. A version still waiting in a write-ahead log is not seen.
std::optional<int> headerVersion(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray header = file.read(64);
    // The length 16 is given because the signature ends in a zero byte, which would otherwise be
    // left out of the comparison. An empty or short file gives no version.
    if (header.size() < 64 || !header.startsWith(QByteArray("SQLite format 3\0", 16)))
        return std::nullopt;
    // SQLite keeps user_version as four big-endian bytes at offset 60, which is why the read needs
    // 64 bytes.
    return qFromBigEndian<qint32>(header.constData() + 60);
}

// Returns the version the file has and, for versions 1 to 22, copies it first. A missing file
// counts as 0, and a file at the current version or a newer one is returned without a copy.
int backupBeforeMigration(const QString& path, const Clock& clock) {
    if (!QFileInfo::exists(path))
        return 0;
    // Read-write: a transaction cut short leaves a hot journal, which only a connection that may
    // write rolls back; a read-only one reports it as a refusal to write at every start.
    SQLite::Database source(path.toStdString(), SQLite::OPEN_READWRITE);
    // Waits up to five seconds for another connection's lock before giving up.
    source.setBusyTimeout(5000);
    const int version = static_cast<int>(sql::integer(source, "PRAGMA user_version").value_or(0));
    if (version < 1 || version >= currentVersion)
        return version;
    const QString copy = freeCopyName(path, clock());
    // The exception leaves in place of the version, so a caller does not get a number to upgrade
    // from unless the copy was verified.
    if (!verifiedDatabaseCopy(source, copy))
        throw PosException(
            QStringLiteral("La copia previa a la actualización no es válida. No se ha migrado la base."));
    return version;
}

} // namespace norvan::schema
