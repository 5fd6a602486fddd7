/*
 * Builds database files as older schema versions had them, opens them through PosStore::open and
 * checks what the upgrade made of their tables, triggers, rows and backup copy. Most tests seed
 * rows with raw SQL in an inner block, so that the writing connection goes out of scope before the
 * store opens the file, and then query the store's own connection. Tests about kept data read the
 * old file as text first and compare it with the same tables afterwards. A fixed clock is passed
 * where a copy's name or a stored time is checked. Refused upgrades are examined through a
 * separate read-only connection once the open has thrown.
 */
#include "data/documents/document_operations_internal.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/schema_sql.h"
#include "data/store/schema_upgrade.h"
#include "data/store/sql.h"
#include "domain/pos_exception.h"
#include "support/qt_printers.h"
#include "support/schema_files.h"
#include "support/temp_database.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTimeZone>
#include <algorithm>
#include <gmock/gmock.h>

using namespace norvan;
using norvan::test::TempDatabase;
using testing::HasSubstr;

namespace {

// The pattern is anchored at both ends, so the database itself and side files that do not end in
// .sqlite are left out. Sorting is by character code, which puts "-1.sqlite" before ".sqlite" for
// the same moment, because '-' comes before '.'; expected lists must follow that order.
QStringList copiesIn(const TempDatabase& temp) {
    QStringList names =
        QDir(temp.dir()).entryList({QStringLiteral("pos.sqlite.antes-*.sqlite")}, QDir::Files);
    std::sort(names.begin(), names.end());
    return names;
}

// The name of the copy taken before the upgrade at copyMoment(), with what follows the time.
QString copyName(const char* rest = ".sqlite") {
    // The number is the version upgraded to, not the one the file had: a version 11 file also gets
    // currentVersion in its copy's name. The time is written out here, so it must change together
    // with copyMoment().
    return QStringLiteral("pos.sqlite.antes-v%1-2025-03-03_210509").arg(schema::currentVersion) +
           QString::fromLatin1(rest);
}

// 21:05:09 local time on 3 March 2025 (the tests run in Europe/Madrid).
QDateTime copyMoment() {
    // Madrid is one hour ahead of UTC in March, so this moment is 20:05:09 UTC. A copy named by
    // UTC would read 200509 and fail the name checks.
    return QDateTime(QDate(2025, 3, 3), QTime(21, 5, 9), QTimeZone("Europe/Madrid"));
}

// Gives the reference the upgraded files are compared with: the objects of a database the store
// creates from nothing. The store is declared after the folder, so it is destroyed first and the
// folder goes when nothing holds the file open. The returned strings do not depend on either.
QStringList freshSchema() {
    TempDatabase temp;
    auto store = PosStore::open(temp.path());
    return test::schemaObjects(internal(*store).database());
}

// A column the last step adds: an older file's rows had none, so they are compared without it.
bool addedByTheLastStep(const std::string& table, const char* column) {
    // Both names are compared by content and case, and a column counts only together with its
    // table, so a column of the same name elsewhere is still compared. Columns from any other step
    // are not covered here: they show up as extra cells, which the caller must deal with, as the
    // test of the series does for printJobs.
    for (const schema::ColumnAdditions& additions : schema::step23Columns()) {
        for (const schema::Column& added : additions.columns) {
            if (table == additions.table && std::string(column) == added.name)
                return true;
        }
    }
    return false;
}

// The tests compare the whole message, so this text must match the one the upgrade raises to the
// letter, with the object's name between the guillemets.
QString incompatibleSentence(const QString& name) {
    return QStringLiteral("La estructura existente «") + name +
           QStringLiteral("» no coincide con una versión compatible. No se ha completado la actualización ni "
                          "borrado ningún dato. Conserva la copia previa y envía el diagnóstico a soporte.");
}

} // namespace

