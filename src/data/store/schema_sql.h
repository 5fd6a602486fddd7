#pragma once

#include <QList>
#include <QString>

namespace norvan::schema {

constexpr int currentVersion = 23;

struct Column {
    const char* name;
    const char* definition;
};

struct ColumnAdditions {
    const char* table;
    QList<Column> columns;
};

// The objects a version-1 file holds, each table before its indexes and triggers.
const QList<const char*>& version1Statements();

// Step 2 runs plain CREATE statements: an existing object of the same name fails the step.
const QList<const char*>& step2Statements();

// Steps 3 to 8 say IF NOT EXISTS, grouped as each step runs them.
const QList<const char*>& step3AccountsStatements();
const QList<const char*>& step3DaysStatements();
const QList<const char*>& step3DayTriggerStatements();
const QList<const char*>& step3PaymentOperationsStatements();
const QList<const char*>& step4TableStatements();
const QList<const char*>& step4ClosedAccountTriggers();
const QList<const char*>& step5Statements();
const QList<const char*>& step7Statements();
const QList<const char*>& step8Statements();

const QList<ColumnAdditions>& step4Columns();
const QList<ColumnAdditions>& step5Columns();
const QList<ColumnAdditions>& step6Columns();

// The two immutability triggers of a table, refusing every update and delete.
QList<QString> immutabilityPair(const QString& table, bool ifNotExists);

// Steps 9 to 13 create every object through the acceptance check, so these are plain CREATEs.
const QList<const char*>& step9Statements();
const QList<const char*>& step10TableStatements();
const QList<const char*>& step10TriggerStatements();
const QList<const char*>& step12TriggerStatements();
extern const char* const stepPlatformTimeInsert;
extern const char* const stepTimeEventBackfill;
extern const char* const tableStockRecipeReservations;

// stock_line_add changed at version 12 (recipe lines keep out of plain stock).
extern const char* const stockLineAddV10;
extern const char* const stockLineAddV12;

// Step 13: the stock triggers leave returned units (negative lines) alone; each new form replaces
// the one it names. Then the indexes of the day report and the open accounts.
struct TriggerReplacement {
    const char* statement;
    const char* replaces;
};
const QList<TriggerReplacement>& step13TriggerReplacements();
const QList<const char*>& step13IndexStatements();
const QList<const char*>& step14IndexStatements();

// Step 15: rows that divide a line carry their recipe reservation past the ingredient check, and a
// closed account takes no new line.
const QList<TriggerReplacement>& step15TriggerReplacements();
const QList<const char*>& step15Statements();

// Step 16: units sold per product, added when an account closes paid or written off, so the best
// sellers never read the history. `productSalesHistory` counts the same from the lines of closed
// accounts (productId, units); `productSalesFill` fills the empty table with it. And the catalogue's
// revision, which every change of a product, family or configuration raises, so a reader can keep
// what it read until the revision moves.
extern const char* const tableProductSales;
extern const char* const tableCatalogueRevision;
const QList<const char*>& step16TriggerStatements();
extern const char* const productSalesHistory;
extern const char* const productSalesFill;

// Step 17: what the polls of kitchen screens, handhelds and the push relay read, kept by triggers on
// the service journal as its rows are appended (they never change): every kitchen ticket with its
// account, notice flag and whether it is still open; the ready notices not yet acknowledged; the
// outbox entries not yet answered; every note with its parties and whether it was read. Positions
// are the tables' own, in journal order. The fills build them from the journal of an older file.
const QList<const char*>& step17TableStatements();
const QList<const char*>& step17TriggerStatements();
const QList<const char*>& step17FillStatements();

// Step 18: what the waits at the till read instead of the history. Print jobs by account, the
// unfinished ones and the newest; invoices by time. And the highest counter of each document series,
// raised by a trigger on each numbered table as a document is inserted, so numbering reads one
// row; a number counts under the text before its final digits. The fill starts it from the file.
const QList<const char*>& step18IndexStatements();
extern const char* const tableDocumentCounters;
const QList<const char*>& step18TriggerStatements();
extern const char* const documentCountersFill;
// And the texts the document search looks in (number, label, customer), by trigrams, so a typed
// part of a number is found without reading every document: a row per document, and a receipt
// also gets its invoices' customer names.
extern const char* const tableDocumentSearch;
const QList<const char*>& step18SearchTriggerStatements();
extern const char* const documentSearchFill;

// Step 19: a file that grows by what it must keep. Done shopping entries leave settings for a table
// of their own (moved there by the fill), so the pending list and every read of settings skip them.
// The journal's delete trigger lets through only the working records the pruning removes, and only
// while a pruning batch holds its mark in settings; a confirmed online event may lose its payload.
extern const char* const tableReplenishmentDone;
extern const char* const indexReplenishmentDone;
const QList<const char*>& step19FillStatements();
const QList<TriggerReplacement>& step19TriggerReplacements();
// The journal rows the pruning may remove as operation records (columns `id` and `payload`), the
// same condition the delete trigger lets through besides print origins and kitchen tickets.
extern const char* const operationRecordCondition;

// Step 20: fewer pages per charge. Steps 4 and 8 indexed `lines` and `payments` by account a second
// time under another name; each insert paid for both. The first of each stays.
const QList<const char*>& step20Statements();

// Step 21: who authorised an operation that the person who asked could not do alone, on the rows
// the day report and the ledger list; empty for everything done under one's own rights.
const QList<ColumnAdditions>& step21Columns();
// And numbering that agrees with the history for any spelling it holds: a prefix's counter is
// seeded, when first asked for, by the scan of every number that begins with it
// (`documentCounterSeed`, the prefix and its key range end), and each document inserted raises
// every counter whose prefix begins its number. The step forgets the counters the last
// characters' rule kept, so each is seeded again.
const QList<TriggerReplacement>& step21TriggerReplacements();
extern const char* const documentCounterSeed;

// Step 22: a preparation ticket knows the units of each line it carries (`printJobLines`, read by
// job and by line, its rows gone with their job), and a notice is known by the kind it was queued
// as (`printJobs.notice`, null for a round's ticket). An older file's unfinished jobs are brought
// to it once, as the till read them until then: a notice by its first words, a round's ticket by
// the lines of its destination in the round stamped last in the minute before it. Finished jobs
// stay unlinked: nothing marks a line by them.
extern const char* const tablePrintJobLines;
const QList<const char*>& step22Statements();
const QList<ColumnAdditions>& step22Columns();
const QList<const char*>& step22FillStatements();

// Step 23: waits that read only what they show. A printed job's links go, as they go when a job is
// recorded printed: the paper that went is its stored text, and only a job that may still print is
// read through its lines. Cash adjustments by account; the shifts newest first, for the ledger's
// first page; and the journal's shift openings alone, in row order (a read must repeat the index's
// term and ask its key to be true).
const QList<ColumnAdditions>& step23Columns();
const QList<const char*>& step23LinkStatements();
const QList<const char*>& step23IndexStatements();

} // namespace norvan::schema
