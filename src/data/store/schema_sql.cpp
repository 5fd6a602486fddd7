/*
 * Supplies the SQL texts that create and upgrade the SQLite store, grouped by schema step as lists
 * of tables, added columns, indexes, triggers, replacements and fills; nothing here runs them.
 * Macros paste shared conditions into the texts at compile time, so a trigger and the fill that
 * prepares its table judge rows alike. Once installed, the triggers carry the data on by
 * themselves: lines move stock, documents feed the platform queue, counters and search, and
 * journal rows feed the kitchen, push and note tables. A step's tables and columns must exist
 * before its fills and indexes. Replacement pairs put the new trigger text first and the text it
 * supersedes second.
 */
#include "data/store/schema_sql.h"

// The CREATE texts are kept exactly as each version wrote them: upgrades compare them token by
// token with what a file already holds, and statements that insert by position rely on the
// column order.

namespace norvan::schema {

namespace {

// Repeated inside the stock triggers.
#define NOW_UTC "strftime('%Y-%m-%dT%H:%M:%fZ','now')"
// Without the settings row the subquery gives NULL, the comparison is NULL too, and a CASE WHEN
// built on it falls through to its next branch: a missing setting counts as switched off.
#define TRANSIENT_VOIDING "(SELECT value FROM settings WHERE key = 'stock.transientVoiding') = '1'"
// The argument is an SQL expression pasted in as text, such as r.productId. The join makes a
// bucket whose product is gone unusable, and a NULL product matches nothing, so NOT in front of
// this is then true. The amount left is not looked at: an empty bucket is still usable.
#define USABLE_BUCKET(product)                                                                               \
    "EXISTS (SELECT 1 FROM stockBuckets b JOIN products p ON p.id = b.productId WHERE b.productId "          \
    "= " product " AND b.ready = 1 AND p.active = 1 AND p.soldOut = 0)"
// A missing platform.enabled row leaves the condition NULL, so the trigger stays quiet. A missing
// trainingMode row must not do the same, hence the COALESCE: '' differs from 'true' and lets the
// event through. The text is a bare AND chain, so joining it to an OR needs parentheses.
#define PLATFORM_ON                                                                                          \
    "(SELECT value FROM settings WHERE key = 'platform.enabled') = '1' AND "                                 \
    "COALESCE((SELECT value FROM settings WHERE key = 'trainingMode'), '') != 'true'"
// The tail of a SELECT whose column list names `value`. When the establishment is not set it
// yields no row, so the INSERT built on it queues nothing instead of failing on the NOT NULL
// column.
#define ESTABLISHMENT "FROM settings WHERE key = 'platform.establishmentId'"

// Kept units of a line: none when it was served at the bar, else what went to preparation.
#define KEPT_PLAIN(l)                                                                                        \
    "(CASE WHEN json_valid(" l ".details) AND json_extract(" l                                               \
    ".details, '$.servedLocally') = 1 THEN 0 ELSE " l ".sent END)"
// Unlike KEPT_PLAIN this has no json_valid guard, so malformed details raise an error and abort
// the statement. A line of 5 with 3 sent keeps 3 units, or 0 when servedLocally is true, which
// json_extract reads as 1.
#define KEPT_RECIPE(l)                                                                                       \
    "(CASE WHEN json_extract(" l ".details, '$.servedLocally') = 1 THEN 0 ELSE " l ".sent END)"
// json_array_length is NULL when the member is absent and 0 when it is not an array; COALESCE
// turns the first into 0 too, so both read as no recipe rather than as an unknown condition.
#define HAS_RECIPE(l) "COALESCE(json_array_length(" l ".details, '$.stockRecipe'), 0) > 0"
// A returned unit (`negative` exactly true) takes part in no stock; details that are not JSON
// read as a plain line here, as they do for the kept units.
#define NOT_NEGATIVE(l)                                                                                      \
    "(CASE WHEN json_valid(" l ".details) THEN json_type(" l ".details, '$.negative') END) IS NOT 'true'"

} // namespace

// The list is built on the first call and lives until the program ends, so the returned reference
// and its literals stay valid; the other list getters work the same way. Plain CREATE makes a
// second run on the same file fail. Tables come first because SQLite refuses an index or trigger
// on a table that does not exist yet.
const QList<const char*>& version1Statements() {
    // Some rules live only in the constraints. single_open_shift indexes the constant 1 for shifts
    // not yet closed, so a second open shift clashes with the first; occupied_table allows one
    // open order per table and ignores orders without one. UNIQUE(operationId,method) lets a
    // payment operation write one cash and one card row, but not two of either. sent may not
    // exceed quantity, so shrinking a line below its sent units has to lower both in one UPDATE.
    static const QList<const char*> statements = {
        "CREATE TABLE settings(key TEXT PRIMARY KEY, value TEXT NOT NULL)",
        "CREATE TABLE employees(id TEXT PRIMARY KEY, name TEXT NOT NULL, role TEXT NOT NULL, salt TEXT NOT "
        "NULL, "
        "pinHash TEXT NOT NULL, active INTEGER NOT NULL, failed INTEGER NOT NULL, lockedUntil INTEGER NOT "
        "NULL)",
        "CREATE TABLE audit(id TEXT PRIMARY KEY, actor TEXT NOT NULL, action TEXT NOT NULL, entity TEXT NOT "
        "NULL, "
        "detail TEXT NOT NULL, at TEXT NOT NULL)",
        "CREATE TABLE families(id TEXT PRIMARY KEY, name TEXT NOT NULL, destination TEXT NOT NULL)",
        "CREATE TABLE products(id TEXT PRIMARY KEY, name TEXT NOT NULL, family TEXT NOT NULL REFERENCES "
        "families(id), "
        "destination TEXT NOT NULL, vat INTEGER NOT NULL, prices TEXT NOT NULL, active INTEGER NOT NULL)",
        "CREATE TABLE rooms(id TEXT PRIMARY KEY, name TEXT NOT NULL, tariff TEXT NOT NULL)",
        "CREATE TABLE diningTables(id TEXT PRIMARY KEY, roomId TEXT NOT NULL REFERENCES rooms(id), name TEXT "
        "NOT NULL, "
        "x REAL NOT NULL, y REAL NOT NULL, seats INTEGER NOT NULL)",
        "CREATE TABLE orders(id TEXT PRIMARY KEY, label TEXT NOT NULL, tableId TEXT REFERENCES "
        "diningTables(id), "
        "tariff TEXT NOT NULL, employeeId TEXT NOT NULL REFERENCES employees(id), status TEXT NOT NULL, "
        "createdAt TEXT NOT NULL)",
        "CREATE TABLE lines(id TEXT PRIMARY KEY, orderId TEXT NOT NULL REFERENCES orders(id), "
        "productId TEXT NOT NULL REFERENCES products(id), name TEXT NOT NULL, "
        "quantity INTEGER NOT NULL CHECK(quantity > 0), sent INTEGER NOT NULL CHECK(sent >= 0 AND sent <= "
        "quantity), "
        "unitCents INTEGER NOT NULL CHECK(unitCents >= 0), vat INTEGER NOT NULL, destination TEXT NOT NULL, "
        "note TEXT NOT NULL, voided INTEGER NOT NULL)",
        "CREATE TABLE printJobs(id TEXT PRIMARY KEY, destination TEXT NOT NULL, content TEXT NOT NULL, "
        "orderId TEXT NOT NULL REFERENCES orders(id), status TEXT NOT NULL, attempts INTEGER NOT NULL, "
        "error TEXT NOT NULL, createdAt TEXT NOT NULL)",
        "CREATE TABLE outbox(id TEXT PRIMARY KEY, kind TEXT NOT NULL, payload TEXT NOT NULL, status TEXT NOT "
        "NULL, "
        "createdAt TEXT NOT NULL)",
        "CREATE TABLE shifts(id TEXT PRIMARY KEY, openedAt TEXT NOT NULL, opening INTEGER NOT NULL, "
        "employeeId TEXT NOT NULL REFERENCES employees(id), closedAt TEXT, counted INTEGER, expected "
        "INTEGER)",
        "CREATE TABLE cashMoves(id TEXT PRIMARY KEY, shiftId TEXT NOT NULL REFERENCES shifts(id), "
        "amount INTEGER NOT NULL, reason TEXT NOT NULL, employeeId TEXT NOT NULL REFERENCES employees(id), "
        "at TEXT NOT NULL)",
        "CREATE TABLE payments(id TEXT PRIMARY KEY, operationId TEXT NOT NULL, "
        "orderId TEXT NOT NULL REFERENCES orders(id), shiftId TEXT NOT NULL REFERENCES shifts(id), "
        "amount INTEGER NOT NULL CHECK(amount > 0), method TEXT NOT NULL, "
        "employeeId TEXT NOT NULL REFERENCES employees(id), at TEXT NOT NULL, UNIQUE(operationId,method))",
        "CREATE TABLE receipts(id TEXT PRIMARY KEY, orderId TEXT NOT NULL UNIQUE REFERENCES orders(id), "
        "number TEXT NOT NULL UNIQUE, label TEXT NOT NULL, total INTEGER NOT NULL, snapshot TEXT NOT NULL, "
        "createdAt TEXT NOT NULL)",
        "CREATE UNIQUE INDEX occupied_table ON orders(tableId) WHERE status = 'open' AND tableId IS NOT NULL",
        "CREATE INDEX order_lines ON lines(orderId)",
        "CREATE UNIQUE INDEX single_open_shift ON shifts((1)) WHERE closedAt IS NULL",
        "CREATE TRIGGER receipts_immutable_update BEFORE UPDATE ON receipts "
        "BEGIN SELECT RAISE(ABORT, 'Receipt is immutable'); END",
        "CREATE TRIGGER receipts_immutable_delete BEFORE DELETE ON receipts "
        "BEGIN SELECT RAISE(ABORT, 'Receipt is immutable'); END",
    };
    return statements;
}

// The UNIQUE orderId allows one write-off per account, and its amount may be 0. Both indexes lead
// with the shift and continue with the time, so one shift's rows come out in time order without a
// sort.
const QList<const char*>& step2Statements() {
    static const QList<const char*> statements = {
        "CREATE TABLE writeOffs(id TEXT PRIMARY KEY, orderId TEXT NOT NULL UNIQUE REFERENCES orders(id), "
        "total INTEGER NOT NULL, paid INTEGER NOT NULL, amount INTEGER NOT NULL CHECK(amount >= 0), "
        "reason TEXT NOT NULL, employeeId TEXT NOT NULL REFERENCES employees(id), at TEXT NOT NULL)",
        "CREATE INDEX shift_payments ON payments(shiftId, at)",
        "CREATE INDEX shift_cash_moves ON cashMoves(shiftId, at)",
    };
    return statements;
}

// IF NOT EXISTS lets the list run again over a file that has some of these tables, but it does not
// compare their columns. A refund total must be below 0, and its UNIQUE operationId rejects a
// repeated refund. moneyAdjustments has no such rule, so one operation may write several rows.
const QList<const char*>& step3AccountsStatements() {
    static const QList<const char*> statements = {
        "CREATE TABLE IF NOT EXISTS accountSplits(id TEXT PRIMARY KEY, sourceId TEXT NOT NULL REFERENCES "
        "orders(id), "
        "childId TEXT NOT NULL REFERENCES orders(id), selection TEXT NOT NULL, "
        "employeeId TEXT NOT NULL REFERENCES employees(id), at TEXT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS installmentPlans(orderId TEXT PRIMARY KEY REFERENCES orders(id), "
        "amount INTEGER NOT NULL CHECK(amount > 0), parts INTEGER NOT NULL CHECK(parts >= 2), at TEXT NOT "
        "NULL)",
        "CREATE TABLE IF NOT EXISTS moneyAdjustments(id TEXT PRIMARY KEY, operationId TEXT NOT NULL, "
        "kind TEXT NOT NULL, sourceId TEXT NOT NULL, orderId TEXT NOT NULL REFERENCES orders(id), "
        "shiftId TEXT NOT NULL REFERENCES shifts(id), method TEXT NOT NULL, amount INTEGER NOT NULL, "
        "reason TEXT NOT NULL, employeeId TEXT NOT NULL REFERENCES employees(id), at TEXT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS paymentCorrections(id TEXT PRIMARY KEY, "
        "paymentId TEXT NOT NULL REFERENCES payments(id), oldMethod TEXT NOT NULL, newMethod TEXT NOT NULL, "
        "reason TEXT NOT NULL, employeeId TEXT NOT NULL REFERENCES employees(id), at TEXT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS refunds(id TEXT PRIMARY KEY, operationId TEXT NOT NULL UNIQUE, "
        "receiptId TEXT REFERENCES receipts(id), orderId TEXT NOT NULL REFERENCES orders(id), "
        "number TEXT NOT NULL UNIQUE, label TEXT NOT NULL, total INTEGER NOT NULL CHECK(total < 0), "
        "snapshot TEXT NOT NULL, createdAt TEXT NOT NULL)",
        "CREATE INDEX IF NOT EXISTS adjustment_cash ON moneyAdjustments(shiftId, method)",
    };
    return statements;
}

// Each open day is indexed under the same constant 1, so inserting a second day with closedAt NULL
// fails until the first one is closed. Closed days leave the index and may be as many as needed.
const QList<const char*>& step3DaysStatements() {
    static const QList<const char*> statements = {
        "CREATE TABLE IF NOT EXISTS businessDays(id TEXT PRIMARY KEY, dateKey TEXT NOT NULL, "
        "openedAt TEXT NOT NULL, closedAt TEXT)",
        "CREATE UNIQUE INDEX IF NOT EXISTS one_business_day ON businessDays((1)) WHERE closedAt IS NULL",
    };
    return statements;
}

// Holds tables only. A business day can have one closure, since dayId is UNIQUE, whereas a shift
// may be counted more than once: only the operation is unique in shiftCounts, which stops a retry
// from adding a second count.
const QList<const char*>& step3DayTriggerStatements() {
    static const QList<const char*> statements = {
        "CREATE TABLE IF NOT EXISTS shiftCounts(id TEXT PRIMARY KEY, operationId TEXT UNIQUE NOT NULL, "
        "shiftId TEXT NOT NULL REFERENCES shifts(id), denominationSnapshot TEXT NOT NULL, "
        "counted INTEGER NOT NULL, expected INTEGER NOT NULL, employeeId TEXT NOT NULL REFERENCES "
        "employees(id), "
        "at TEXT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS dayClosures(id TEXT PRIMARY KEY, operationId TEXT UNIQUE NOT NULL, "
        "dayId TEXT UNIQUE NOT NULL REFERENCES businessDays(id), number TEXT UNIQUE NOT NULL, "
        "snapshot TEXT NOT NULL, employeeId TEXT NOT NULL REFERENCES employees(id), at TEXT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS serviceEvents(id TEXT PRIMARY KEY, orderId TEXT NOT NULL REFERENCES "
        "orders(id), "
        "shiftId TEXT NOT NULL REFERENCES shifts(id), kind TEXT NOT NULL, amount INTEGER NOT NULL, "
        "reason TEXT NOT NULL, employeeId TEXT NOT NULL REFERENCES employees(id), at TEXT NOT NULL)",
    };
    return statements;
}

// One row carries the amounts of all three methods, and none has a default, so a method that was
// not used must still be given a value.
const QList<const char*>& step3PaymentOperationsStatements() {
    static const QList<const char*> statements = {
        "CREATE TABLE IF NOT EXISTS paymentOperations(id TEXT PRIMARY KEY, orderId TEXT NOT NULL REFERENCES "
        "orders(id), "
        "cash INTEGER NOT NULL, card INTEGER NOT NULL, bizum INTEGER NOT NULL, tendered INTEGER NOT NULL, "
        "label TEXT NOT NULL, at TEXT NOT NULL)",
    };
    return statements;
}

// planCancellations is keyed by order, so a plan's cancellation is recorded once per account. A
// time event may point to an earlier one through originalId. serviceOperations doubles as the
// journal that later steps read by id prefix, so its ids carry meaning. lines_order covers the
// same column as order_lines from version 1; step 20 drops it.
const QList<const char*>& step4TableStatements() {
    static const QList<const char*> statements = {
        "CREATE TABLE IF NOT EXISTS planCancellations(orderId TEXT PRIMARY KEY REFERENCES orders(id), "
        "employeeId TEXT NOT NULL REFERENCES employees(id), reason TEXT NOT NULL, at TEXT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS handoverSignatures(operationId TEXT PRIMARY KEY, "
        "outgoing TEXT NOT NULL REFERENCES employees(id), incoming TEXT NOT NULL REFERENCES employees(id), "
        "at TEXT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS catalogueConfigs(id TEXT PRIMARY KEY, kind TEXT NOT NULL, name TEXT NOT "
        "NULL, "
        "data TEXT NOT NULL, active INTEGER NOT NULL DEFAULT 1)",
        "CREATE TABLE IF NOT EXISTS serviceOperations(id TEXT PRIMARY KEY, payload TEXT NOT NULL, "
        "result TEXT NOT NULL, at TEXT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS orderTables(orderId TEXT NOT NULL REFERENCES orders(id), "
        "tableId TEXT NOT NULL REFERENCES diningTables(id), PRIMARY KEY(orderId, tableId))",
        "CREATE TABLE IF NOT EXISTS timeEvents(id TEXT PRIMARY KEY, employeeId TEXT NOT NULL REFERENCES "
        "employees(id), "
        "kind TEXT NOT NULL, originalId TEXT REFERENCES timeEvents(id), effectiveAt TEXT NOT NULL, "
        "reason TEXT NOT NULL, actor TEXT NOT NULL REFERENCES employees(id), at TEXT NOT NULL)",
        "CREATE INDEX IF NOT EXISTS lines_order ON lines(orderId)",
        "CREATE INDEX IF NOT EXISTS operations_order ON paymentOperations(orderId)",
        "CREATE INDEX IF NOT EXISTS order_payments ON payments(orderId)",
    };
    return statements;
}

// The conditions look at the status before the change. The UPDATE that takes an order from open to
// paid therefore passes, and the next one fails, so edits to an account and its lines have to come
// before the one that closes it. A line whose order is not found compares with NULL and is let
// through. Inserting lines is not covered here; step 15 adds that.
const QList<const char*>& step4ClosedAccountTriggers() {
    static const QList<const char*> statements = {
        "CREATE TRIGGER IF NOT EXISTS closed_orders_update BEFORE UPDATE ON orders WHEN OLD.status != 'open' "
        "BEGIN SELECT RAISE(ABORT, 'Cuenta cerrada inmutable'); END",
        "CREATE TRIGGER IF NOT EXISTS closed_lines_update BEFORE UPDATE ON lines "
        "WHEN (SELECT status FROM orders WHERE id = OLD.orderId) != 'open' "
        "BEGIN SELECT RAISE(ABORT, 'Línea cerrada inmutable'); END",
        "CREATE TRIGGER IF NOT EXISTS closed_orders_delete BEFORE DELETE ON orders WHEN OLD.status != 'open' "
        "BEGIN SELECT RAISE(ABORT, 'Cuenta cerrada inmutable'); END",
        "CREATE TRIGGER IF NOT EXISTS closed_lines_delete BEFORE DELETE ON lines "
        "WHEN (SELECT status FROM orders WHERE id = OLD.orderId) != 'open' "
        "BEGIN SELECT RAISE(ABORT, 'Línea cerrada inmutable'); END",
    };
    return statements;
}

// receiptId is UNIQUE by itself, so a receipt gets one test invoice whatever its kind.
// customerDocuments in step 8 is looser: one per receipt and kind.
const QList<const char*>& step5Statements() {
    static const QList<const char*> statements = {
        "CREATE TABLE IF NOT EXISTS testInvoices(id TEXT PRIMARY KEY, number TEXT NOT NULL UNIQUE, "
        "kind TEXT NOT NULL, receiptId TEXT NOT NULL UNIQUE REFERENCES receipts(id), customer TEXT NOT NULL, "
        "total INTEGER NOT NULL, snapshot TEXT NOT NULL, employeeId TEXT NOT NULL REFERENCES employees(id), "
        "createdAt TEXT NOT NULL)",
    };
    return statements;
}

// An opening need not belong to an order or a shift, so both references may be NULL. The two
// triggers spell out what immutabilityPair gives for this table with IF NOT EXISTS.
const QList<const char*>& step7Statements() {
    static const QList<const char*> statements = {
        "CREATE TABLE IF NOT EXISTS drawerEvents(id TEXT PRIMARY KEY, operationId TEXT NOT NULL UNIQUE, "
        "kind TEXT NOT NULL, orderId TEXT REFERENCES orders(id), shiftId TEXT REFERENCES shifts(id), "
        "printerId TEXT NOT NULL, result TEXT NOT NULL, reason TEXT NOT NULL, "
        "employeeId TEXT NOT NULL REFERENCES employees(id), at TEXT NOT NULL)",
        "CREATE INDEX IF NOT EXISTS drawer_shift ON drawerEvents(shiftId)",
        "CREATE TRIGGER IF NOT EXISTS drawerEvents_immutable_update BEFORE UPDATE ON drawerEvents "
        "BEGIN SELECT RAISE(ABORT, 'Registro inmutable'); END",
        "CREATE TRIGGER IF NOT EXISTS drawerEvents_immutable_delete BEFORE DELETE ON drawerEvents "
        "BEGIN SELECT RAISE(ABORT, 'Registro inmutable'); END",
    };
    return statements;
}

// A print record may change only while it is pending, so the UPDATE that takes it out of that
// status must also write finishedAt and the final detail: a later one aborts. Designs are frozen
// outright, which makes a changed design a new row. The indexes on (createdAt, id) use the id to
// give rows of the same instant a fixed order, which paging needs.
const QList<const char*>& step8Statements() {
    static const QList<const char*> statements = {
        "CREATE TABLE IF NOT EXISTS documentDesigns(id TEXT PRIMARY KEY, kind TEXT NOT NULL, design TEXT NOT "
        "NULL, "
        "logo TEXT NOT NULL, createdAt TEXT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS documentPrints(id TEXT PRIMARY KEY, documentKind TEXT NOT NULL, "
        "documentId TEXT NOT NULL, documentNumber TEXT NOT NULL, purpose TEXT NOT NULL, channel TEXT NOT "
        "NULL, "
        "drawer INTEGER NOT NULL, status TEXT NOT NULL, detail TEXT NOT NULL, "
        "employeeId TEXT NOT NULL REFERENCES employees(id), at TEXT NOT NULL, finishedAt TEXT)",
        "CREATE INDEX IF NOT EXISTS document_prints_document ON documentPrints(documentId, at)",
        "CREATE TABLE IF NOT EXISTS customerDocuments(id TEXT PRIMARY KEY, operationId TEXT NOT NULL UNIQUE, "
        "number TEXT NOT NULL UNIQUE, kind TEXT NOT NULL, receiptId TEXT NOT NULL REFERENCES receipts(id), "
        "sourceId TEXT, customer TEXT NOT NULL, total INTEGER NOT NULL, snapshot TEXT NOT NULL, "
        "employeeId TEXT NOT NULL REFERENCES employees(id), createdAt TEXT NOT NULL)",
        "CREATE UNIQUE INDEX IF NOT EXISTS customer_document_kind ON customerDocuments(receiptId, kind)",
        "CREATE TRIGGER IF NOT EXISTS documentDesigns_immutable_update BEFORE UPDATE ON documentDesigns "
        "BEGIN SELECT RAISE(ABORT, 'Registro inmutable'); END",
        "CREATE TRIGGER IF NOT EXISTS documentDesigns_immutable_delete BEFORE DELETE ON documentDesigns "
        "BEGIN SELECT RAISE(ABORT, 'Registro inmutable'); END",
        "CREATE TRIGGER IF NOT EXISTS customerDocuments_immutable_update BEFORE UPDATE ON customerDocuments "
        "BEGIN SELECT RAISE(ABORT, 'Registro inmutable'); END",
        "CREATE TRIGGER IF NOT EXISTS customerDocuments_immutable_delete BEFORE DELETE ON customerDocuments "
        "BEGIN SELECT RAISE(ABORT, 'Registro inmutable'); END",
        "CREATE TRIGGER IF NOT EXISTS documentPrints_finished_update BEFORE UPDATE ON documentPrints "
        "WHEN OLD.status != 'pending' BEGIN SELECT RAISE(ABORT, 'Registro inmutable'); END",
        "CREATE TRIGGER IF NOT EXISTS documentPrints_immutable_delete BEFORE DELETE ON documentPrints "
        "BEGIN SELECT RAISE(ABORT, 'Registro inmutable'); END",
        "CREATE INDEX IF NOT EXISTS receipts_created ON receipts(createdAt, id)",
        "CREATE INDEX IF NOT EXISTS refunds_created ON refunds(createdAt, id)",
        "CREATE INDEX IF NOT EXISTS refunds_receipt ON refunds(receiptId)",
        "CREATE INDEX IF NOT EXISTS payments_order ON payments(orderId)",
        "CREATE INDEX IF NOT EXISTS payment_corrections_payment ON paymentCorrections(paymentId)",
        "CREATE INDEX IF NOT EXISTS money_adjustments_source ON moneyAdjustments(sourceId)",
        "CREATE INDEX IF NOT EXISTS customer_documents_created ON customerDocuments(createdAt, id)",
    };
    return statements;
}

// Each entry is a table with its new columns, as name and definition. SQLite adds a NOT NULL
// column only with a non-null default, which existing rows then show; lastSentAt has none and
// reads NULL. New columns go to the end of the table in the order given, so reordering them here
// would shift inserts by position. The colour default is above 2147483647 and does not fit a
// signed 32-bit integer.
const QList<ColumnAdditions>& step4Columns() {
    static const QList<ColumnAdditions> additions = {
        {"lines",
         {{"extraRound", "INTEGER NOT NULL DEFAULT 0"},
          {"details", "TEXT NOT NULL DEFAULT '{}'"},
          {"course", "INTEGER NOT NULL DEFAULT 1"},
          {"seat", "INTEGER NOT NULL DEFAULT 0"},
          {"discount", "INTEGER NOT NULL DEFAULT 0"}}},
        {"orders",
         {{"guests", "INTEGER NOT NULL DEFAULT 0"},
          {"allergy", "TEXT NOT NULL DEFAULT ''"},
          {"tariffId", "TEXT NOT NULL DEFAULT ''"},
          {"lastSentAt", "TEXT"}}},
        {"families",
         {{"active", "INTEGER NOT NULL DEFAULT 1"},
          {"color", "INTEGER NOT NULL DEFAULT 4281559205"},
          {"position", "INTEGER NOT NULL DEFAULT 0"}}},
        {"products",
         {{"details", "TEXT NOT NULL DEFAULT '{}'"},
          {"soldOut", "INTEGER NOT NULL DEFAULT 0"},
          {"position", "INTEGER NOT NULL DEFAULT 0"},
          {"code", "TEXT NOT NULL DEFAULT ''"}}},
        {"rooms", {{"active", "INTEGER NOT NULL DEFAULT 1"}, {"tariffId", "TEXT NOT NULL DEFAULT ''"}}},
        {"diningTables",
         {{"active", "INTEGER NOT NULL DEFAULT 1"},
          {"shape", "TEXT NOT NULL DEFAULT 'square'"},
          {"gridX", "INTEGER NOT NULL DEFAULT 0"},
          {"gridY", "INTEGER NOT NULL DEFAULT 0"}}},
        {"employees",
         {{"alias", "TEXT NOT NULL DEFAULT ''"},
          {"color", "INTEGER NOT NULL DEFAULT 4281559205"},
          {"permissions", "TEXT NOT NULL DEFAULT '{}'"}}},
    };
    return additions;
}

// notes starts as '[]' and not '{}', so that old orders read as an empty JSON array. Employees
// from before this step have an empty service salt and hash.
const QList<ColumnAdditions>& step5Columns() {
    static const QList<ColumnAdditions> additions = {
        {"employees",
         {{"serviceSalt", "TEXT NOT NULL DEFAULT ''"}, {"servicePinHash", "TEXT NOT NULL DEFAULT ''"}}},
        {"orders", {{"notes", "TEXT NOT NULL DEFAULT '[]'"}}},
    };
    return additions;
}

// Tables laid out before this step read as width, height, rotation and colour 0, so code that
// reads these columns meets 0 beside real sizes.
const QList<ColumnAdditions>& step6Columns() {
    static const QList<ColumnAdditions> additions = {
        {"diningTables",
         {{"width", "INTEGER NOT NULL DEFAULT 0"},
          {"height", "INTEGER NOT NULL DEFAULT 0"},
          {"rotation", "INTEGER NOT NULL DEFAULT 0"},
          {"color", "INTEGER NOT NULL DEFAULT 0"},
          {"tariffId", "TEXT NOT NULL DEFAULT ''"}}},
    };
    return additions;
}

// Gives the UPDATE trigger first and the DELETE trigger second. The table name is pasted in
// unquoted and also forms the trigger names, so it must be a plain identifier: "audit" with false
// gives CREATE TRIGGER audit_immutable_update BEFORE UPDATE ON audit, and its delete twin. Without
// IF NOT EXISTS, creating a trigger that is already there fails.
QList<QString> immutabilityPair(const QString& table, bool ifNotExists) {
    const QString create =
        ifNotExists ? QStringLiteral("CREATE TRIGGER IF NOT EXISTS ") : QStringLiteral("CREATE TRIGGER ");
    // RAISE(ABORT) undoes the statement that fired the trigger but leaves the surrounding
    // transaction open, so the caller still decides whether to commit or roll back the rest.
    const QString body = QStringLiteral(" BEGIN SELECT RAISE(ABORT, 'Registro inmutable'); END");
    return {create + table + QStringLiteral("_immutable_update BEFORE UPDATE ON ") + table + body,
            create + table + QStringLiteral("_immutable_delete BEFORE DELETE ON ") + table + body};
}

#define PLATFORM_QUEUE_CONTENT_V9                                                                            \
    "CREATE TRIGGER platform_queue_content BEFORE UPDATE ON platformQueue "                                  \
    "WHEN NEW.id != OLD.id OR NEW.establishmentId != OLD.establishmentId OR NEW.kind != OLD.kind "           \
    "OR NEW.payload != OLD.payload BEGIN SELECT RAISE(ABORT, 'Evento inmutable'); END"

// The insert triggers queue an event in the same transaction as the row it describes, so both are
// kept or rolled back together. platform_queue_content freezes id, establishment, kind and
// payload, while status, attempts, retryAt and error stay free for the sender to update.
const QList<const char*>& step9Statements() {
    // Queue ids are a kind prefix plus the source row's id, so INSERT OR IGNORE drops an event
    // that is already queued. For recoveries the journal prefix 'recovery:' is 9 characters long,
    // so the rest starts at 10: 'recovery:abc' becomes 'recovery_abc'.
    static const QList<const char*> statements = {
        "CREATE TABLE platformQueue(id TEXT PRIMARY KEY, establishmentId TEXT NOT NULL, kind TEXT NOT NULL, "
        "payload TEXT NOT NULL, status TEXT NOT NULL DEFAULT 'pending', attempts INTEGER NOT NULL DEFAULT 0, "
        "retryAt INTEGER NOT NULL DEFAULT 0, error TEXT NOT NULL DEFAULT '')",
        "CREATE TABLE platformCommands(id TEXT PRIMARY KEY, payloadHash TEXT NOT NULL, state TEXT NOT NULL, "
        "result TEXT NOT NULL, at TEXT NOT NULL)",
        "CREATE INDEX platform_queue_pending ON platformQueue(status, retryAt)",
        PLATFORM_QUEUE_CONTENT_V9,
        "CREATE TRIGGER platform_receipts_insert AFTER INSERT ON receipts WHEN " PLATFORM_ON " BEGIN "
        "INSERT OR IGNORE INTO platformQueue(id, establishmentId, kind, payload) "
        "SELECT 'receipt_' || NEW.id, value, 'receipt', NEW.snapshot " ESTABLISHMENT "; END",
        "CREATE TRIGGER platform_refunds_insert AFTER INSERT ON refunds WHEN " PLATFORM_ON " BEGIN "
        "INSERT OR IGNORE INTO platformQueue(id, establishmentId, kind, payload) "
        "SELECT 'refund_' || NEW.id, value, 'refund', NEW.snapshot " ESTABLISHMENT "; END",
        "CREATE TRIGGER platform_dayClosures_insert AFTER INSERT ON dayClosures WHEN " PLATFORM_ON " BEGIN "
        "INSERT OR IGNORE INTO platformQueue(id, establishmentId, kind, payload) "
        "SELECT 'closure_' || NEW.id, value, 'closure', NEW.snapshot " ESTABLISHMENT "; END",
        "CREATE TRIGGER platform_correction_insert AFTER INSERT ON paymentCorrections WHEN " PLATFORM_ON
        " BEGIN "
        "INSERT OR IGNORE INTO platformQueue(id, establishmentId, kind, payload) "
        "SELECT 'correction_' || NEW.id, value, 'correction', json_object('id', NEW.id, 'paymentId', "
        "NEW.paymentId, "
        "'oldMethod', NEW.oldMethod, 'newMethod', NEW.newMethod, 'reason', NEW.reason, "
        "'employeeId', NEW.employeeId, 'at', NEW.at) " ESTABLISHMENT "; END",
        "CREATE TRIGGER platform_recovery_insert AFTER INSERT ON serviceOperations "
        "WHEN NEW.id LIKE 'recovery:%' AND " PLATFORM_ON " BEGIN "
        "INSERT OR IGNORE INTO platformQueue(id, establishmentId, kind, payload) "
        "SELECT 'recovery_' || substr(NEW.id, 10), value, 'recovery', NEW.result " ESTABLISHMENT "; END",
    };
    return statements;
}

// Stock is counted in thousandths of a unit, while stockReservations holds whole units and has one
// row per line. availableMilli has no lower bound, so sales can take it below 0. AUTOINCREMENT
// keeps a journal sequence from being used again, and the two triggers make the journal
// append-only. The add triggers insert reservations by position, so the column order here is part
// of their contract.
const QList<const char*>& step10TableStatements() {
    static const QList<const char*> statements = {
        "CREATE TABLE stockBuckets(productId TEXT PRIMARY KEY, availableMilli INTEGER NOT NULL, "
        "capacityMilli INTEGER NOT NULL, revision INTEGER NOT NULL, ready INTEGER NOT NULL DEFAULT 1)",
        "CREATE TABLE stockReservations(lineId TEXT PRIMARY KEY, productId TEXT NOT NULL, quantity INTEGER "
        "NOT NULL)",
        "CREATE TABLE stockJournal(sequence INTEGER PRIMARY KEY AUTOINCREMENT, productId TEXT NOT NULL, "
        "deltaMilli INTEGER NOT NULL, lineId TEXT NOT NULL, at TEXT NOT NULL)",
        "CREATE TRIGGER stock_journal_update BEFORE UPDATE ON stockJournal "
        "BEGIN SELECT RAISE(ABORT, 'Movimiento de stock inmutable'); END",
        "CREATE TRIGGER stock_journal_delete BEFORE DELETE ON stockJournal "
        "BEGIN SELECT RAISE(ABORT, 'Movimiento de stock inmutable'); END",
    };
    return statements;
}

// A sale of 3 units writes a reservation of 3, takes 3000 from the bucket and journals -3000. A
// product without a bucket leaves no reservation, and that absence is what makes the change and
// delete triggers skip its lines later. This form does not look at recipes.
const char* const stockLineAddV10 =
    "CREATE TRIGGER stock_line_add AFTER INSERT ON lines "
    "WHEN NEW.voided = 0 AND EXISTS (SELECT 1 FROM stockBuckets WHERE productId = NEW.productId) BEGIN "
    "INSERT INTO stockReservations VALUES (NEW.id, NEW.productId, NEW.quantity); "
    "UPDATE stockBuckets SET availableMilli = availableMilli - NEW.quantity * 1000 WHERE productId = "
    "NEW.productId; "
    "INSERT INTO stockJournal(productId, deltaMilli, lineId, at) "
    "VALUES (NEW.productId, -NEW.quantity * 1000, NEW.id, " NOW_UTC "); END";

// The triggers that version 13 changed take `extra`: empty in their earlier form, else the
// negative-line condition followed by AND.
#define STOCK_LINE_ADD(extra)                                                                                \
    "CREATE TRIGGER stock_line_add AFTER INSERT ON lines "                                                   \
    "WHEN NEW.voided = 0 AND COALESCE(json_array_length(NEW.details, '$.stockRecipe'), 0) = 0 "              \
    "AND " extra "EXISTS (SELECT 1 FROM stockBuckets WHERE productId = NEW.productId) BEGIN "                \
    "INSERT INTO stockReservations VALUES (NEW.id, NEW.productId, NEW.quantity); "                           \
    "UPDATE stockBuckets SET availableMilli = availableMilli - NEW.quantity * 1000 WHERE productId = "       \
    "NEW.productId; "                                                                                        \
    "INSERT INTO stockJournal(productId, deltaMilli, lineId, at) "                                           \
    "VALUES (NEW.productId, -NEW.quantity * 1000, NEW.id, " NOW_UTC "); END"

// The added recipe condition leaves lines with a stockRecipe to recipe_add; without it such a sale
// could draw on both the finished product and its ingredients. Step 13 names this text as the one
// it replaces.
const char* const stockLineAddV12 = STOCK_LINE_ADD("");

// Units a quantity or void change returns to stock, from the reserved units `reserved`.
#define RETURNED_UNITS(reserved, kept)                                                                       \
    "(CASE WHEN NEW.voided = 1 THEN max(0, " reserved                                                        \
    " - " kept("OLD") ") "                                                                                   \
                      "WHEN NEW.quantity < OLD.quantity AND " TRANSIENT_VOIDING " "                          \
                      "THEN max(0, OLD.quantity - NEW.quantity - max(0, " kept("OLD") " - " kept(            \
                          "NEW") ")) "                                                                       \
                                 "ELSE OLD.quantity - NEW.quantity END)"

// A line sold before its product had a bucket has no reservation, and stock_line_change acts on
// reserved lines only, so raising its quantity would sell units that no bucket records. The change
// is therefore refused. Lowering the quantity passes, as does an UPDATE that names the column
// without raising it.
#define STOCK_LEGACY_LINE(extra)                                                                             \
    "CREATE TRIGGER stock_legacy_line BEFORE UPDATE OF quantity ON lines "                                   \
    "WHEN NEW.quantity > OLD.quantity AND OLD.voided = 0 "                                                   \
    "AND " extra "EXISTS (SELECT 1 FROM stockBuckets WHERE productId = OLD.productId) "                      \
    "AND NOT EXISTS (SELECT 1 FROM stockReservations WHERE lineId = OLD.id) "                                \
    "BEGIN SELECT RAISE(ABORT, 'Esta línea es anterior al control de stock. Añade una ronda nueva.'); "    \
    "END"

// RETURNED_UNITS decides what goes back. Take a line of 5 with 3 sent. Voiding it returns 5 - 3 =
// 2 units, or all 5 if it was served at the bar. Cutting it to 2 with 2 sent returns 3 units
// normally; with transient voiding on, the sent unit that was dropped counts as used, so 3 - (3 -
// 2) = 2 come back. Raising the quantity from 5 to 6 gives -1, which takes one more unit from
// stock.
const QList<const char*>& step10TriggerStatements() {
    // Within each trigger the journal and the bucket read the reservation before it is changed;
    // updating it first would make a void return 0. A voided line's reservation becomes 0, so
    // voiding it again returns nothing. Cancelling an account with 4 reserved and 1 sent gives
    // back 3000 and leaves a reservation of 1. That bucket UPDATE has no WHERE, so COALESCE adds 0
    // to unrelated buckets instead of writing NULL into a NOT NULL column.
    static const QList<const char*> statements = {
        STOCK_LEGACY_LINE(""),
        "CREATE TRIGGER stock_line_change AFTER UPDATE OF quantity, voided ON lines "
        "WHEN EXISTS (SELECT 1 FROM stockReservations WHERE lineId = OLD.id) BEGIN "
        "INSERT INTO stockJournal(productId, deltaMilli, lineId, at) "
        "SELECT r.productId, " RETURNED_UNITS(
            "r.quantity",
            KEPT_PLAIN) " * 1000, OLD.id, " NOW_UTC " "
                        "FROM stockReservations r WHERE r.lineId = OLD.id; "
                        "UPDATE stockBuckets SET availableMilli = availableMilli + "
                        "(SELECT " RETURNED_UNITS(
                            "r.quantity",
                            KEPT_PLAIN) " * 1000 FROM stockReservations r WHERE r.lineId = OLD.id) "
                                        "WHERE productId = OLD.productId; "
                                        "UPDATE stockReservations SET quantity = CASE WHEN NEW.voided = 1 "
                                        "THEN 0 ELSE NEW.quantity END "
                                        "WHERE lineId = OLD.id; END",
        "CREATE TRIGGER stock_line_delete AFTER DELETE ON lines "
        "WHEN EXISTS (SELECT 1 FROM stockReservations WHERE lineId = OLD.id) BEGIN "
        "INSERT INTO stockJournal(productId, deltaMilli, lineId, at) "
        "SELECT productId, quantity * 1000, OLD.id, " NOW_UTC
        " FROM stockReservations WHERE lineId = OLD.id; "
        "UPDATE stockBuckets SET availableMilli = availableMilli + "
        "(SELECT quantity * 1000 FROM stockReservations WHERE lineId = OLD.id) WHERE productId = "
        "OLD.productId; "
        "DELETE FROM stockReservations WHERE lineId = OLD.id; END",
        "CREATE TRIGGER stock_account_cancel AFTER UPDATE OF status ON orders "
        "WHEN OLD.status = 'open' AND NEW.status = 'cancelled' BEGIN "
        "INSERT INTO stockJournal(productId, deltaMilli, lineId, at) "
        "SELECT r.productId, max(0, r.quantity - " KEPT_PLAIN(
            "l") ") * 1000, l.id, " NOW_UTC " "
                 "FROM stockReservations r JOIN lines l ON l.id = r.lineId WHERE l.orderId = NEW.id; "
                 "UPDATE stockBuckets SET availableMilli = availableMilli + COALESCE("
                 "(SELECT SUM(max(0, r.quantity - " KEPT_PLAIN(
                     "l") ") * 1000) FROM stockReservations r "
                          "JOIN lines l ON l.id = r.lineId WHERE l.orderId = NEW.id AND r.productId = "
                          "stockBuckets.productId), 0); "
                          "UPDATE stockReservations SET quantity = min(quantity, "
                          "(SELECT " KEPT_PLAIN(
                              "l") " FROM lines l WHERE l.id = stockReservations.lineId)) "
                                   "WHERE lineId IN (SELECT id FROM lines WHERE orderId = NEW.id); END",
    };
    return statements;
}

// The employee's name is looked up when the event is written, so a later rename does not alter
// what was queued. The row's rowid travels as the sequence, giving the receiver the order in which
// events were recorded.
const char* const stepPlatformTimeInsert =
    "CREATE TRIGGER platform_time_insert AFTER INSERT ON timeEvents WHEN " PLATFORM_ON " BEGIN "
    "INSERT OR IGNORE INTO platformQueue(id, establishmentId, kind, payload) "
    "SELECT 'time_' || NEW.id, value, 'time', json_object('id', NEW.id, 'employeeId', NEW.employeeId, "
    "'employeeName', (SELECT name FROM employees WHERE id = NEW.employeeId), 'kind', NEW.kind, "
    "'originalId', NEW.originalId, 'effectiveAt', NEW.effectiveAt, 'reason', NEW.reason, 'actor', NEW.actor, "
    "'at', NEW.at, 'sequence', NEW.rowid) " ESTABLISHMENT "; END";

// Builds the same ids and the same JSON members as the trigger above, so events already queued are
// ignored and the two must be changed together. Nothing is queued while the platform is off or the
// establishment is not set. Sorting by rowid queues old events in the order they were recorded.
const char* const stepTimeEventBackfill =
    "INSERT OR IGNORE INTO platformQueue(id, establishmentId, kind, payload) "
    "SELECT 'time_' || t.id, s.value, 'time', json_object('id', t.id, 'employeeId', t.employeeId, "
    "'employeeName', e.name, 'kind', t.kind, 'originalId', t.originalId, 'effectiveAt', t.effectiveAt, "
    "'reason', t.reason, 'actor', t.actor, 'at', t.at, 'sequence', t.rowid) "
    "FROM timeEvents t JOIN employees e ON e.id = t.employeeId "
    "JOIN settings s ON s.key = 'platform.establishmentId' WHERE " PLATFORM_ON " ORDER BY t.rowid";

// One row per line and ingredient. perUnitMilli is what a single unit sold consumes and must be
// above 0, so a recipe entry of 0 makes the sale fail. units has no such limit because 0 is a
// normal state: a voided or cancelled line ends there, and step 15 relies on rows that start
// there.
const char* const tableStockRecipeReservations =
    "CREATE TABLE stockRecipeReservations(lineId TEXT NOT NULL, productId TEXT NOT NULL, "
    "perUnitMilli INTEGER NOT NULL CHECK(perUnitMilli > 0), units INTEGER NOT NULL, PRIMARY "
    "KEY(lineId,productId))";

// Runs before the insert, so a refused sale has touched no stock. The first check rejects a
// product that has both a recipe and a stocked bucket of its own, since one sale would have two
// sources. The second rejects the line if even one ingredient is not usable. Each SELECT RAISE
// fires only when its WHERE holds.
#define RECIPE_VALIDATE(extra)                                                                               \
    "CREATE TRIGGER recipe_validate BEFORE INSERT ON lines WHEN NEW.voided = 0 AND " extra HAS_RECIPE(       \
        "NEW") " BEGIN "                                                                                     \
               "SELECT RAISE(ABORT, 'No mezcles stock de producto terminado con su escandallo') "            \
               "WHERE EXISTS (SELECT 1 FROM stockBuckets WHERE productId = NEW.productId AND "               \
               "capacityMilli > 0); "                                                                        \
               "SELECT RAISE(ABORT, 'Falta asignar o confirmar stock de un ingrediente del escandallo') "    \
               "WHERE EXISTS (SELECT 1 FROM json_each(NEW.details, '$.stockRecipe') e "                      \
               "WHERE NOT " USABLE_BUCKET("json_extract(e.value, '$.product')") "); END"
// The reservations are written first and the journal and buckets are worked out from them, so the
// order matters. Selling 2 units of a recipe with 250 of A and 30 of B stores (A, 250, 2) and (B,
// 30, 2), then takes 500 from A and 60 from B. `insert` is the verb for the reservation rows and
// decides what happens when a row for that line and ingredient already exists.
#define RECIPE_ADD(extra, insert)                                                                            \
    "CREATE TRIGGER recipe_add AFTER INSERT ON lines WHEN NEW.voided = 0 AND " extra HAS_RECIPE(             \
        "NEW") " BEGIN " insert " INTO stockRecipeReservations SELECT NEW.id, json_extract(e.value, "        \
               "'$.product'), "                                                                              \
               "json_extract(e.value, '$.milli'), NEW.quantity FROM json_each(NEW.details, "                 \
               "'$.stockRecipe') e; "                                                                        \
               "INSERT INTO stockJournal(productId, deltaMilli, lineId, at) "                                \
               "SELECT productId, -units * perUnitMilli, NEW.id, " NOW_UTC " FROM stockRecipeReservations "  \
               "WHERE lineId = NEW.id; "                                                                     \
               "UPDATE stockBuckets SET availableMilli = availableMilli - (SELECT SUM(units * "              \
               "perUnitMilli) "                                                                              \
               "FROM stockRecipeReservations WHERE lineId = NEW.id AND productId = "                         \
               "stockBuckets.productId) "                                                                    \
               "WHERE productId IN (SELECT productId FROM stockRecipeReservations WHERE lineId = "           \
               "NEW.id); END"

// These triggers mirror the plain stock ones but work through stockRecipeReservations. SQLite does
// not define the order of triggers on the same event; here that does no harm, because each family
// reads its own reservation table and changes the buckets by adding or subtracting.
const QList<const char*>& step12TriggerStatements() {
    // Voiding a line of 5 with 3 sent and 250 per unit returns (5 - 3) * 250 = 500 to that
    // ingredient. A raise is checked beforehand by recipe_validate_increase, because more units
    // need ingredients that are still usable. Cancelling the account sets every reservation to 0,
    // where the plain trigger leaves the kept units.
    static const QList<const char*> statements = {
        RECIPE_VALIDATE(""),
        RECIPE_ADD("", "INSERT"),
        "CREATE TRIGGER recipe_change AFTER UPDATE OF quantity, voided ON lines "
        "WHEN OLD.voided = 0 AND EXISTS (SELECT 1 FROM stockRecipeReservations WHERE lineId = OLD.id) BEGIN "
        "INSERT INTO stockJournal(productId, deltaMilli, lineId, at) "
        "SELECT r.productId, " RETURNED_UNITS(
            "r.units",
            KEPT_RECIPE) " * r.perUnitMilli, OLD.id, " NOW_UTC " "
                         "FROM stockRecipeReservations r WHERE r.lineId = OLD.id; "
                         "UPDATE stockBuckets SET availableMilli = availableMilli + "
                         "(SELECT SUM(" RETURNED_UNITS(
                             "r.units",
                             KEPT_RECIPE) " * r.perUnitMilli) FROM stockRecipeReservations r "
                                          "WHERE r.lineId = OLD.id AND r.productId = stockBuckets.productId) "
                                          "WHERE productId IN (SELECT productId FROM stockRecipeReservations "
                                          "WHERE lineId = OLD.id); "
                                          "UPDATE stockRecipeReservations SET units = CASE WHEN NEW.voided = "
                                          "1 THEN 0 ELSE NEW.quantity END "
                                          "WHERE lineId = OLD.id; END",
        "CREATE TRIGGER recipe_delete AFTER DELETE ON lines "
        "WHEN EXISTS (SELECT 1 FROM stockRecipeReservations WHERE lineId = OLD.id) BEGIN "
        "INSERT INTO stockJournal(productId, deltaMilli, lineId, at) "
        "SELECT productId, units * perUnitMilli, OLD.id, " NOW_UTC " FROM stockRecipeReservations "
        "WHERE lineId = OLD.id; "
        "UPDATE stockBuckets SET availableMilli = availableMilli + (SELECT SUM(units * perUnitMilli) "
        "FROM stockRecipeReservations WHERE lineId = OLD.id AND productId = stockBuckets.productId) "
        "WHERE productId IN (SELECT productId FROM stockRecipeReservations WHERE lineId = OLD.id); "
        "DELETE FROM stockRecipeReservations WHERE lineId = OLD.id; END",
        "CREATE TRIGGER recipe_validate_increase BEFORE UPDATE OF quantity ON lines "
        "WHEN NEW.quantity > OLD.quantity AND OLD.voided = 0 BEGIN "
        "SELECT RAISE(ABORT, 'Ingrediente retirado o asignación sin confirmar') "
        "WHERE EXISTS (SELECT 1 FROM stockRecipeReservations r WHERE r.lineId = OLD.id "
        "AND NOT " USABLE_BUCKET("r.productId") "); END",
        "CREATE TRIGGER recipe_cancel AFTER UPDATE OF status ON orders "
        "WHEN OLD.status = 'open' AND NEW.status = 'cancelled' BEGIN "
        "INSERT INTO stockJournal(productId, deltaMilli, lineId, at) "
        "SELECT r.productId, max(0, r.units - " KEPT_RECIPE(
            "l") ") * r.perUnitMilli, l.id, " NOW_UTC " "
                 "FROM stockRecipeReservations r JOIN lines l ON l.id = r.lineId WHERE l.orderId = NEW.id; "
                 "UPDATE stockBuckets SET availableMilli = availableMilli + COALESCE("
                 "(SELECT SUM(max(0, r.units - " KEPT_RECIPE(
                     "l") ") * r.perUnitMilli) FROM stockRecipeReservations r "
                          "JOIN lines l ON l.id = r.lineId WHERE l.orderId = NEW.id AND r.productId = "
                          "stockBuckets.productId), 0); "
                          "UPDATE stockRecipeReservations SET units = 0 "
                          "WHERE lineId IN (SELECT id FROM lines WHERE orderId = NEW.id); END",
    };
    return statements;
}

// Each pair differs only by the condition on negative lines. The triggers for changes, deletions
// and cancellations need no such condition: a returned unit gets no reservation here, and they act
// on reservations alone. stock_legacy_line does need it, since it treats a missing reservation as
// an old line and would refuse to raise a returned one. The first pair expects the recipe-aware
// stock_line_add, not the version 10 form.
const QList<TriggerReplacement>& step13TriggerReplacements() {
    static const QList<TriggerReplacement> replacements = {
        {STOCK_LINE_ADD(NOT_NEGATIVE("NEW") " AND "), stockLineAddV12},
        {STOCK_LEGACY_LINE(NOT_NEGATIVE("OLD") " AND "), STOCK_LEGACY_LINE("")},
        {RECIPE_VALIDATE(NOT_NEGATIVE("NEW") " AND "), RECIPE_VALIDATE("")},
        {RECIPE_ADD(NOT_NEGATIVE("NEW") " AND ", "INSERT"), RECIPE_ADD("", "INSERT")},
    };
    return replacements;
}

// shifts.dayId and receipts.shiftId are not columns of the version 1 tables, so they must have
// been added before this list runs. open_orders holds open accounts only, and SQLite uses it just
// for queries that state that condition.
const QList<const char*>& step13IndexStatements() {
    static const QList<const char*> statements = {
        "CREATE INDEX open_orders ON orders(createdAt) WHERE status = 'open'",
        "CREATE INDEX day_shifts ON shifts(dayId)",
        "CREATE INDEX shift_service_events ON serviceEvents(shiftId)",
        "CREATE INDEX shift_receipts ON receipts(shiftId)",
    };
    return statements;
}

// The cash ledger is read newest first a page at a time; the main screen's history and the
// period reports read the audit by time.
const QList<const char*>& step14IndexStatements() {
    // The id after the time settles the order of rows written at the same instant, so a page can
    // continue from the last row read without skipping or repeating one. The audit index has the
    // time alone.
    static const QList<const char*> statements = {
        "CREATE INDEX payments_at ON payments(at, id)",
        "CREATE INDEX cash_moves_at ON cashMoves(at, id)",
        "CREATE INDEX money_adjustments_at ON moneyAdjustments(at, id)",
        "CREATE INDEX audit_at ON audit(at)",
    };
    return statements;
}

// A row that divides a line (sent apart, moved, split, noted) is preceded by reservation rows of
// 0 units copied from the line: the ingredient check is for new sales only, and recipe_add fills
// the carried rows, which the line's own shrinking pays back.
#define CARRIES_NO_RESERVATION "NOT EXISTS (SELECT 1 FROM stockRecipeReservations WHERE lineId = NEW.id) AND "

// Suppose 2 units of a line of 5 move to a new line, with 250 of an ingredient per unit. The
// 0-unit rows are there first, so the usable check is skipped, and INSERT OR REPLACE turns them
// into rows of 2 units, taking 500; a plain INSERT would clash on the primary key. Shrinking the
// first line to 3 returns 500, so stock ends where it began. An OR clause on the statement that
// inserts the line would override the trigger's own.
const QList<TriggerReplacement>& step15TriggerReplacements() {
    static const QList<TriggerReplacement> replacements = {
        {RECIPE_VALIDATE(NOT_NEGATIVE("NEW") " AND " CARRIES_NO_RESERVATION),
         RECIPE_VALIDATE(NOT_NEGATIVE("NEW") " AND ")},
        {RECIPE_ADD(NOT_NEGATIVE("NEW") " AND ", "INSERT OR REPLACE"),
         RECIPE_ADD(NOT_NEGATIVE("NEW") " AND ", "INSERT")},
    };
    return replacements;
}

// Completes the closed-account rules of step 4, which cover updates and deletions of lines. Lines
// have to be written while the order is open, that is, before the UPDATE that closes it. An order
// that does not exist gives NULL and is left to the foreign key.
const QList<const char*>& step15Statements() {
    static const QList<const char*> statements = {
        "CREATE TRIGGER closed_lines_insert BEFORE INSERT ON lines "
        "WHEN (SELECT status FROM orders WHERE id = NEW.orderId) != 'open' "
        "BEGIN SELECT RAISE(ABORT, 'Registro inmutable'); END",
    };
    return statements;
}

// A sold unit: not voided, and not a returned or corrected one (lines without details are never
// negative, with no JSON to look into).
#define SOLD_LINE                                                                                            \
    "l.voided IS NOT 1 AND (l.details IS NULL OR l.details = '{}' "                                          \
    "OR COALESCE(json_type(l.details, '$.negative'), '') != 'true')"
// The closing statuses that count as sales; a cancelled account is not among them. The history
// query, the fill and the trigger share this list, so the stored totals and a fresh count agree on
// which accounts matter.
#define CLOSED_SOLD "('paid', 'writtenOff')"

// Works out from the lines themselves what productSales keeps as running totals, under the same
// conditions as the fill and the trigger. A change to what counts as sold has to reach all three.
const char* const productSalesHistory =
    "SELECT l.productId AS productId, SUM(l.quantity) AS units FROM lines l JOIN orders o ON o.id = "
    "l.orderId WHERE o.status IN " CLOSED_SOLD " AND " SOLD_LINE " GROUP BY l.productId";

// A plain INSERT, so the table must be empty: a product that already has a row stops the fill on
// the primary key. Rows are grouped by product, giving one total each.
const char* const productSalesFill =
    "INSERT INTO productSales(productId, units) SELECT l.productId, SUM(l.quantity) FROM lines l JOIN orders "
    "o ON o.id = l.orderId WHERE o.status IN " CLOSED_SOLD " AND " SOLD_LINE " GROUP BY l.productId";

// The primary key is also what the closing trigger's ON CONFLICT(productId) needs to find the row
// to add to.
const char* const tableProductSales =
    "CREATE TABLE productSales(productId TEXT PRIMARY KEY, units INTEGER NOT NULL)";
// The CHECK allows a single row with id 1, which the triggers create on the first change and raise
// from then on.
const char* const tableCatalogueRevision =
    "CREATE TABLE catalogueRevision(id INTEGER PRIMARY KEY CHECK(id = 1), revision INTEGER NOT NULL)";

// Closed accounts never change (their lines neither), so an account counts once, when it closes.
const QList<const char*>& step16TriggerStatements() {
    // An account counts when it enters the sold statuses from outside them, so going from paid to
    // writtenOff adds nothing. If a product stands at 10 units and the account has lines of 2 and
    // 1, the grouped insert offers 3 and the conflict branch makes it 13. The revision triggers
    // run once per row: the first change writes 1, and an UPDATE touching three products raises it
    // by 3. Readers can therefore test for a different number, not for how many edits were made.
    static const QList<const char*> statements = {
        "CREATE TRIGGER product_sales_closed AFTER UPDATE OF status ON orders "
        "WHEN NEW.status IN " CLOSED_SOLD " AND OLD.status NOT IN " CLOSED_SOLD " "
        "BEGIN INSERT INTO productSales(productId, units) SELECT l.productId, SUM(l.quantity) FROM lines l "
        "WHERE l.orderId = NEW.id AND " SOLD_LINE " GROUP BY l.productId "
        "ON CONFLICT(productId) DO UPDATE SET units = units + excluded.units; END",
#define RAISES_REVISION(table, event)                                                                        \
    "CREATE TRIGGER catalogue_revision_" table "_" event " AFTER " event " ON " table                        \
    " BEGIN INSERT INTO catalogueRevision(id, revision) VALUES (1, 1) "                                      \
    "ON CONFLICT(id) DO UPDATE SET revision = revision + 1; END"
        RAISES_REVISION("products", "insert"),
        RAISES_REVISION("products", "update"),
        RAISES_REVISION("products", "delete"),
        RAISES_REVISION("families", "insert"),
        RAISES_REVISION("families", "update"),
        RAISES_REVISION("families", "delete"),
        RAISES_REVISION("catalogueConfigs", "insert"),
        RAISES_REVISION("catalogueConfigs", "update"),
        RAISES_REVISION("catalogueConfigs", "delete"),
#undef RAISES_REVISION
    };
    return statements;
}

// The journal's prefix reads are key ranges (the primary key serves them), never LIKE.
#define JOURNAL_RANGE(column, from, to) column " >= '" from "' AND " column " < '" to "'"
// Gives NULL for malformed JSON or an absent member, where a bare json_extract would raise an
// error and, inside a trigger, abort the journal insert. CASE is used because it evaluates the
// extraction only after the check has passed.
#define VALID_MEMBER(column, path)                                                                           \
    "CASE WHEN json_valid(" column ") THEN json_extract(" column ", '" path "') END"

// These tables are small working copies of the journal, so the screens need not scan it. position
// is the rowid, which SQLite sets to one above the highest present, so rows keep the order of
// arrival. An alert stores the id its acknowledgement will have, which lets that row be removed by
// a direct key match. sender and recipient have no declared type and keep the JSON value's own.
const QList<const char*>& step17TableStatements() {
    static const QList<const char*> statements = {
        "CREATE TABLE kitchenTickets(position INTEGER PRIMARY KEY, ticketId TEXT NOT NULL UNIQUE, "
        "orderId TEXT NOT NULL, notice INTEGER NOT NULL, open INTEGER NOT NULL)",
        "CREATE INDEX kitchen_tickets_open ON kitchenTickets(position) WHERE open = 1",
        "CREATE INDEX kitchen_tickets_notices ON kitchenTickets(orderId, position) WHERE notice = 1",
        "CREATE TABLE kitchenOpenAlerts(position INTEGER PRIMARY KEY, ackId TEXT NOT NULL UNIQUE, "
        "employeeId TEXT NOT NULL, readyId TEXT NOT NULL)",
        "CREATE INDEX kitchen_open_alerts_employee ON kitchenOpenAlerts(employeeId, position)",
        "CREATE TABLE pushOutboxOpen(position INTEGER PRIMARY KEY, outboxId TEXT NOT NULL UNIQUE, "
        "notify INTEGER NOT NULL)",
        "CREATE INDEX push_outbox_open_order ON pushOutboxOpen(notify, position)",
        "CREATE TABLE serviceNotes(position INTEGER PRIMARY KEY, noteId TEXT NOT NULL UNIQUE, sender, "
        "recipient, read INTEGER NOT NULL)",
        "CREATE INDEX service_notes_recipient ON serviceNotes(recipient, read, position)",
        "CREATE INDEX service_notes_listed ON serviceNotes(recipient, position)",
        "CREATE INDEX service_notes_sender ON serviceNotes(sender, position)",
    };
    return statements;
}

// 'kitchen-ticket:' has 15 characters, so the ticket id starts at 16. The values follow the column
// list ticketId, orderId, notice, open, with the order taken from the row's result. A missing
// notice becomes 0, as the column is NOT NULL, and a ticket whose ready row is already in the
// journal starts out closed.
#define TICKET_ROW(row)                                                                                      \
    "substr(" row ".id, 16), " row ".result, COALESCE(" VALID_MEMBER(                                        \
        row ".payload", "$.notice") " = 1, 0), "                                                             \
                                    "NOT EXISTS (SELECT 1 FROM serviceOperations r WHERE r.id = "            \
                                    "'kitchen-ready:' || substr(" row ".id, 16))"
// 'kitchen-ready:' has 14 characters. A row 'kitchen-ready:T7' for employee E2 gives the
// acknowledgement id 'kitchen-ack:E2:T7'. A NULL employee would make the whole id NULL, so this is
// used only on rows that ALERT_WANTED has accepted.
#define ALERT_ROW(row)                                                                                       \
    "'kitchen-ack:' || json_extract(" row ".payload, '$.employee') || ':' || substr(" row ".id, 15), "       \
    "json_extract(" row ".payload, '$.employee'), " row ".id"
// An alert needs notify to be true, an employee given as text, and no acknowledgement in the
// journal yet. A missing notify makes the result NULL, which a WHERE treats as a refusal, and
// malformed JSON gives 0.
#define ALERT_WANTED(row)                                                                                    \
    "CASE WHEN json_valid(" row ".payload) THEN json_extract(" row ".payload, '$.notify') = 1 AND "          \
    "json_type(" row ".payload, '$.employee') = 'text' AND NOT EXISTS (SELECT 1 FROM serviceOperations a "   \
    "WHERE a.id = 'kitchen-ack:' || json_extract(" row ".payload, '$.employee') || ':' || substr(" row       \
    ".id, 15)) ELSE 0 END"
// IS compares NULL as an ordinary value, so an outbox row without a readable kind gets 0 and not
// NULL, which the notify column would refuse.
#define OUTBOX_ROW(row) row ".id, (" VALID_MEMBER(row ".payload", "$.kind") ") IS 'notify'"
// The payload is read here without a validity check, so both users of this macro test json_valid
// first. The last value is 1 when the message's read mark is already in the journal.
#define NOTE_ROW(row)                                                                                        \
    row ".id, json_extract(" row ".payload, '$.sender'), json_extract(" row ".payload, '$.recipient'), "     \
        "EXISTS (SELECT 1 FROM serviceOperations m WHERE m.id = 'message-read:' || " row ".id)"

// Rows enter the working tables when the journal gains a ticket, a ready mark, an outbox entry or
// a message, and leave or change state when the matching answer arrives. The triggers that add
// rows also look for an answer already present, so the two may arrive in either order. Only
// inserts are followed: deleting a journal row leaves the working tables as they are.
const QList<const char*>& step17TriggerStatements() {
    // The upper bound of each range is the prefix with ';', the character after ':', so the range
    // holds exactly the ids that begin with the prefix. Offsets are the prefix length plus one: 13
    // for 'push-result:' and 14 for 'message-read:'. The outbox table keeps the whole journal id,
    // so 'push-result:push-outbox:9' cuts down to 'push-outbox:9' and matches it.
    static const QList<const char*> statements = {
        "CREATE TRIGGER kitchen_ticket_sent AFTER INSERT ON serviceOperations "
        "WHEN " JOURNAL_RANGE("NEW.id", "kitchen-ticket:",
                              "kitchen-ticket;") " "
                                                 "BEGIN INSERT INTO kitchenTickets(ticketId, orderId, "
                                                 "notice, open) SELECT " TICKET_ROW("NEW") "; END",
        "CREATE TRIGGER kitchen_ticket_ready AFTER INSERT ON serviceOperations "
        "WHEN " JOURNAL_RANGE(
            "NEW.id", "kitchen-ready:",
            "kitchen-ready;") " "
                              "BEGIN UPDATE kitchenTickets SET open = 0 WHERE ticketId = substr(NEW.id, 15); "
                              "INSERT INTO kitchenOpenAlerts(ackId, employeeId, readyId) SELECT " ALERT_ROW(
                                  "NEW") " "
                                         "WHERE " ALERT_WANTED("NEW") "; END",
        "CREATE TRIGGER kitchen_alert_acknowledged AFTER INSERT ON serviceOperations "
        "WHEN " JOURNAL_RANGE("NEW.id", "kitchen-ack:",
                              "kitchen-ack;") " "
                                              "BEGIN DELETE FROM kitchenOpenAlerts WHERE ackId = NEW.id; END",
        "CREATE TRIGGER push_outbox_written AFTER INSERT ON serviceOperations "
        "WHEN " JOURNAL_RANGE(
            "NEW.id", "push-outbox:",
            "push-outbox;") " "
                            "BEGIN INSERT INTO pushOutboxOpen(outboxId, notify) SELECT " OUTBOX_ROW(
                                "NEW") " "
                                       "WHERE NOT EXISTS (SELECT 1 FROM serviceOperations r WHERE r.id = "
                                       "'push-result:' || NEW.id); END",
        "CREATE TRIGGER push_outbox_answered AFTER INSERT ON serviceOperations "
        "WHEN " JOURNAL_RANGE(
            "NEW.id", "push-result:",
            "push-result;") " "
                            "BEGIN DELETE FROM pushOutboxOpen WHERE outboxId = substr(NEW.id, 13); END",
        "CREATE TRIGGER service_note_written AFTER INSERT ON serviceOperations "
        "WHEN " JOURNAL_RANGE(
            "NEW.id", "staff-message:", "staff-message;") " AND json_valid(NEW.payload) "
                                                          "BEGIN INSERT INTO serviceNotes(noteId, sender, "
                                                          "recipient, read) SELECT " NOTE_ROW("NEW") "; END",
        "CREATE TRIGGER service_note_read AFTER INSERT ON serviceOperations "
        "WHEN " JOURNAL_RANGE(
            "NEW.id", "message-read:",
            "message-read;") " "
                             "BEGIN UPDATE serviceNotes SET read = 1 WHERE noteId = substr(NEW.id, 14); END",
    };
    return statements;
}

// In journal order, so the tables' own positions follow it.
const QList<const char*>& step17FillStatements() {
    // Each table is emptied before it is filled, so a repeat rebuilds the same content instead of
    // failing on the UNIQUE ids. The row and condition macros are the triggers' own, so history is
    // judged exactly as new rows are. Changing a macro changes both texts, and tables filled
    // before then would need filling again.
    static const QList<const char*> statements = {
        "DELETE FROM kitchenTickets",
        "INSERT INTO kitchenTickets(ticketId, orderId, notice, open) SELECT " TICKET_ROW(
            "t") " "
                 "FROM serviceOperations t WHERE " JOURNAL_RANGE(
                     "t.id", "kitchen-ticket:", "kitchen-ticket;") " "
                                                                   "ORDER BY t.rowid",
        "DELETE FROM kitchenOpenAlerts",
        "INSERT INTO kitchenOpenAlerts(ackId, employeeId, readyId) SELECT " ALERT_ROW(
            "k") " "
                 "FROM serviceOperations k WHERE " JOURNAL_RANGE(
                     "k.id", "kitchen-ready:", "kitchen-ready;") " "
                                                                 "AND " ALERT_WANTED("k") " ORDER BY k.rowid",
        "DELETE FROM pushOutboxOpen",
        "INSERT INTO pushOutboxOpen(outboxId, notify) SELECT " OUTBOX_ROW(
            "o") " "
                 "FROM serviceOperations o WHERE " JOURNAL_RANGE(
                     "o.id",
                     "push-outbox:", "push-outbox;") " "
                                                     "AND NOT EXISTS (SELECT 1 FROM serviceOperations r "
                                                     "WHERE r.id = 'push-result:' || o.id) ORDER BY o.rowid",
        "DELETE FROM serviceNotes",
        "INSERT INTO serviceNotes(noteId, sender, recipient, read) SELECT " NOTE_ROW(
            "n") " "
                 "FROM serviceOperations n WHERE " JOURNAL_RANGE(
                     "n.id", "staff-message:", "staff-message;") " "
                                                                 "AND json_valid(n.payload) ORDER BY n.rowid",
    };
    return statements;
}

#undef NOTE_ROW
#undef OUTBOX_ROW
#undef ALERT_WANTED
#undef ALERT_ROW
#undef TICKET_ROW
#undef VALID_MEMBER
#undef JOURNAL_RANGE

// print_jobs_unfinished leaves out finished jobs, so it stays small as the history grows. SQLite
// uses it only when a query repeats the same status term, which is why the later steps write NOT
// IN ('submitted', 'confirmed') in just that form.
const QList<const char*>& step18IndexStatements() {
    static const QList<const char*> statements = {
        "CREATE INDEX print_jobs_order ON printJobs(orderId, status)",
        "CREATE INDEX print_jobs_created ON printJobs(createdAt)",
        "CREATE INDEX print_jobs_unfinished ON printJobs(status, createdAt) "
        "WHERE status NOT IN ('submitted', 'confirmed')",
        "CREATE INDEX test_invoices_created ON testInvoices(createdAt, id)",
        "CREATE INDEX document_prints_pending ON documentPrints(documentId) WHERE status = 'pending'",
    };
    return statements;
}

// One row per number prefix with the highest counter reached under it. WITHOUT ROWID stores the
// row inside the primary key's own tree, so finding a prefix is a single lookup.
const char* const tableDocumentCounters =
    "CREATE TABLE documentCounters(prefix TEXT PRIMARY KEY, highest INTEGER NOT NULL) WITHOUT ROWID";

// Strips the digits at the end and stops at the first other character: 'A-2026-000120' gives
// 'A-2026-'. A number made of digits alone gives an empty prefix.
#define NUMBER_PREFIX(number) "rtrim(" number ", '0123456789')"
// Reads what follows the prefix as an integer, which drops the leading zeros: '000120' becomes
// 120.
#define NUMBER_COUNTER(number) "CAST(substr(" number ", length(" NUMBER_PREFIX(number) ") + 1) AS INTEGER)"
// A number that does not end in a digit is not counted. max keeps the counter from going back when
// a lower number is stored after a higher one: 118 arriving after 120 leaves 120.
#define COUNTS_DOCUMENT(table)                                                                               \
    "CREATE TRIGGER " table "_number_counted AFTER INSERT ON " table " WHEN NEW.number GLOB '*[0-9]' "       \
    "BEGIN INSERT INTO documentCounters(prefix, highest) VALUES (" NUMBER_PREFIX(                            \
        "NEW.number") ", " NUMBER_COUNTER("NEW.number") ") "                                                 \
                                                        "ON CONFLICT(prefix) DO UPDATE SET highest = "       \
                                                        "max(highest, excluded.highest); END"

// All five document tables feed the same counters, so a receipt and a refund that share a prefix
// share its highest number. The table name also forms the trigger name, as in
// receipts_number_counted.
const QList<const char*>& step18TriggerStatements() {
    static const QList<const char*> statements = {
        COUNTS_DOCUMENT("receipts"),          COUNTS_DOCUMENT("refunds"),     COUNTS_DOCUMENT("testInvoices"),
        COUNTS_DOCUMENT("customerDocuments"), COUNTS_DOCUMENT("dayClosures"),
    };
    return statements;
}

// Step 21: a number counts under every counter whose prefix begins it, as the number read after
// that prefix (SQLite's integer reading of the rest: "000120 " is 120, "2026-000005" is 2026), so a
// counter agrees with a scan of the history whatever spelling the history holds.
#define RAISES_COUNTERS(table)                                                                               \
    "CREATE TRIGGER " table "_number_counted AFTER INSERT ON " table " BEGIN UPDATE documentCounters "       \
    "SET highest = max(highest, CAST(substr(NEW.number, length(prefix) + 1) AS INTEGER)) "                   \
    "WHERE substr(NEW.number, 1, length(prefix)) = prefix; END"

// With counters for 'A-' and 'A-2026-', the number 'A-2026-000005' is read as 2026 under the first
// and 5 under the second. This form only updates: a prefix without a row gains none, so its
// counter has to be put in beforehand. Both forms use the same trigger names, so the old trigger
// must be dropped before the new one is created.
const QList<TriggerReplacement>& step21TriggerReplacements() {
    static const QList<TriggerReplacement> replacements = {
        {RAISES_COUNTERS("receipts"), COUNTS_DOCUMENT("receipts")},
        {RAISES_COUNTERS("refunds"), COUNTS_DOCUMENT("refunds")},
        {RAISES_COUNTERS("testInvoices"), COUNTS_DOCUMENT("testInvoices")},
        {RAISES_COUNTERS("customerDocuments"), COUNTS_DOCUMENT("customerDocuments")},
        {RAISES_COUNTERS("dayClosures"), COUNTS_DOCUMENT("dayClosures")},
    };
    return replacements;
}

// Finds the highest number under prefix ?1 across the five tables, or 0 when there is none. ?2 is
// the exclusive end of the range: for 'A-' it would be 'A.', the next character up. The comparison
// on number lets each table's UNIQUE index serve the search. The rest of the number is read as in
// the step 21 triggers, so a seeded counter and later updates agree.
const char* const documentCounterSeed =
    "SELECT COALESCE(MAX(CAST(substr(number, length(?1) + 1) AS INTEGER)), 0) FROM ("
    "SELECT number FROM receipts WHERE number >= ?1 AND number < ?2 "
    "UNION ALL SELECT number FROM refunds WHERE number >= ?1 AND number < ?2 "
    "UNION ALL SELECT number FROM testInvoices WHERE number >= ?1 AND number < ?2 "
    "UNION ALL SELECT number FROM customerDocuments WHERE number >= ?1 AND number < ?2 "
    "UNION ALL SELECT number FROM dayClosures WHERE number >= ?1 AND number < ?2)";

// Groups the numbers of all five tables by their own prefix and keeps the highest of each, under
// the same digit test as the step 18 triggers. GROUP BY 1 refers to the prefix expression. The
// INSERT is plain, so the counters must be empty when it runs.
const char* const documentCountersFill =
    "INSERT INTO documentCounters(prefix, highest) SELECT " NUMBER_PREFIX(
        "number") ", "
                  "MAX(" NUMBER_COUNTER(
                      "number") ") FROM (SELECT number FROM receipts UNION ALL SELECT number FROM refunds "
                                "UNION ALL SELECT number FROM testInvoices UNION ALL SELECT number FROM "
                                "customerDocuments "
                                "UNION ALL SELECT number FROM dayClosures) WHERE number GLOB '*[0-9]' GROUP "
                                "BY 1";

// The trigram tokenizer indexes every run of three characters, so a search finds text in the
// middle of a word but needs at least three characters. docId is stored without being indexed, and
// nothing makes it unique: a document may have several entries.
const char* const tableDocumentSearch = "CREATE VIRTUAL TABLE IF NOT EXISTS documentSearch USING fts5(docId "
                                        "UNINDEXED, text, tokenize = 'trigram')";

// Falls back to '' and not NULL, because joining text with NULL gives NULL: one missing customer
// name would wipe the document number out of the entry as well.
#define SEARCH_MEMBER(column, path)                                                                          \
    "COALESCE(CASE WHEN json_valid(" column ") THEN json_extract(" column ", '" path "') END, '')"
// The line feed keeps the end of the number and the start of the label from joining into a match
// that neither of them contains.
#define SEARCH_OWN(row) row ".number || char(10) || " row ".label"
// Invoices have no label column, so the label comes from the snapshot and the name from the
// customer JSON; either may be empty.
#define SEARCH_INVOICE(row)                                                                                  \
    row ".number || char(10) || " SEARCH_MEMBER(                                                             \
        row ".snapshot", "$.label") " || char(10) || " SEARCH_MEMBER(row ".customer", "$.name")
// Writes two entries: the invoice under its own id, and the customer's name under the receipt's
// id. Searching for a customer then finds the receipt too, though the receipt does not hold that
// name. A query has to allow for the same docId coming back more than once.
#define SEARCHES_INVOICE(table)                                                                              \
    "CREATE TRIGGER " table "_searched AFTER INSERT ON " table " BEGIN INSERT INTO documentSearch(docId, "   \
    "text) VALUES (NEW.id, " SEARCH_INVOICE("NEW") "), (NEW.receiptId, " SEARCH_MEMBER("NEW.customer",       \
                                                                                       "$.name") "); END"

// Follows inserts only, so an entry keeps the text the document had when it was stored.
const QList<const char*>& step18SearchTriggerStatements() {
    static const QList<const char*> statements = {
        "CREATE TRIGGER receipts_searched AFTER INSERT ON receipts BEGIN INSERT INTO documentSearch(docId, "
        "text) VALUES (NEW.id, " SEARCH_OWN("NEW") "); END",
        "CREATE TRIGGER refunds_searched AFTER INSERT ON refunds BEGIN INSERT INTO documentSearch(docId, "
        "text) VALUES (NEW.id, " SEARCH_OWN("NEW") "); END",
        SEARCHES_INVOICE("testInvoices"),
        SEARCHES_INVOICE("customerDocuments"),
    };
    return statements;
}

// Uses the same expressions as the triggers, with two branches for each invoice table to match the
// two entries they write. The search table rejects no duplicates, so running this over a filled
// table would double every entry.
const char* const documentSearchFill = "INSERT INTO documentSearch(docId, text) SELECT id, " SEARCH_OWN(
    "r") " FROM receipts r "
         "UNION ALL SELECT id, " SEARCH_OWN(
             "f") " FROM refunds f "
                  "UNION ALL SELECT id, " SEARCH_INVOICE(
                      "t") " FROM testInvoices t "
                           "UNION ALL SELECT receiptId, " SEARCH_MEMBER(
                               "t.customer", "$.name") " FROM testInvoices t "
                                                       "UNION ALL SELECT id, " SEARCH_INVOICE(
                                                           "c") " FROM customerDocuments c "
                                                                "UNION ALL SELECT receiptId, " SEARCH_MEMBER(
                                                                    "c.customer",
                                                                    "$.name") " FROM customerDocuments c";

#undef SEARCHES_INVOICE
#undef SEARCH_INVOICE
#undef SEARCH_OWN
#undef SEARCH_MEMBER
#undef COUNTS_DOCUMENT
#undef NUMBER_COUNTER
#undef NUMBER_PREFIX

// Holds the finished entries that step 19 takes out of settings, under the id that followed the
// key's prefix. doneAt is required but may be '' when the entry carried no date.
const char* const tableReplenishmentDone =
    "CREATE TABLE replenishmentDone(id TEXT PRIMARY KEY, value TEXT NOT NULL, doneAt TEXT NOT NULL)";
const char* const indexReplenishmentDone = "CREATE INDEX replenishment_done_at ON replenishmentDone(doneAt)";

// '/' is the character after '.', so the range takes exactly the keys that begin with
// 'service.replenishment.'. A done member that is true reads as 1.
#define DONE_ENTRY                                                                                           \
    "key >= 'service.replenishment.' AND key < 'service.replenishment/' AND json_valid(value) "              \
    "AND json_extract(value, '$.done') = 1"

// In settings order, so the list of done entries keeps its newest-first order.
const QList<const char*>& step19FillStatements() {
    // The prefix 'service.replenishment.' has 22 characters, so the id starts at 23. The copy has
    // to come before the DELETE, and since both use the same condition, the rows removed are
    // exactly those copied. OR REPLACE lets an id that is already there be written again.
    static const QList<const char*> statements = {
        "INSERT OR REPLACE INTO replenishmentDone(id, value, doneAt) SELECT substr(key, 23), value, "
        "COALESCE(json_extract(value, '$.updatedAt'), '') FROM settings WHERE " DONE_ENTRY " ORDER BY rowid",
        "DELETE FROM settings WHERE " DONE_ENTRY,
    };
    return statements;
}

#undef DONE_ENTRY

// `row` is either empty or a qualifier with its dot, such as "OLD.", so one condition serves both
// a plain query and a trigger. The parentheses let it stand beside OR.
#define IN_RANGE(row, from, to) "(" row "id >= '" from "' AND " row "id < '" to "')"
// Journal rows kept only for a retry of their operation: screens' and the write path's own ids (no
// ":"; the openings of shifts and the drinks rounds are read again, so they stay), handhelds' and
// kitchen screens' operation ids.
#define PLAIN_ID_RECORD(row)                                                                                 \
    "(instr(" row "id, ':') = 0 AND COALESCE(CASE WHEN json_valid(" row "payload) THEN json_extract(" row    \
    "payload, '$.kind') END, '') NOT IN ('openShift', 'beverageRound'))"
// 'pda:81' matches by its prefix, and 'abc' by having no colon unless its kind is openShift or
// beverageRound; 'staff-message:4' does not match. The COALESCE inside PLAIN_ID_RECORD matters:
// with a NULL kind, NOT IN would be NULL, and the delete trigger that negates this condition would
// fail to fire.
#define OPERATION_RECORD(row)                                                                                \
    "(" IN_RANGE(row, "pda:", "pda;") " OR " IN_RANGE(row, "kitchen-op:", "kitchen-op;") " OR " IN_RANGE(    \
        row, "kitchen-progress:", "kitchen-progress;") " OR " PLAIN_ID_RECORD(row) ")"

// The columns are unqualified, so this fits a statement that reads serviceOperations alone. It
// comes from the same macro as the delete trigger's test, so rows chosen with it are rows the
// trigger can let go.
const char* const operationRecordCondition = OPERATION_RECORD("");

// What the pruning may take from the journal besides operation records.
#define PRUNABLE_ROW                                                                                         \
    IN_RANGE("OLD.", "print-origin:", "print-origin;")                                                       \
    " OR " IN_RANGE("OLD.", "kitchen-ticket:", "kitchen-ticket;") " OR " OPERATION_RECORD("OLD.")

// A journal row can be deleted only while the retention.pruning setting exists, whatever its
// value, and only if it is of a prunable kind. The pruning must therefore write that row before it
// deletes; removing it afterwards closes the journal again. Messages, for example, stay refused
// either way.
const char* const journalDeleteV19 =
    "CREATE TRIGGER serviceOperations_immutable_delete BEFORE DELETE ON serviceOperations WHEN NOT EXISTS "
    "(SELECT 1 FROM settings WHERE key = 'retention.pruning') OR NOT (" PRUNABLE_ROW ") "
    "BEGIN SELECT RAISE(ABORT, 'Registro inmutable'); END";

// The journal's earlier trigger is the text immutabilityPair gives without IF NOT EXISTS. For the
// queue, a payload may now be emptied, but only on a row that was confirmed before the UPDATE and
// still is after it. Confirming and emptying therefore take two statements, and an emptied event
// cannot return to another status, since an empty payload is refused there.
const QList<TriggerReplacement>& step19TriggerReplacements() {
    static const QList<TriggerReplacement> replacements = {
        {journalDeleteV19,
         "CREATE TRIGGER serviceOperations_immutable_delete BEFORE DELETE ON serviceOperations "
         "BEGIN SELECT RAISE(ABORT, 'Registro inmutable'); END"},
        {"CREATE TRIGGER platform_queue_content BEFORE UPDATE ON platformQueue "
         "WHEN NEW.id != OLD.id OR NEW.establishmentId != OLD.establishmentId OR NEW.kind != OLD.kind "
         "OR (NEW.payload != OLD.payload AND NOT (OLD.status = 'confirmed' AND NEW.status = 'confirmed' "
         "AND NEW.payload = '')) OR (NEW.payload = '' AND NEW.status != 'confirmed') "
         "BEGIN SELECT RAISE(ABORT, 'Evento inmutable'); END",
         PLATFORM_QUEUE_CONTENT_V9},
    };
    return replacements;
}

#undef PRUNABLE_ROW
#undef OPERATION_RECORD
#undef PLAIN_ID_RECORD
#undef IN_RANGE
#undef PLATFORM_QUEUE_CONTENT_V9

// Each of these repeats another index on the same column: order_lines already covers
// lines(orderId), and order_payments covers payments(orderId). Dropping the copies saves their
// upkeep on every write and leaves lookups served.
const QList<const char*>& step20Statements() {
    static const QList<const char*> statements = {
        "DROP INDEX IF EXISTS lines_order",
        "DROP INDEX IF EXISTS payments_order",
    };
    return statements;
}

// The columns may be NULL and have no default, so rows from before this step read NULL. Adding a
// column does not update rows, so the triggers that freeze drawerEvents do not stand in the way.
const QList<ColumnAdditions>& step21Columns() {
    static const QList<ColumnAdditions> additions = {
        {"serviceEvents", {{"authorisedBy", "TEXT"}}},      {"moneyAdjustments", {{"authorisedBy", "TEXT"}}},
        {"cashMoves", {{"authorisedBy", "TEXT"}}},          {"drawerEvents", {{"authorisedBy", "TEXT"}}},
        {"paymentCorrections", {{"authorisedBy", "TEXT"}}},
    };
    return additions;
}

// Ties a print job to the lines on it, with the units printed of each. The key starts with the
// job, so reading one job's lines is a key range; going from a line to its jobs needs the index of
// step 22. There are no foreign keys, so removing a job's links is left to a trigger.
const char* const tablePrintJobLines =
    "CREATE TABLE printJobLines(jobId TEXT NOT NULL, lineId TEXT NOT NULL, units INTEGER NOT NULL "
    "CHECK(units > 0), PRIMARY KEY(jobId, lineId)) WITHOUT ROWID";

// print_job_lines_gone stands in for a cascading foreign key: without it, deleting a job would
// leave links to an id that no longer exists.
const QList<const char*>& step22Statements() {
    static const QList<const char*> statements = {
        "CREATE INDEX print_job_lines_line ON printJobLines(lineId)",
        "CREATE TRIGGER print_job_lines_gone AFTER DELETE ON printJobs BEGIN "
        "DELETE FROM printJobLines WHERE jobId = OLD.id; END",
    };
    return statements;
}

// Stays NULL for an ordinary ticket. The fill of step 22 depends on that, both to find jobs not
// yet classified and to pick the tickets that get links.
const QList<ColumnAdditions>& step22Columns() {
    static const QList<ColumnAdditions> additions = {{"printJobs", {{"notice", "TEXT"}}}};
    return additions;
}

// The order matters: the first statement marks the notices, and the second links only jobs still
// without one. substr counts characters, not bytes, so 'ANULACIÓN · ' is 12 and the allergy
// heading with its line feed is 24. The time test turns a difference in days into milliseconds: 45
// seconds gives about 45000 and passes, 90 seconds gives 90000 and does not. A line with a
// destinations array matches through any of its entries, another through its own column. Links
// already present are kept.
const QList<const char*>& step22FillStatements() {
    // Unfinished jobs only (the unfinished jobs' index term), and no receipt's ticket. A notice is
    // known by the heading a notice starts with, never by a word an account's name may start with.
    static const QList<const char*> statements = {
        "UPDATE printJobs SET notice = CASE "
        "WHEN substr(content, 1, 12) = 'ANULACIÓN · ' THEN 'voidedUnits' "
        "WHEN substr(content, 1, 12) = 'CANCELADA · ' THEN 'cancelledAccount' "
        "WHEN substr(content, 1, 24) = 'MODIFICACIÓN DE ALERGIA' || char(10) THEN 'allergy' "
        "WHEN substr(content, 1, 15) = 'MODIFICACIÓN · ' OR substr(content, 1, 13) = 'MODIFICACIÓN' || "
        "char(10) "
        "THEN 'modification' END "
        "WHERE status NOT IN ('submitted', 'confirmed') AND destination <> 'ticket' AND notice IS NULL "
        "AND (substr(content, 1, 12) IN ('ANULACIÓN · ', 'CANCELADA · ') "
        "OR substr(content, 1, 15) = 'MODIFICACIÓN · ' OR substr(content, 1, 13) = 'MODIFICACIÓN' || "
        "char(10) "
        "OR substr(content, 1, 24) = 'MODIFICACIÓN DE ALERGIA' || char(10))",
        // A round's ticket of an open account (a closed one's is read by nobody): its destination's
        // lines of the round stamped last in the minute before it, when no other ticket of the
        // destination came between (that one was the round's; this one's units have moved away).
        "INSERT OR IGNORE INTO printJobLines(jobId, lineId, units) SELECT j.id, l.id, l.sent "
        "FROM printJobs j JOIN lines l ON l.orderId = j.orderId "
        "WHERE j.status NOT IN ('submitted', 'confirmed') AND j.destination <> 'ticket' AND j.notice IS NULL "
        "AND EXISTS (SELECT 1 FROM orders o WHERE o.id = j.orderId AND o.status = 'open') "
        "AND NOT EXISTS (SELECT 1 FROM printJobs b WHERE b.orderId = j.orderId "
        "AND b.destination = j.destination AND b.id <> j.id "
        "AND b.createdAt >= json_extract(l.details, '$.roundAt') AND b.createdAt < j.createdAt) "
        "AND l.sent > 0 AND json_valid(l.details) "
        "AND json_extract(l.details, '$.roundAt') = (SELECT MAX(json_extract(x.details, '$.roundAt')) "
        "FROM lines x WHERE x.orderId = j.orderId AND json_valid(x.details) "
        "AND json_extract(x.details, '$.roundAt') <= j.createdAt) "
        "AND (julianday(j.createdAt) - julianday(json_extract(l.details, '$.roundAt'))) "
        "* 86400000.0 <= 60000 "
        "AND CASE WHEN json_type(l.details, '$.destinations') = 'array' "
        "THEN EXISTS (SELECT 1 FROM json_each(l.details, '$.destinations') d WHERE d.value = j.destination) "
        "ELSE l.destination = j.destination END",
    };
    return statements;
}

// NULL on accounts stored before this step, which keeps "no total recorded" apart from a total of
// 0.
const QList<ColumnAdditions>& step23Columns() {
    static const QList<ColumnAdditions> additions = {{"orders", {{"billRequestedTotal", "INTEGER"}}}};
    return additions;
}

// A year's links are nearly all of printed jobs: the few of jobs that may still print are set aside
// and the table emptied at once, a second where deleting row by row took several.
const QList<const char*>& step23LinkStatements() {
    // The order is essential, and the list belongs in one transaction: a stop between the DELETE
    // and the INSERT would otherwise lose the links kept in the temporary table, which is visible
    // to this connection only. CROSS JOIN makes SQLite start from the unfinished jobs and reach
    // their links by primary key, not scan the links. The DELETE has no WHERE, which lets SQLite
    // clear the table whole.
    static const QList<const char*> statements = {
        "CREATE TEMP TABLE unprintedJobLines AS SELECT p.jobId, p.lineId, p.units FROM printJobs j "
        "CROSS JOIN printJobLines p ON p.jobId = j.id WHERE j.status NOT IN ('submitted', 'confirmed')",
        "DELETE FROM printJobLines",
        "INSERT INTO printJobLines(jobId, lineId, units) SELECT jobId, lineId, units FROM "
        "temp.unprintedJobLines",
        "DROP TABLE temp.unprintedJobLines",
    };
    return statements;
}

// The openings index tests for the text 'openShift' anywhere in the payload, so it may hold rows
// of another kind, and a query still has to check the kind itself. SQLite matches an index on an
// expression only when the query writes the same expression, so the two must be changed together.
const QList<const char*>& step23IndexStatements() {
    static const QList<const char*> statements = {
        "CREATE INDEX money_adjustments_order ON moneyAdjustments(orderId)",
        "CREATE INDEX shifts_opened ON shifts(openedAt, id)",
        // One key for every row, so the index keeps the journal's row order.
        "CREATE INDEX service_operations_openings ON serviceOperations(instr(payload, 'openShift') > 0) "
        "WHERE instr(payload, 'openShift') > 0",
    };
    return statements;
}

} // namespace norvan::schema