// Objects found in a file are compared with the known SQL through this normal form, so it decides
// which existing structures an upgrade accepts. It must forgive layout, letter case, identifier
// quotes and IF NOT EXISTS, yet keep any difference in a text literal or an operator.
TEST(SchemaUpgrade, NormalizedSqlIgnoresLayoutButNotLiterals) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    // Operators are compared as written, not by meaning: != and <> do the same in SQL but count as
    // different here. The doubled quote in 'it''s' must not end the literal, or the rest would be
    // lowercased as code. The two bars of || form one token, so "| |" is something else.
    const Case cases[] = {
        {"CREATE TABLE t(a TEXT)", "create   table\n T ( a text ) ;", true},
        {"CREATE TABLE IF NOT EXISTS t(a TEXT)", "CREATE TABLE t(a TEXT)", true},
        {"CREATE TABLE \"t\"(`a` TEXT, [b] INT)", "CREATE TABLE t(a TEXT, b INT)", true},
        {"SELECT 'Abc'", "SELECT 'abc'", false},
        {"SELECT 'it''s'", "select 'it''s'", true},
        {"a != b", "a <> b", false},
        {"a>=b", "a >= b", true},
        {"x || y", "x | | y", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(schema::normalizedSql(QString::fromUtf8(c.a)) ==
                      schema::normalizedSql(QString::fromUtf8(c.b)),
                  c.same)
            << c.a << " vs " << c.b;
    // Fixes the exact output: lower case, one space between tokens, no IF NOT EXISTS and no
    // closing semicolon. Code that splits the text at spaces relies on it, such as the lookup of
    // trigger names below, which takes the third word.
    EXPECT_EQ(schema::normalizedSql(QStringLiteral("CREATE INDEX IF NOT EXISTS i ON t(a);")),
              QStringLiteral("create index i on t ( a )"));
}

// Every older version reaches the same schema as a new file, keeps its rows, and leaves one
// verified copy of itself beside the database.
TEST(SchemaUpgrade, EveryOlderVersionUpgradesToTheCurrentSchemaKeepingItsData) {
    // Read once before the loop, since a new file's schema does not depend on the version being
    // upgraded.
    const QStringList expected = freshSchema();
    for (int version = 1; version < schema::currentVersion; ++version) {
        SCOPED_TRACE(version);
        TempDatabase temp;
        {
            // The same three inserts run against each version from 1 up, so they may name only
            // columns that version 1 already has. Columns that came later are left to the upgrade
            // and checked below.
            auto db = test::createFileAtVersion(temp.path(), version);
            db->exec("INSERT INTO settings(key, value) VALUES ('businessName', 'Bar Antiguo')");
            db->exec("INSERT INTO employees(id, name, role, salt, pinHash, active, failed, lockedUntil) "
                     "VALUES ('e1', 'Ana', 'owner', 's', 'h', 1, 0, 0)");
            db->exec("INSERT INTO orders(id, label, tariff, employeeId, status, createdAt) "
                     "VALUES ('o1', 'Mesa 1', 'salon', 'e1', 'paid', '2024-05-01T12:00:00.000Z')");
        }
        auto store = PosStore::open(temp.path(), test::fixedClock(copyMoment()));
        auto& db = internal(*store).database();
        EXPECT_EQ(sql::integer(db, "PRAGMA user_version"), schema::currentVersion);
        EXPECT_EQ(test::schemaObjects(db), expected);
        EXPECT_EQ(sql::text(db, "SELECT value FROM settings WHERE key = 'businessName'"),
                  QStringLiteral("Bar Antiguo"));
        // The insert gave neither color nor permissions, so these are the values the upgrade
        // supplies for an old row. Joining them with || also catches a NULL, as one NULL part
        // turns the whole text into NULL.
        EXPECT_EQ(sql::text(db, "SELECT name || '/' || color || '/' || permissions FROM employees"),
                  QStringLiteral("Ana/4281559205/{}"));
        EXPECT_EQ(sql::text(db, "SELECT status || '/' || notes FROM orders"), QStringLiteral("paid/[]"));
        // Comparing the full list rather than looking for one name also proves that a file many
        // versions behind is copied once, not once per step.
        EXPECT_EQ(copiesIn(temp), QStringList{copyName()});
        // value(0) gives an empty name when there is no copy, where at(0) would be out of range.
        // The copy must still carry the old version number, which shows that it was taken before
        // the first step ran.
        SQLite::Database copy(temp.filePath(copiesIn(temp).value(0)).toStdString(), SQLite::OPEN_READONLY);
        EXPECT_EQ(sql::integer(copy, "PRAGMA user_version"), version);
        EXPECT_EQ(sql::text(copy, "SELECT value FROM settings WHERE key = 'businessName'"),
                  QStringLiteral("Bar Antiguo"));
    }
}

// The previous version's recipe triggers give way to the forms that let a divided line pass, and a
// closed account stops taking lines; what the file held stays as it was.
TEST(SchemaUpgrade, ThePreviousVersionKeepsItsStockAndGainsTheLineTriggers) {
    TempDatabase temp;
    {
        auto db = test::createFileAtVersion(temp.path(), schema::currentVersion - 1);
        db->exec("INSERT INTO employees(id, name, role, salt, pinHash, active, failed, lockedUntil) "
                 "VALUES ('e1', 'Ana', 'owner', 's', 'h', 1, 0, 0)");
        db->exec("PRAGMA foreign_keys = OFF"); // products of no family
        db->exec("INSERT INTO products(id, name, family, destination, vat, prices, active) VALUES "
                 "('harina', 'Harina', 'f', 'cocina', 10, '{}', 1), ('plato', 'Plato', 'f', 'cocina', 10, "
                 "'{}', 1)");
        db->exec("INSERT INTO stockBuckets VALUES ('harina', 10000, 10000, 1, 1)");
        db->exec("INSERT INTO orders(id, label, tariff, employeeId, status, createdAt) VALUES "
                 "('o1', 'Mesa 1', 'salon', 'e1', 'open', '2024-05-01T12:00:00.000Z'), "
                 "('o2', 'Mesa 2', 'salon', 'e1', 'open', '2024-05-01T12:00:00.000Z')");
        // The recipe takes 100 milli of harina per unit. Quantity and units sent differ on purpose
        // here, 2 against 1, so that the reservation below shows which of them was used.
        db->exec(
            "INSERT INTO lines(id, orderId, productId, name, quantity, sent, unitCents, vat, destination, "
            "note, voided, details) VALUES ('l1', 'o1', 'plato', 'Plato', 2, 1, 900, 10, 'cocina', '', 0, "
            "'{\"stockRecipe\": [{\"product\": \"harina\", \"milli\": 100}]}')");
        // The account is closed while the file is still old; the refused insert at the end of the
        // test needs an account that was closed before the upgrade.
        db->exec("UPDATE orders SET status = 'paid' WHERE id = 'o2'");
    }
    auto store = PosStore::open(temp.path(), test::fixedClock(copyMoment()));
    auto& db = internal(*store).database();
    EXPECT_EQ(sql::integer(db, "PRAGMA user_version"), schema::currentVersion);
    // The reservation holds 2 units, the quantity of the line, not the 1 that was sent.
    EXPECT_EQ(sql::text(db, "SELECT lineId || ':' || units FROM stockRecipeReservations"),
              QStringLiteral("l1:2"));
    // 2 units of 100 milli take 200 from the 10000 in the bucket, which leaves 9800. If the
    // upgrade took the line's stock a second time, this would read 9600.
    EXPECT_EQ(sql::integer(db, "SELECT availableMilli FROM stockBuckets"), 9800);
    for (const schema::TriggerReplacement& trigger : schema::step15TriggerReplacements()) {
        const QString wanted = schema::normalizedSql(QString::fromUtf8(trigger.statement));
        // The normal form starts "create trigger name", so the field at index 2, counting from 0,
        // is the name. It is in lower case by then, while the lookup in sqlite_master tells case
        // apart, so this works for triggers named in lower case. A missing trigger gives an empty
        // text and fails the comparison.
        const QString name = wanted.section(QLatin1Char(' '), 2, 2);
        EXPECT_EQ(
            schema::normalizedSql(
                sql::text(db, "SELECT sql FROM sqlite_master WHERE name = ?", name).value_or(QString())),
            wanted);
    }
    // The new line has no recipe in its details, so stock plays no part in the refusal. The
    // message is checked as well, because another constraint could raise the same exception type
    // for an unrelated reason.
    try {
        db.exec(
            "INSERT INTO lines(id, orderId, productId, name, quantity, sent, unitCents, vat, destination, "
            "note, voided, details) VALUES ('l2', 'o2', 'plato', 'Plato', 1, 0, 900, 10, 'cocina', '', 0, "
            "'{}')");
        ADD_FAILURE() << "a closed account took a line";
    } catch (const SQLite::Exception& refused) {
        EXPECT_THAT(refused.what(), HasSubstr("Registro inmutable"));
    }
}

// The previous version's closed accounts fill the units sold per product; no row of the history
// changes, and accounts that close later add to the counters.
TEST(SchemaUpgrade, ThePreviousVersionFillsTheUnitsSoldFromItsClosedAccounts) {
    TempDatabase temp;
    {
        auto db = test::createFileAtVersion(temp.path(), 15);
        db->exec("INSERT INTO employees(id, name, role, salt, pinHash, active, failed, lockedUntil) "
                 "VALUES ('e1', 'Ana', 'owner', 's', 'h', 1, 0, 0)");
        db->exec("PRAGMA foreign_keys = OFF"); // products of no family
        db->exec("INSERT INTO products(id, name, family, destination, vat, prices, active) VALUES "
                 "('cana', 'Caña', 'f', 'barra', 10, '{}', 1), ('vino', 'Vino', 'f', 'barra', 10, '{}', 1)");
        // Each status doubles as the id of its account and as the start of its lines' ids. The
        // account is stored as open, takes its lines and only then gets its status, because a
        // closed account refuses new lines.
        for (const char* status : {"paid", "writtenOff", "cancelled", "open"}) {
            sql::exec(*db,
                      "INSERT INTO orders(id, label, tariff, employeeId, status, createdAt) "
                      "VALUES (?, 'Mesa', 'barra', 'e1', 'open', '2024-05-01T12:00:00.000Z')",
                      status);
            // Each account gets the same four lines: 3 cana that count, 5 cana marked negative, 7
            // vino voided and 2 vino that count. The amounts differ so that a line counted by
            // mistake shows in the sum. One account that counts therefore adds 3 cana and 2 vino.
            sql::exec(
                *db,
                "INSERT INTO lines(id, orderId, productId, name, quantity, sent, unitCents, vat, "
                "destination, note, voided, details) VALUES "
                "(?1 || '-1', ?1, 'cana', 'Caña', 3, 3, 250, 10, 'barra', '', 0, '{}'), "
                "(?1 || '-2', ?1, 'cana', 'Caña', 5, 5, 250, 10, 'barra', '', 0, '{\"negative\": true}'), "
                "(?1 || '-3', ?1, 'vino', 'Vino', 7, 7, 300, 10, 'barra', '', 1, '{}'), "
                "(?1 || '-4', ?1, 'vino', 'Vino', 2, 2, 300, 10, 'barra', '', 0, '{}')",
                status);
            sql::exec(*db, "UPDATE orders SET status = ?1 WHERE id = ?1", status);
        }
    }
    // Turns the accounts and lines into text, one string per row, so that the old file and the
    // upgraded one can be compared in one step. NULL is written as a word to keep it apart from an
    // empty text, and ordering by id makes the two lists line up. The last step's columns are
    // skipped, since the old file cannot have them.
    const auto contents = [](SQLite::Database& db) {
        QStringList rows;
        for (const char* table : {"orders", "lines"}) {
            SQLite::Statement st(db, std::string("SELECT * FROM ") + table + " ORDER BY id");
            while (st.executeStep()) {
                QStringList cells;
                for (int c = 0; c < st.getColumnCount(); ++c)
                    if (!addedByTheLastStep(table, st.getColumnName(c)))
                        cells.append(st.getColumn(c).isNull()
                                         ? QStringLiteral("NULL")
                                         : QString::fromStdString(st.getColumn(c).getString()));
                rows.append(cells.join(QLatin1Char('|')));
            }
        }
        return rows;
    };
    QStringList before;
    {
        // The old rows are read over a connection of their own that closes with the block, before
        // the store upgrades the same file.
        SQLite::Database old(temp.path().toStdString(), SQLite::OPEN_READONLY);
        before = contents(old);
    }
    auto store = PosStore::open(temp.path(), test::fixedClock(copyMoment()));
    auto& db = internal(*store).database();
    EXPECT_EQ(sql::integer(db, "PRAGMA user_version"), schema::currentVersion);
    const auto counters = [&] {
        QStringList units;
        for (const Row& row :
             sql::rows(db, "SELECT productId || ':' || units AS c FROM productSales ORDER BY 1"))
            units.append(rowText(row, "c"));
        return units;
    };
    // Two of the four accounts count at this point: 2 x 3 = 6 cana and 2 x 2 = 4 vino. The
    // negative and voided lines are left out, not subtracted, and the open account adds its share
    // only when it is paid further down.
    EXPECT_EQ(counters(), (QStringList{QStringLiteral("cana:6"), QStringLiteral("vino:4")}));
    EXPECT_EQ(contents(db), before);

    const auto revision = [&] {
        // An empty table reads as 0 as well, so callers learn more from the steps the number takes
        // than from its first value.
        return sql::integer(db, "SELECT revision FROM catalogueRevision").value_or(0);
    };
    EXPECT_EQ(revision(), 0);
    // Closing the last account adds its 3 cana and 2 vino through the triggers the upgrade
    // installed: 6 + 3 = 9 and 4 + 2 = 6.
    db.exec("UPDATE orders SET status = 'paid' WHERE id = 'open'");
    EXPECT_EQ(counters(), (QStringList{QStringLiteral("cana:9"), QStringLiteral("vino:6")}));
    EXPECT_EQ(revision(), 0); // a sale is no change of the catalogue

    // The order matters. The family comes first because the products name it, and the later
    // updates and deletes work on rows that earlier entries put in. Inserts, updates and deletes
    // of products and settings of the catalogue each get a turn, with an insert and an update for
    // families.
    const char* const catalogueWrites[] = {
        "INSERT INTO families(id, name, destination) VALUES ('f', 'Bebidas', 'barra')",
        "UPDATE families SET name = 'Cervezas' WHERE id = 'f'",
        "UPDATE products SET name = 'Caña grande' WHERE id = 'cana'",
        ("INSERT INTO products(id, name, family, destination, vat, prices, active) VALUES "
         "('agua', 'Agua', 'f', 'barra', 10, '{}', 1)"),
        "DELETE FROM products WHERE id = 'agua'",
        "INSERT INTO catalogueConfigs(id, kind, name, data, active) VALUES ('t1', 'tariff', 'VIP', '{}', 1)",
        "UPDATE catalogueConfigs SET active = 0 WHERE id = 't1'",
        "DELETE FROM catalogueConfigs WHERE id = 't1'",
    };
    qint64 expected = 0;
    for (const char* write : catalogueWrites) {
        SCOPED_TRACE(write);
        // exec() returns the rows changed by the statement itself, without those its triggers
        // changed, so 1 is right even though the revision moves too. The assertion stops the test
        // if a write hits no row, since it would then raise nothing and blame the trigger.
        ASSERT_EQ(db.exec(write), 1);
        // The revision goes up by exactly one per write, from 1 after the first to 8 after the
        // last. A trigger that fired twice would break the next comparison as well.
        EXPECT_EQ(revision(), ++expected);
    }
}

// The previous version's service journal fills the tables its polls read: open tickets, unanswered
// notices and outbox entries, the notes with whether they were read; later rows keep them.
TEST(SchemaUpgrade, ThePreviousVersionIndexesItsServiceJournal) {
    TempDatabase temp;
    {
        auto db = test::createFileAtVersion(temp.path(), 16);
        // Each entry is id, payload and result, and the result names what the row belongs to: the
        // order of a ticket, the ticket of an acknowledgement, the entry a push result answers.
        // The set holds closed and open examples of each kind, a ticket without a notice field, a
        // note whose payload is not JSON and one whose prefix differs in case.
        const char* const rows[][3] = {
            {"kitchen-ticket:done", R"({"order":"A","notice":false})", "A"},
            {"kitchen-ticket:open", R"({"order":"A","notice":false})", "A"},
            {"kitchen-ticket:fix", R"({"order":"A","notice":true})", "A"},
            {"kitchen-ready:done", R"({"employee":"w1","notify":true})", "A"},
            {"kitchen-ticket:seen", R"({"order":"B"})", "B"},
            {"kitchen-ready:seen", R"({"employee":"w1","notify":true})", "B"},
            {"kitchen-ack:w1:seen", "{}", "seen"},
            {"push-outbox:p1", R"({"kind":"notify"})", "w1"},
            {"push-outbox:p2", R"({"kind":"register"})", "d"},
            {"push-result:push-outbox:p1", "{}", "push-outbox:p1"},
            {"staff-message:n1", R"({"sender":"employee:w1","recipient":"windows"})", "windows"},
            {"staff-message:n2", R"({"sender":"employee:w1","recipient":"employee:o1"})", "employee:o1"},
            {"message-read:staff-message:n1", "{}", "staff-message:n1"},
            {"staff-message:bad", "not json", "windows"},
            {"Staff-message:n3", R"({"sender":"employee:w1","recipient":"windows"})", "windows"},
        };
        // The rows go in one by one in this order, and the position column checked below follows
        // it. Sorted by name, "fix" would come before "open".
        for (const auto& row : rows)
            sql::exec(*db, "INSERT INTO serviceOperations(id, payload, result, at) VALUES (?, ?, ?, 'now')",
                      row[0], row[1], row[2]);
    }
    auto store = PosStore::open(temp.path(), test::fixedClock(copyMoment()));
    auto& db = internal(*store).database();
    const auto listed = [&](const char* query) {
        QStringList values;
        for (const Row& row : sql::rows(db, query))
            values.append(rowText(row, "v"));
        return values;
    };
    // "done" and "seen" have a kitchen-ready row and are closed, while "open" and "fix" have none.
    // "fix" is the one with its notice flag set, and "seen", whose payload has no such field,
    // reads as 0.
    EXPECT_EQ(
        listed("SELECT ticketId || ':' || orderId || ':' || notice || ':' || open AS v FROM kitchenTickets "
               "ORDER BY position"),
        (QStringList{QStringLiteral("done:A:0:0"), QStringLiteral("open:A:0:1"), QStringLiteral("fix:A:1:1"),
                     QStringLiteral("seen:B:0:0")}));
    // "seen" is missing because w1 had acknowledged it. For "done" the table holds the id its
    // acknowledgement will have, built from the employee and the ticket, so the later row can be
    // matched by id alone.
    EXPECT_EQ(listed("SELECT readyId || '>' || ackId AS v FROM kitchenOpenAlerts"),
              QStringList{QStringLiteral("kitchen-ready:done>kitchen-ack:w1:done")});
    // p1 has a push result and is no longer open. p2 stays, with notify 0 because its kind is
    // "register".
    EXPECT_EQ(listed("SELECT outboxId || ':' || notify AS v FROM pushOutboxOpen"),
              QStringList{QStringLiteral("push-outbox:p2:0")});
    // The note that is not JSON and the one spelled with a capital S are both left out, so one
    // broken payload does not stop the upgrade and the prefix is matched by case. The note to
    // windows counts as read through its message-read row.
    EXPECT_EQ(
        listed("SELECT noteId || ':' || recipient || ':' || read AS v FROM serviceNotes ORDER BY position"),
        (QStringList{QStringLiteral("staff-message:n1:windows:1"),
                     QStringLiteral("staff-message:n2:employee:o1:0")}));

    // One later row for each table: a ready mark for "open", the awaited acknowledgement of
    // "done", the answer to p2 and the reading of n2. They go in as plain journal rows, so any
    // change in the tables comes from the triggers.
    db.exec("INSERT INTO serviceOperations(id, payload, result, at) VALUES "
            "('kitchen-ready:open', '{\"employee\":null,\"notify\":true}', 'A', 'now'), "
            "('kitchen-ack:w1:done', '{}', 'done', 'now'), "
            "('push-result:push-outbox:p2', '{}', 'push-outbox:p2', 'now'), "
            "('message-read:staff-message:n2', '{}', 'staff-message:n2', 'now')");
    EXPECT_EQ(listed("SELECT ticketId AS v FROM kitchenTickets WHERE open = 1"),
              QStringList{QStringLiteral("fix")});
    // Two things must hold for this to be 0: the acknowledgement removed the alert of "done", and
    // the new ready mark, which asks to notify but names no employee, opened none.
    EXPECT_EQ(sql::integer(db, "SELECT COUNT(*) FROM kitchenOpenAlerts"), 0);
    EXPECT_EQ(sql::integer(db, "SELECT COUNT(*) FROM pushOutboxOpen"), 0);
    EXPECT_EQ(sql::integer(db, "SELECT SUM(read) FROM serviceNotes"), 2);
}

namespace {

// Lists the tables of the file itself, in a fixed order. The underscore in LIKE stands for any one
// character, so the pattern drops each name that starts with "sqlite" and goes on, not just those
// with an underscore.
QStringList tablesOf(SQLite::Database& db) {
    QStringList names;
    for (const Row& table :
         sql::rows(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                       "ORDER BY name"))
        names.append(rowText(table, "name"));
    return names;
}

// Every row of the tables, in key order, as text.
QStringList everyRow(SQLite::Database& db, const QStringList& tables) {
    // The table list comes from the caller, so after an upgrade the tables it added can be left
    // out by passing the old list. Rows are ordered by their first column, which has to tell them
    // apart for two readings to line up.
    QStringList rows;
    for (const QString& table : tables) {
        const std::string name = table.toStdString();
        SQLite::Statement st(db, "SELECT * FROM \"" + name + "\" ORDER BY 1");
        while (st.executeStep()) {
            // The table's name is the first cell, so equal rows of different tables stay distinct.
            // Callers also filter on it, with prefixes such as "audit|" or "printJobs|j2|".
            QStringList cells{QString::fromStdString(name)};
            for (int c = 0; c < st.getColumnCount(); ++c)
                if (!addedByTheLastStep(name, st.getColumnName(c)))
                    cells.append(st.getColumn(c).isNull()
                                     ? QStringLiteral("NULL")
                                     : QString::fromStdString(st.getColumn(c).getString()));
            rows.append(cells.join(QLatin1Char('|')));
        }
    }
    return rows;
}

// An older file's tables and every row of them, read before it is upgraded.
std::pair<QStringList, QStringList> rowsOf(const QString& path) {
    // The table list is returned along with the rows because the reading after the upgrade has to
    // use the same one; a list taken then would include the new tables and the comparison would
    // fail.
    SQLite::Database old(path.toStdString(), SQLite::OPEN_READONLY);
    const QStringList tables = tablesOf(old);
    return {tables, everyRow(old, tables)};
}

// An upgrade may audit what it accepted.
QStringList withoutAudit(QStringList rows) {
    // The bar after the name keeps this from dropping rows of a table whose name merely starts
    // with "audit".
    rows.removeIf([](const QString& row) { return row.startsWith(QStringLiteral("audit|")); });
    return rows;
}

} // namespace

// The previous version keeps every row and gains the counter of each series, started from the
// highest number it holds in any spelling (past six digits, unpadded); later documents raise it.
TEST(SchemaUpgrade, ThePreviousVersionCountsItsSeriesAndKeepsEveryRow) {
    TempDatabase temp;
    {
        auto db = test::createFileAtVersion(temp.path(), 17);
        db->exec("PRAGMA foreign_keys = OFF"); // documents without their accounts
        // As text, PR-7 would be the highest of the PR- numbers; as a number it is PR-1000000, and
        // that one must win. TK25- has digits in its own prefix, which must not be taken for the
        // count. PR-for-FP-3 starts like one series and ends like another, and must raise neither.
        const char* const receipts[] = {"PR-000041", "PR-1000000", "PR-7", "TK25-000500", "PR-for-FP-3"};
        for (const char* number : receipts)
            sql::exec(*db,
                      "INSERT INTO receipts(id, orderId, number, label, total, snapshot, createdAt) "
                      "VALUES (?1, ?1, ?1, 'Mesa', 100, '{}', '2025-01-01T10:00:00.000Z')",
                      QString::fromLatin1(number));
        db->exec("INSERT INTO refunds(id, operationId, receiptId, orderId, number, label, total, snapshot, "
                 "createdAt) VALUES ('f1', 'f1', 'PR-7', 'PR-7', 'DV-000009', 'Mesa', -100, '{}', 'x')");
        db->exec("INSERT INTO customerDocuments(id, operationId, number, kind, receiptId, customer, total, "
                 "snapshot, employeeId, createdAt) VALUES ('c1', 'c1', 'FP-000003', 'factura', 'PR-7', '{}', "
                 "100, '{}', 'e1', 'x')");
        // The FP- series is spread over two tables, with 3 in customerDocuments and 12 here. The
        // counter has to start from the higher of them, whichever table holds it.
        db->exec(
            "INSERT INTO testInvoices(id, number, kind, receiptId, customer, total, snapshot, "
            "employeeId, createdAt) VALUES ('t1', 'FP-000012', 'factura', 'PR-7', '{}', 100, '{}', 'e1', "
            "'x')");
        db->exec("INSERT INTO dayClosures(id, operationId, dayId, number, snapshot, employeeId, at) "
                 "VALUES ('z', 'z', 'd', 'Z-000002', '{}', 'e1', 'x')");
        db->exec(
            "INSERT INTO printJobs(id, destination, content, orderId, status, attempts, error, createdAt) "
            "VALUES ('j1', 'cocina', 'x', 'PR-7', 'submitted', 1, '', 'x'), "
            "('j2', 'cocina', 'x', 'PR-7', 'sending', 1, '', 'x')");
    }
    const auto [tables, rowsBefore] = rowsOf(temp.path());
    // The bound rowsBefore is const, and rows are removed from this list later, so it needs a copy
    // of its own.
    QStringList before = rowsBefore;
    auto store = PosStore::open(temp.path(), test::fixedClock(copyMoment()));
    auto& db = internal(*store).database();
    EXPECT_EQ(sql::integer(db, "PRAGMA user_version"), schema::currentVersion);
    // Each series counts from the highest number it holds in any spelling.
    const auto next = [&](const char* kind, const char* prefix) {
        return internal(*store).transaction([&](SQLite::Database& t) {
            return DocumentOperationsInternal(*store).nextNumber(t, QString::fromLatin1(kind),
                                                                 QString::fromLatin1(prefix));
        });
    };
    // Numbers are padded to six digits but not cut to them: 500 + 1 gives 000501, while 1000000 +
    // 1 gives the seven digits of 1000001. The FP- result is 12 + 1, from the higher of the two
    // tables.
    EXPECT_EQ(next("ticket", "PR-"), QStringLiteral("PR-1000001"));
    EXPECT_EQ(next("ticket", "TK25-"), QStringLiteral("TK25-000501"));
    EXPECT_EQ(next("refund", "DV-"), QStringLiteral("DV-000010"));
    EXPECT_EQ(next("factura", "FP-"), QStringLiteral("FP-000013"));
    EXPECT_EQ(next("z", "Z-"), QStringLiteral("Z-000003"));
    // Only the job cut off while sending changed, as at every start.
    QStringList after = everyRow(db, tables);
    // The notice column is not among those everyRow leaves out, so each job has one more cell than
    // before. The five characters of "|NULL" are taken off, which makes the row equal to its old
    // text and at the same time proves that the new cell was empty.
    for (QString& row : after) {
        // A finished job gains no notice kind.
        if (row.startsWith(QStringLiteral("printJobs|")) && row.endsWith(QStringLiteral("|NULL")))
            row.chop(5);
    }
    const auto cutOff = [](const QString& row) { return row.startsWith(QStringLiteral("printJobs|j2|")); };
    // The sizes are compared before any row is dropped, so a lost j2 or an added audit row would
    // show here even though both are left out of the comparison of texts.
    EXPECT_EQ(after.size(), before.size());
    after.removeIf(cutOff);
    before.removeIf(cutOff);
    EXPECT_EQ(withoutAudit(after), withoutAudit(before));

    // This setting belongs to a connection, so the one made while the file was built does not
    // reach the store's connection and it has to be made again.
    db.exec("PRAGMA foreign_keys = OFF");
    db.exec("INSERT INTO receipts(id, orderId, number, label, total, snapshot, createdAt) "
            "VALUES ('n', 'n', 'PR-1000001', 'Mesa', 100, '{}', 'x'), ('m', 'm', 'PR-000050', 'Mesa', 100, "
            "'{}', 'x')");
    // The insert stored 1000001 first and then 50, and the lower number must not pull the counter
    // back.
    EXPECT_EQ(sql::integer(db, "SELECT highest FROM documentCounters WHERE prefix = 'PR-'"), 1000001);
    EXPECT_EQ(next("ticket", "PR-"), QStringLiteral("PR-1000002"));
}

// Version 19 moves done shopping entries out of settings and keeps every other row; from then on the
// journal lets go only of working records, and only inside a pruning batch, and a confirmed online
// event may lose its payload.
TEST(SchemaUpgrade, ThePreviousVersionKeepsEveryRowAndMovesDoneShoppingEntries) {
    TempDatabase temp;
    {
        auto db = test::createFileAtVersion(temp.path(), 18);
        db->exec("INSERT INTO settings(key, value) VALUES "
                 "('service.replenishment.a', '{\"id\":\"a\",\"done\":false,\"updatedAt\":\"t1\"}'), "
                 "('service.replenishment.b', '{\"id\":\"b\",\"done\":true,\"updatedAt\":\"t2\"}'), "
                 "('businessName', 'Bar Antiguo')");
        // The four rows stand for the cases tried below: op-1 and the print origin may be pruned,
        // while the shift opening and an outbox entry with no push result may not.
        db->exec("INSERT INTO serviceOperations(id, payload, result, at) VALUES "
                 "('op-1', '{\"kind\":\"send\"}', 'ok', 't'), "
                 "('op-2', '{\"kind\":\"openShift\"}', '{}', 't'), "
                 "('push-outbox:x', '{}', '', 't'), ('print-origin:j1', '{}', 'o', 't')");
        db->exec("INSERT INTO platformQueue(id, establishmentId, kind, payload, status) VALUES "
                 "('receipt_1', 'est', 'receipt', '{\"a\":1}', 'confirmed'), "
                 "('receipt_2', 'est', 'receipt', '{\"a\":2}', 'pending')");
    }
    const auto [tables, rowsBefore] = rowsOf(temp.path());
    QStringList before = rowsBefore;
    auto store = PosStore::open(temp.path(), test::fixedClock(copyMoment()));
    auto& db = internal(*store).database();
    EXPECT_EQ(sql::integer(db, "PRAGMA user_version"), schema::currentVersion);
    const QStringList after = withoutAudit(everyRow(db, tables));
    before = withoutAudit(before);
    // The entry as everyRow writes it: table, key and value joined by bars. The value must match
    // the seeded JSON character for character.
    const QString done =
        QStringLiteral("settings|service.replenishment.b|{\"id\":\"b\",\"done\":true,\"updatedAt\":\"t2\"}");
    // removeOne leaves a list as it was when the text is not in it, so the entry is checked for
    // first. With it gone from the old rows, equality then means that no other row left the old
    // tables, the unfinished entry "a" among them.
    ASSERT_TRUE(before.contains(done));
    before.removeOne(done);
    EXPECT_EQ(after, before);
    // The time the entry was done is taken from its updatedAt, "t2".
    EXPECT_EQ(sql::text(db, "SELECT id || '|' || doneAt FROM replenishmentDone"), QStringLiteral("b|t2"));

    // Returns the error text of a refused statement, or an empty text when it ran. A statement
    // that is accepted really changes the data, so the order of the calls below matters.
    const auto refused = [&](const char* statement) {
        try {
            db.exec(statement);
        } catch (const SQLite::Exception& error) {
            return QString::fromUtf8(error.what());
        }
        return QString();
    };
    EXPECT_THAT(refused("DELETE FROM serviceOperations WHERE id = 'op-1'").toStdString(),
                HasSubstr("Registro inmutable"));
    // This row is what marks a pruning batch for the triggers. Without it op-1 was refused just
    // above; with it the same row can be deleted below, while op-2 and the outbox entry are still
    // refused.
    db.exec("INSERT INTO settings(key, value) VALUES ('retention.pruning', '1')");
    EXPECT_THAT(refused("DELETE FROM serviceOperations WHERE id = 'op-2'").toStdString(),
                HasSubstr("Registro inmutable"));
    EXPECT_THAT(refused("DELETE FROM serviceOperations WHERE id = 'push-outbox:x'").toStdString(),
                HasSubstr("Registro inmutable"));
    EXPECT_EQ(refused("DELETE FROM serviceOperations WHERE id IN ('op-1', 'print-origin:j1')"), QString());
    // The payload may be emptied only for a confirmed event, and only emptied: the pending one is
    // refused, and so is putting '{}' in the confirmed one. After the allowed change the status is
    // still locked, so the event cannot go back to pending.
    EXPECT_THAT(refused("UPDATE platformQueue SET payload = '' WHERE id = 'receipt_2'").toStdString(),
                HasSubstr("Evento inmutable"));
    EXPECT_THAT(refused("UPDATE platformQueue SET payload = '{}' WHERE id = 'receipt_1'").toStdString(),
                HasSubstr("Evento inmutable"));
    EXPECT_EQ(refused("UPDATE platformQueue SET payload = '' WHERE id = 'receipt_1'"), QString());
    EXPECT_THAT(refused("UPDATE platformQueue SET status = 'pending' WHERE id = 'receipt_1'").toStdString(),
                HasSubstr("Evento inmutable"));
}

// Version 20 indexes `lines` and `payments` by account once, keeps every row, and each read of
// them by account still goes through an index.
TEST(SchemaUpgrade, ThePreviousVersionKeepsOneIndexByAccountAndEveryRow) {
    TempDatabase temp;
    {
        auto db = test::createFileAtVersion(temp.path(), 19);
        db->exec("INSERT INTO employees(id, name, role, salt, pinHash, active, failed, lockedUntil) "
                 "VALUES ('e1', 'Ana', 'owner', 's', 'h', 1, 0, 0)");
        db->exec("PRAGMA foreign_keys = OFF"); // a product, a shift of no day
        db->exec("INSERT INTO orders(id, label, tariff, employeeId, status, createdAt) "
                 "VALUES ('o1', 'Mesa 1', 'salon', 'e1', 'open', '2024-05-01T12:00:00.000Z')");
        db->exec(
            "INSERT INTO lines(id, orderId, productId, name, quantity, sent, unitCents, vat, destination, "
            "note, voided) VALUES ('l1', 'o1', 'p1', 'Caña', 2, 1, 250, 10, 'barra', '', 0)");
        db->exec("INSERT INTO payments(id, operationId, orderId, shiftId, amount, method, employeeId, at) "
                 "VALUES ('pay1', 'op1', 'o1', 's1', 200, 'cash', 'e1', '2024-05-01T12:30:00.000Z')");
    }
    const auto [tables, before] = rowsOf(temp.path());
    auto store = PosStore::open(temp.path(), test::fixedClock(copyMoment()));
    auto& db = internal(*store).database();
    EXPECT_EQ(sql::integer(db, "PRAGMA user_version"), schema::currentVersion);
    EXPECT_EQ(withoutAudit(everyRow(db, tables)), withoutAudit(before));

    // Names that start with sqlite_ belong to the indexes SQLite makes itself for primary keys and
    // unique columns. They are left out, so the lists hold just the indexes the schema asks for.
    const auto indexesOn = [&](const char* table) {
        QStringList names;
        for (const Row& index :
             sql::rows(db,
                       "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ? "
                       "AND name NOT LIKE 'sqlite_%' ORDER BY name",
                       QString::fromLatin1(table)))
            names.append(rowText(index, "name"));
        return names;
    };
    EXPECT_EQ(indexesOn("lines"), QStringList{QStringLiteral("order_lines")});
    EXPECT_EQ(indexesOn("payments"),
              (QStringList{QStringLiteral("order_payments"), QStringLiteral("payments_at"),
                           QStringLiteral("shift_payments")}));
    // EXPLAIN QUERY PLAN describes how a statement would be run without running it, and its fourth
    // column, index 3, holds the text of each step. All four statements have a single parameter
    // ?1, which is bound here.
    const auto plan = [&](const char* statement) {
        QStringList steps;
        SQLite::Statement st(db, std::string("EXPLAIN QUERY PLAN ") + statement);
        st.bind(1, "o1");
        while (st.executeStep())
            steps.append(QString::fromStdString(st.getColumn(3).getString()));
        return steps.join(QStringLiteral("; "));
    };
    for (const char* read :
         {"SELECT * FROM lines WHERE orderId = ?1 ORDER BY rowid",
          "SELECT * FROM payments WHERE orderId = ?1 ORDER BY at, rowid",
          "SELECT shiftId FROM payments WHERE orderId = ?1 ORDER BY at DESC, rowid DESC LIMIT 1",
          "SELECT COALESCE(SUM(amount), 0) FROM payments WHERE orderId = ?1 GROUP BY orderId"}) {
        SCOPED_TRACE(read);
        const QString steps = plan(read);
        // Either name will do because the loop mixes both tables. SQLite writes USING COVERING
        // INDEX when the index alone answers a query, and these texts do not match that form, so
        // widening an index with more columns could fail this check although the index is still
        // used.
        EXPECT_TRUE(steps.contains(QStringLiteral("USING INDEX order_lines")) ||
                    steps.contains(QStringLiteral("USING INDEX order_payments")))
            << steps.toStdString();
    }
}

// Calls the backup directly, without opening a store. A name already taken must not stop the copy:
// the number goes before the extension, giving "_210509-1.sqlite". The return value is the version
// found in the file, 11, and the older copy stays beside the new one.
TEST(SchemaUpgrade, ASecondCopyInTheSameSecondGetsANumber) {
    TempDatabase temp;
    test::createFileAtVersion(temp.path(), 11);
    // The first copy's name is taken already, as after a failed open a moment earlier.
    QFile taken(temp.filePath(copyName()));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();
    EXPECT_EQ(schema::backupBeforeMigration(temp.path(), test::fixedClock(copyMoment())), 11);
    EXPECT_EQ(copiesIn(temp), (QStringList{copyName("-1.sqlite"), copyName()}));
}

// A business day does not end at midnight: a shift opened in the small hours belongs to the day
// before. The dates are worked out in local time, so the result depends on the tests' time zone.
TEST(SchemaUpgrade, BusinessDaysAreBackfilledFromShiftsByTheirBusinessDate) {
    TempDatabase temp;
    {
        auto db = test::createFileAtVersion(temp.path(), 2);
        db->exec("INSERT INTO employees(id, name, role, salt, pinHash, active, failed, lockedUntil) "
                 "VALUES ('e1', 'Ana', 'owner', 's', 'h', 1, 0, 0)");
        // Madrid: 09:00 and 02:00 of the next night belong to 10 May; 10:00 on 11 May starts a new day.
        db->exec("INSERT INTO shifts(id, openedAt, opening, employeeId, closedAt, counted, expected) VALUES "
                 "('a', '2024-05-10T07:00:00.000Z', 0, 'e1', '2024-05-10T20:00:00.000Z', 0, 0), "
                 "('b', '2024-05-11T00:00:00.000Z', 0, 'e1', NULL, NULL, NULL), "
                 "('c', '2024-05-08T08:00:00.000Z', 0, 'e1', '2024-05-08T22:00:00.000Z', 0, 0)");
    }
    auto store = PosStore::open(temp.path());
    auto& db = internal(*store).database();
    const auto days =
        sql::rows(db, "SELECT id, dateKey, openedAt, closedAt FROM businessDays ORDER BY dateKey");
    // Three shifts make two days. The assertion stops the test here if not, because the lines
    // below index both rows.
    ASSERT_EQ(days.size(), 2);
    EXPECT_EQ(days[0].value("dateKey").toString(), QStringLiteral("2024-05-08"));
    EXPECT_EQ(days[0].value("closedAt").toString(), QStringLiteral("2024-05-08T22:00:00.000Z"));
    EXPECT_EQ(days[1].value("dateKey").toString(), QStringLiteral("2024-05-10"));
    // The day opens with the earlier of its two shifts, "a" at 07:00 UTC.
    EXPECT_EQ(days[1].value("openedAt").toString(), QStringLiteral("2024-05-10T07:00:00.000Z"));
    EXPECT_TRUE(days[1].value("closedAt").isNull()) << "a shift of the day is still open";
    EXPECT_EQ(sql::integer(db, "SELECT COUNT(DISTINCT dayId) FROM shifts WHERE id IN ('a', 'b')"), 1);
    EXPECT_EQ(sql::text(db, "SELECT dayId FROM shifts WHERE id = 'c'"), days[0].value("id").toString());
    // The closed shifts are protected again once the backfill is done.
    EXPECT_THROW(db.exec("UPDATE shifts SET opening = 1 WHERE id = 'a'"), SQLite::Exception);
}

// A family whose key is a readable word is not renamed in place: its row stays as inactive, a new
// active row with a new id takes its name and destination, and its products move over. A family
// that already has a UUID keeps it.
TEST(SchemaUpgrade, ReadableFamilyKeysMoveToNewIdsAndTablesGetGridPositions) {
    TempDatabase temp;
    const QString uuidFamily = QStringLiteral("0a1b2c3d-0000-4000-8000-000000000001");
    {
        auto db = test::createFileAtVersion(temp.path(), 3);
        sql::exec(*db,
                  "INSERT INTO families(id, name, destination) VALUES ('bebidas', 'Bebidas', 'barra'), (?, "
                  "'Cocina', 'cocina')",
                  uuidFamily);
        sql::exec(*db,
                  "INSERT INTO products(id, name, family, destination, vat, prices, active) VALUES "
                  "('p1', 'Caña', 'bebidas', 'barra', 10, '{}', 1), ('p2', 'Tapa', ?, 'cocina', 10, '{}', 1)",
                  uuidFamily);
        db->exec("INSERT INTO rooms(id, name, tariff) VALUES ('r1', 'Salón', 'salon')");
        db->exec(
            "INSERT INTO diningTables(id, roomId, name, x, y, seats) VALUES ('t1', 'r1', '1', 0.5, 0.5, 4)");
        db->exec("INSERT INTO employees(id, name, role, salt, pinHash, active, failed, lockedUntil) "
                 "VALUES ('e1', 'Ana', 'owner', 's', 'h', 1, 0, 0)");
        db->exec("INSERT INTO orders(id, label, tableId, tariff, employeeId, status, createdAt) "
                 "VALUES ('o1', 'Mesa 1', 't1', 'salon', 'e1', 'open', '2024-05-01T12:00:00.000Z')");
        db->exec("INSERT INTO lines(id, orderId, productId, name, quantity, sent, unitCents, vat, "
                 "destination, note, voided) "
                 "VALUES ('l1', 'o1', 'p1', 'Caña', 1, 0, 200, 10, 'barra', '', 0)");
    }
    auto store = PosStore::open(temp.path());
    auto& db = internal(*store).database();
    EXPECT_EQ(sql::integer(db, "SELECT active FROM families WHERE id = 'bebidas'"), 0);
    // The new id is random, so it is found through the product that moved. The pattern wants eight
    // hexadecimal digits and a dash at the start, which the old key "bebidas" cannot match.
    const QString newId = sql::text(db, "SELECT family FROM products WHERE id = 'p1'").value_or(QString());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-")).match(newId).hasMatch())
        << newId.toStdString();
    EXPECT_EQ(
        sql::text(db, "SELECT name || '/' || destination || '/' || active FROM families WHERE id = ?", newId),
        QStringLiteral("Bebidas/barra/1"));
    EXPECT_EQ(sql::text(db, "SELECT family FROM products WHERE id = 'p2'"), uuidFamily);
    // Three rows: the untouched family, the old "bebidas", now inactive, and its replacement.
    EXPECT_EQ(sql::integer(db, "SELECT COUNT(*) FROM families"), 3);
    // Both old fractions are 0.5 but give 500 and 325, so x and y are not converted alike.
    EXPECT_EQ(sql::text(db, "SELECT gridX || ',' || gridY FROM diningTables"), QStringLiteral("500,325"));
    // The account named its table in its own row; the upgrade adds the matching link in
    // orderTables.
    EXPECT_EQ(sql::text(db, "SELECT orderId || '/' || tableId FROM orderTables"), QStringLiteral("o1/t1"));
}

// Time events recorded before the upgrade enter the platform queue once, if the terminal is linked
// and not in training. Each case that expects nothing differs from the first in a single setting,
// so either one alone must be enough to hold the events back.
TEST(SchemaUpgrade, TimeEventsAreQueuedOnlyForALinkedTerminalOutsideTraining) {
    struct Case {
        const char* enabled;
        const char* training;
        qint64 queued;
    };
    for (const Case c : {Case{"1", "false", 1}, Case{"1", "true", 0}, Case{"0", "false", 0}}) {
        TempDatabase temp;
        {
            auto db = test::createFileAtVersion(temp.path(), 10);
            db->exec("INSERT INTO employees(id, name, role, salt, pinHash, active, failed, lockedUntil) "
                     "VALUES ('e1', 'Ana', 'owner', 's', 'h', 1, 0, 0)");
            db->exec("INSERT INTO timeEvents(id, employeeId, kind, effectiveAt, reason, actor, at) "
                     "VALUES ('t1', 'e1', 'in', '2024-05-01T08:00:00.000Z', '', 'e1', "
                     "'2024-05-01T08:00:00.000Z')");
            sql::exec(*db,
                      "INSERT INTO settings(key, value) VALUES ('platform.enabled', ?), ('trainingMode', ?), "
                      "('platform.establishmentId', 'est-1')",
                      c.enabled, c.training);
        }
        auto store = PosStore::open(temp.path());
        auto& db = internal(*store).database();
        EXPECT_EQ(sql::integer(db, "SELECT COUNT(*) FROM platformQueue"), c.queued);
        if (c.queued) {
            const auto row = sql::row(db, "SELECT id, establishmentId, kind, payload FROM platformQueue");
            // The queue id is "time_" plus the event's own id. The employee's name is not in the
            // event and has to be looked up in employees, and an event that corrects no other has
            // a null originalId.
            EXPECT_EQ(row->value("id").toString(), QStringLiteral("time_t1"));
            EXPECT_EQ(row->value("kind").toString(), QStringLiteral("time"));
            const Json payload = parseJson(row->value("payload").toString());
            EXPECT_EQ(payload["employeeName"], "Ana");
            EXPECT_EQ(payload["sequence"], 1);
            EXPECT_TRUE(payload["originalId"].is_null());
        }
    }
}

// An upgrade that finds objects it was about to create goes on when their SQL matches in normal
// form, and leaves one audit row that names them. The comparison must therefore see through a
// different layout and letter case.
TEST(SchemaUpgrade, KnownObjectsFromAnInterruptedUpgradeAreAcceptedAndAudited) {
    TempDatabase temp;
    {
        auto db = test::createFileAtVersion(temp.path(), 11);
        // What a step-12 run that never committed its version left: the same SQL in another layout.
        db->exec(schema::normalizedSql(QString::fromUtf8(schema::tableStockRecipeReservations))
                     .toUpper()
                     .toStdString());
        // For the triggers only the white space around BEGIN changes. Their letter case stays,
        // because any text inside them counts in the comparison.
        for (const char* trigger : schema::step12TriggerStatements())
            db->exec(QString::fromUtf8(trigger)
                         .replace(QStringLiteral(" BEGIN "), QStringLiteral("\n  BEGIN\n"))
                         .toStdString());
    }
    const QDateTime now(QDate(2026, 1, 2), QTime(3, 4, 5), QTimeZone::utc());
    auto store = PosStore::open(temp.path(), test::fixedClock(now));
    auto& db = internal(*store).database();
    EXPECT_EQ(sql::integer(db, "PRAGMA user_version"), schema::currentVersion);
    const auto audit = sql::row(db, "SELECT actor, action, entity, detail, at FROM audit");
    ASSERT_TRUE(audit);
    EXPECT_EQ(audit->value("actor").toString(), QStringLiteral("system"));
    EXPECT_EQ(audit->value("action").toString(), QStringLiteral("migrationResumed"));
    // The entity gives the version the file had and the one it reached. The detail below lists the
    // accepted objects in alphabetical order: six triggers and one table.
    EXPECT_EQ(audit->value("entity").toString(), QStringLiteral("schema:11:%1").arg(schema::currentVersion));
    EXPECT_EQ(
        audit->value("detail").toString(),
        QStringLiteral(
            "Actualización retomada con estructuras conocidas: recipe_add, recipe_cancel, recipe_change, "
            "recipe_delete, recipe_validate, recipe_validate_increase, stockRecipeReservations"));
    EXPECT_EQ(audit->value("at").toString(), QStringLiteral("2026-01-02T03:04:05.000Z"));
    // The version-10 stock trigger was replaced by the current one, which is not "accepted".
    EXPECT_EQ(
        schema::normalizedSql(
            sql::text(db, "SELECT sql FROM sqlite_master WHERE name = 'stock_line_add'").value()),
        schema::normalizedSql(QString::fromUtf8(schema::step13TriggerReplacements().front().statement)));
}

// An object with a known name but other SQL must stop the upgrade with a sentence the user can act
// on, and the file must stay as it was: same version, same objects, no audit row.
TEST(SchemaUpgrade, AnIncompatibleObjectStopsTheUpgradeAndChangesNothing) {
    TempDatabase temp;
    {
        auto db = test::createFileAtVersion(temp.path(), 11);
        db->exec("CREATE TRIGGER recipe_add AFTER INSERT ON lines BEGIN SELECT 1; END");
    }
    // The lambda is called at once so that its read-only connection is closed before the store
    // tries to upgrade the file.
    const QStringList before = [&] {
        SQLite::Database db(temp.path().toStdString(), SQLite::OPEN_READONLY);
        return test::schemaObjects(db);
    }();
    try {
        PosStore::open(temp.path(), test::fixedClock(copyMoment()));
        FAIL() << "the upgrade must stop";
    } catch (const PosException& refusal) {
        EXPECT_EQ(refusal.message(), incompatibleSentence(QStringLiteral("recipe_add")));
    }
    // The open threw before it could return a store, so nobody else could close its connection; it
    // must have let go of the file by itself.
    EXPECT_EQ(test::openHandlesTo(temp.path()), 0);
    {
        // This connection is limited to the block, so that it is closed before the next attempt
        // opens the file.
        SQLite::Database db(temp.path().toStdString(), SQLite::OPEN_READONLY);
        EXPECT_EQ(sql::integer(db, "PRAGMA user_version"), 11);
        EXPECT_EQ(test::schemaObjects(db), before);
        EXPECT_EQ(sql::integer(db, "SELECT COUNT(*) FROM audit"), 0);
    }
    // The next attempt copies again under a new name and fails the same way.
    EXPECT_THROW(PosStore::open(temp.path(), test::fixedClock(copyMoment())), PosException);
    // The clock gives the same second both times, so the second copy is told apart by its number,
    // not by its time.
    EXPECT_EQ(copiesIn(temp).size(), 2);
}

// A check by name alone would not be enough: in SQLite, CREATE TABLE IF NOT EXISTS does nothing
// and reports no error when a view holds the name. The upgrade has to look at the object itself
// and refuse it.
TEST(SchemaUpgrade, AnObjectOfAnotherKindUnderAKnownNameIsIncompatible) {
    TempDatabase temp;
    {
        auto db = test::createFileAtVersion(temp.path(), 8);
        db->exec("CREATE VIEW platformQueue AS SELECT 1");
    }
    try {
        PosStore::open(temp.path());
        FAIL();
    } catch (const PosException& refusal) {
        EXPECT_EQ(refusal.message(), incompatibleSentence(QStringLiteral("platformQueue")));
    }
}

// Step two has no tolerance for what is already there: even an index it would create itself raises
// SQLite's own error, not a PosException. The version stays at 1 and no writeOffs table remains,
// so a failed upgrade leaves no half of its work behind.
TEST(SchemaUpgrade, StepTwoRefusesObjectsThatAlreadyExist) {
    TempDatabase temp;
    {
        auto db = test::createFileAtVersion(temp.path(), 1);
        db->exec("CREATE INDEX shift_payments ON payments(shiftId, at)");
    }
    EXPECT_THROW(PosStore::open(temp.path()), SQLite::Exception);
    SQLite::Database db(temp.path().toStdString(), SQLite::OPEN_READONLY);
    EXPECT_EQ(sql::integer(db, "PRAGMA user_version"), 1);
    EXPECT_EQ(sql::integer(db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'writeOffs'"), 0);
}

// The rows an authorisation may be named beside gain an empty authoriser and keep what they held.
TEST(SchemaUpgrade, TheRowsThatNameAnAuthoriserKeepTheirData) {
    TempDatabase temp;
    {
        auto db = test::createFileAtVersion(temp.path(), 20);
        // The rows name accounts, shifts and employees that are not in the file, which the foreign
        // keys would refuse.
        db->exec("PRAGMA foreign_keys = OFF");
        db->exec("INSERT INTO serviceEvents(id, orderId, shiftId, kind, amount, reason, employeeId, at) "
                 "VALUES ('ev', 'o', 's', 'void', 120, 'r', 'w', 't')");
        db->exec("INSERT INTO moneyAdjustments(id, operationId, kind, sourceId, orderId, shiftId, method, "
                 "amount, reason, employeeId, at) VALUES ('ad', 'op', 'refund', 'x', 'o', 's', 'cash', -100, "
                 "'r', 'w', 't')");
        db->exec("INSERT INTO cashMoves(id, shiftId, amount, reason, employeeId, at) "
                 "VALUES ('mv', 's', 500, 'r', 'w', 't')");
        db->exec(
            "INSERT INTO drawerEvents(id, operationId, kind, orderId, shiftId, printerId, result, reason, "
            "employeeId, at) VALUES ('dr', 'op', 'noSale', NULL, 's', 'p', 'sent', 'r', 'w', 't')");
        db->exec(
            "INSERT INTO paymentCorrections(id, paymentId, oldMethod, newMethod, reason, employeeId, at) "
            "VALUES ('co', 'pay', 'cash', 'card', 'r', 'w', 't')");
    }
    auto store = PosStore::open(temp.path(), test::fixedClock(copyMoment()));
    auto& db = internal(*store).database();
    const std::pair<const char*, const char*> rows[] = {{"serviceEvents", "ev/w/1"},
                                                        {"moneyAdjustments", "ad/w/1"},
                                                        {"cashMoves", "mv/w/1"},
                                                        {"drawerEvents", "dr/w/1"},
                                                        {"paymentCorrections", "co/w/1"}};
    for (const auto& [table, row] : rows) {
        // IS NULL gives 1 or 0, so "ev/w/1" means that the row and its employee were kept and the
        // authoriser is empty. Joining the column itself would turn the whole text into NULL.
        const std::string read =
            std::string("SELECT id || '/' || employeeId || '/' || (authorisedBy IS NULL) FROM ") + table;
        EXPECT_EQ(sql::text(db, read.c_str()), QString::fromLatin1(row)) << table;
    }
}

// An older file's unfinished jobs are linked once: a round's ticket of an open account to its
// destination's lines of the round stamped last in the minute before it, when no ticket of its
// own came between; a notice known by the heading a notice starts with, whatever an account is
// called. Finished jobs, a closed account's, and one whose round left the account stay unlinked.
TEST(SchemaUpgrade, ThePreviousVersionLinksItsUnfinishedTicketsToTheirLines) {
    TempDatabase temp;
    {
        auto db = test::createFileAtVersion(temp.path(), 21);
        db->exec("PRAGMA foreign_keys = OFF");
        db->exec("INSERT INTO orders(id, label, tariff, employeeId, status, createdAt) VALUES "
                 "('o1', 'Mesa 4', 'salon', 'e1', 'open', '2026-05-15T19:00:00.000Z'), "
                 "('o2', 'Cancela 2', 'salon', 'e1', 'open', '2026-05-15T19:00:00.000Z'), "
                 "('o3', 'Mesa 9', 'salon', 'e1', 'open', '2026-05-15T19:00:00.000Z'), "
                 "('o4', 'Mesa 6', 'salon', 'e1', 'open', '2026-05-15T19:00:00.000Z')");
        // Puts the values straight into the SQL, so they must not contain a single quote. The time
        // goes into the JSON details as roundAt, which is what the upgrade matches tickets by.
        const auto line = [&](const char* id, const char* orderId, const char* destination,
                              const char* roundAt) {
            db->exec("INSERT INTO lines(id, orderId, productId, name, quantity, sent, unitCents, vat, "
                     "destination, note, voided, details) VALUES ('" +
                     std::string(id) + "', '" + orderId + "', 'p1', 'Plato', 2, 2, 500, 10, '" + destination +
                     "', '', 0, '{\"roundAt\":\"" + roundAt + "\"}')");
        };
        line("bravas", "o1", "cocina", "2026-05-15T20:00:00.000Z");
        line("cana", "o1", "barra", "2026-05-15T20:30:00.000Z");
        line("croquetas", "o1", "cocina", "2026-05-15T20:30:00.000Z");
        line("tortilla", "o2", "cocina", "2026-05-15T20:30:00.000Z");
        line("flan", "o3", "cocina", "2026-05-15T20:30:00.000Z");
        line("pan", "o4", "cocina", "2026-05-15T21:00:00.000Z");
        // The destination is fixed to cocina, so "cana", a line of the same account and round but
        // for the bar, must not appear in any link.
        const auto job = [&](const char* id, const char* orderId, const char* status, const char* content,
                             const char* at) {
            db->exec("INSERT INTO printJobs(id, destination, content, orderId, status, attempts, error, "
                     "createdAt) VALUES ('" +
                     std::string(id) + "', 'cocina', '" + content + "', '" + orderId + "', '" + status +
                     "', 1, 'x', '" + at + "')");
        };
        // Closed only now, after its line went in, because a closed account takes no more lines.
        db->exec("UPDATE orders SET status = 'paid' WHERE id = 'o3'");
        // Printed 4 ms after the round of 20:30, so it is linked to croquetas, the kitchen line of
        // that round. "late" has the same account and may still print, but at 20:40 the last round
        // is ten minutes old, too far back to be its own.
        job("round", "o1", "pending", "Mesa 4\n2 x Croquetas", "2026-05-15T20:30:00.004Z");
        job("printed", "o1", "submitted", "Mesa 4\n2 x Bravas", "2026-05-15T20:00:00.002Z");
        job("late", "o1", "uncertain", "Mesa 4\n2 x Bravas", "2026-05-15T20:40:00.000Z");
        job("void", "o1", "pending", "ANULACIÓN · Mesa 4\n1 x Croquetas", "2026-05-15T20:35:00.000Z");
        job("cancel", "o1", "uncertain", "CANCELADA · Mesa 4", "2026-05-15T20:36:00.000Z");
        // This heading begins with the same word as the plain modifications below, so it has to be
        // recognised as an allergy notice before the shorter heading is tried. The plain one is
        // followed by a line break in one job and by a dot in the next, and both must be
        // recognised.
        job("allergy", "o1", "pending", "MODIFICACIÓN DE ALERGIA\nMesa 4\n⚠ CLIENTE CON ALERGIA: Soja",
            "2026-05-15T20:37:00.000Z");
        job("note", "o1", "pending", "MODIFICACIÓN\nMesa 4\n1 x Croquetas\nNOTA: sin sal",
            "2026-05-15T20:38:00.000Z");
        job("notes", "o1", "pending", "MODIFICACIÓN · Mesa 4\nNOTAS DE LA CUENTA: Sin prisa",
            "2026-05-15T20:39:00.000Z");
        // The account's name looks much like the heading of a cancellation but is not one, so this
        // is an ordinary ticket and gets its link to tortilla.
        job("named", "o2", "pending", "Cancela 2\n2 x Tortilla", "2026-05-15T20:30:00.004Z");
        job("closed", "o3", "pending", "Mesa 9\n2 x Flan", "2026-05-15T20:30:00.004Z");
        // Mesa 6: its bread printed; a later round's units went to another account before the upgrade.
        job("bread", "o4", "submitted", "Mesa 6\n2 x Pan", "2026-05-15T21:00:00.003Z");
        // The round of 21:00:00 lies within the minute before this job, but "bread" was made in
        // between and is that round's ticket. Without that check this job would be linked to
        // "pan", which it does not contain.
        job("moved", "o4", "pending", "Mesa 6\n1 x Bocadillo", "2026-05-15T21:00:30.004Z");
    }
    auto store = PosStore::open(temp.path(), test::fixedClock(copyMoment()));
    auto& db = internal(*store).database();
    QStringList linked;
    for (const Row& row :
         sql::rows(db, "SELECT jobId || ':' || lineId || ':' || units AS link FROM printJobLines "
                       "ORDER BY 1"))
        linked.append(rowText(row, "link"));
    // Two of the twelve jobs get a link, each with the 2 units of its line. The others are
    // notices, already printed, of a closed account, or without a round of their own.
    EXPECT_EQ(linked, (QStringList{"named:tortilla:2", "round:croquetas:2"}));
    // A NULL notice is shown as "-", because joining it as it is would turn the whole text into
    // NULL and lose the job's id.
    QStringList notices;
    for (const Row& row : sql::rows(db, "SELECT id || ':' || COALESCE(notice, '-') AS kind FROM printJobs "
                                        "ORDER BY id"))
        notices.append(rowText(row, "kind"));
    EXPECT_EQ(notices, (QStringList{"allergy:allergy", "bread:-", "cancel:cancelledAccount", "closed:-",
                                    "late:-", "moved:-", "named:-", "note:modification", "notes:modification",
                                    "printed:-", "round:-", "void:voidedUnits"}));
}

// A file whose every ticket kept its links loses those of the tickets that printed; one that may
// still print keeps its own, and every job stays.
TEST(SchemaUpgrade, ThePreviousVersionForgetsThePrintedTicketsLinksAndKeepsItsPreBills) {
    TempDatabase temp;
    {
        auto db = test::createFileAtVersion(temp.path(), 22);
        db->exec("PRAGMA foreign_keys = OFF");
        // Each status is also the id of its job, so the links below still tell what the job's
        // status was in the old file, even for the one found as sending, whose status changes when
        // the store opens. Each job has two links with different units.
        for (const char* status : {"pending", "sending", "uncertain", "submitted", "confirmed"}) {
            const std::string id(status);
            db->exec("INSERT INTO printJobs(id, destination, content, orderId, status, attempts, error, "
                     "createdAt) VALUES ('" +
                     id + "', 'cocina', 'Mesa 4', 'o1', '" + id + "', 1, '', '2026-05-15T20:00:00.000Z')");
            db->exec("INSERT INTO printJobLines(jobId, lineId, units) VALUES ('" + id + "', 'a', 1), ('" +
                     id + "', 'b', 2)");
        }
        db->exec(
            "INSERT INTO orders(id, label, tariff, employeeId, status, createdAt, billRequestedAt) VALUES "
            "('o1', 'Mesa 4', 'salon', 'e1', 'open', '2026-05-15T19:00:00.000Z', "
            "'2026-05-15T20:30:00.000Z')");
    }
    auto store = PosStore::open(temp.path(), test::fixedClock(copyMoment()));
    auto& db = internal(*store).database();
    EXPECT_EQ(sql::integer(db, "PRAGMA user_version"), schema::currentVersion);
    QStringList linked;
    for (const Row& row :
         sql::rows(db, "SELECT jobId || ':' || lineId || ':' || units AS link FROM printJobLines ORDER BY 1"))
        linked.append(rowText(row, "link"));
    // The jobs stored as submitted and confirmed lose both of their links. The other three may
    // still print and keep theirs with the units unchanged.
    EXPECT_EQ(linked, (QStringList{"pending:a:1", "pending:b:2", "sending:a:1", "sending:b:2",
                                   "uncertain:a:1", "uncertain:b:2"}));
    EXPECT_EQ(sql::integer(db, "SELECT COUNT(*) FROM printJobs"), 5);
    // A pre-bill printed before its total was kept states nothing to compare with.
    EXPECT_EQ(sql::integer(db, "SELECT COUNT(*) FROM orders WHERE billRequestedAt IS NOT NULL AND "
                               "billRequestedTotal IS NULL"),
              1);
}
