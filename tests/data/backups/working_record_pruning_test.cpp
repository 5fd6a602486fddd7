#include "data/backups/verified_backups.h"
#include "data/backups/working_record_pruning.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "support/await_task.h"
#include "support/store_fixture.h"
#include "support/temp_database.h"

#include <SQLiteCpp/Exception.h>
#include <gmock/gmock.h>
#include <limits>
#include <tuple>

using namespace norvan;

namespace {

// The day closed on 1 March; the run comes on 20 March, so with 14 days kept the cut is 6 March.
const char* const kOld = "2026-03-01T12:00:00.000Z";
const char* const kRecent = "2026-03-19T12:00:00.000Z";
const char* const kClosedAt = "2026-03-01T23:00:00.000Z";

class WorkingRecordPruningTest : public testing::Test {
protected:
    void SetUp() override {
        store = PosStore::open(temp.path());
        moveTo(QDateTime(QDate(2026, 3, 20), QTime(11, 0), Qt::UTC));
        test::addEmployee(db(), QStringLiteral("e1"), StaffRole::owner);
        sql::exec(
            db(),
            "INSERT INTO businessDays(id, dateKey, openedAt, closedAt) VALUES ('d1', '2026-03-01', ?, ?)",
            QString::fromLatin1(kOld), QString::fromLatin1(kClosedAt));
        for (const char* status : {"paid", "open", "cancelled"})
            sql::exec(db(),
                      "INSERT INTO orders(id, label, tariff, employeeId, status, createdAt) "
                      "VALUES (?1, 'Mesa', 'salon', 'e1', 'open', ?2)",
                      QString::fromLatin1(status), QString::fromLatin1(kOld));
        db().exec("UPDATE orders SET status = id WHERE id != 'open'");
    }
    SQLite::Database& db() { return internal(*store).database(); }
    void moveTo(const QDateTime& moment) {
        now = moment;
        store->setTimeSource([this] { return now; });
    }
    void copy() { ASSERT_TRUE(test::awaitTask(VerifiedBackups(*store).automaticBackup())); }
    void journal(const QString& id, const QString& payload, const char* at, const QString& result = {}) {
        sql::exec(db(), "INSERT INTO serviceOperations(id, payload, result, at) VALUES (?, ?, ?, ?)", id,
                  payload, result, QString::fromLatin1(at));
    }
    void job(const QString& id, const char* orderId, const char* status, const char* at) {
        sql::exec(
            db(),
            "INSERT INTO printJobs(id, destination, content, orderId, status, attempts, error, createdAt) "
            "VALUES (?, 'cocina', 'x', ?, ?, 1, '', ?)",
            id, QString::fromLatin1(orderId), QString::fromLatin1(status), QString::fromLatin1(at));
        journal(QStringLiteral("print-origin:") + id, QStringLiteral("{}"), at);
    }
    void ticket(const QString& id, const char* orderId, bool ready, const char* at) {
        // As the print queue writes it: the account is the result.
        journal(QStringLiteral("kitchen-ticket:") + id, QStringLiteral("{\"kind\":\"kitchenTicket\"}"), at,
                QString::fromLatin1(orderId));
        if (ready)
            journal(QStringLiteral("kitchen-ready:") + id, QStringLiteral("{\"notify\":false}"), at);
    }
    bool has(const char* query, const QString& id) { return test::countOf(db(), query, id) > 0; }
    bool inJournal(const QString& id) {
        return has("SELECT COUNT(*) FROM serviceOperations WHERE id = ?", id);
    }

    test::TempDatabase temp;
    std::unique_ptr<PosStore> store;
    QDateTime now;
};

} // namespace

// Nothing goes before the closed day has its verified copy, nor while a day or a shift is open.
TEST_F(WorkingRecordPruningTest, RefusesBeforeTheDaysCopyAndDuringService) {
    job(QStringLiteral("j1"), "paid", "submitted", kOld);
    WorkingRecordPruning early(*store);
    EXPECT_EQ(early.refusal(), PruningRefusal::noCopyAfterClose);
    EXPECT_EQ(early.run().total(), 0);
    EXPECT_TRUE(has("SELECT COUNT(*) FROM printJobs WHERE id = ?", QStringLiteral("j1")));

    sql::exec(
        db(),
        "INSERT INTO businessDays(id, dateKey, openedAt, closedAt) VALUES ('d2', '2026-03-20', ?, NULL)",
        QString::fromLatin1(kRecent));
    EXPECT_EQ(WorkingRecordPruning(*store).refusal(), PruningRefusal::dayOpen);
    db().exec("DELETE FROM businessDays WHERE id = 'd2'");
    // A copy taken before the close does not count either.
    test::setOption(db(), "backupLastSuccess", QStringLiteral("2026-03-01T22:00:00.000Z"));
    EXPECT_EQ(WorkingRecordPruning(*store).refusal(), PruningRefusal::noCopyAfterClose);

    copy();
    sql::exec(db(),
              "INSERT INTO shifts(id, openedAt, opening, employeeId, closedAt, counted, expected, dayId) "
              "VALUES ('s2', ?, 0, 'e1', NULL, NULL, NULL, NULL)",
              QString::fromLatin1(kRecent));
    EXPECT_EQ(WorkingRecordPruning(*store).refusal(), PruningRefusal::dayOpen);
    EXPECT_EQ(WorkingRecordPruning(*store).run().total(), 0);
    db().exec("DELETE FROM shifts");

    EXPECT_EQ(WorkingRecordPruning(*store).refusal(), std::nullopt);
    EXPECT_EQ(WorkingRecordPruning(*store).run().printJobs, 1);

    job(QStringLiteral("j2"), "paid", "submitted", kOld);
    store->setTrainingMode(true);
    EXPECT_EQ(WorkingRecordPruning(*store).refusal(), PruningRefusal::copiesOff);
    EXPECT_EQ(WorkingRecordPruning(*store).run().total(), 0);
}

TEST_F(WorkingRecordPruningTest, RemovesWorkingRecordsPastTheWindowAndKeepsTheRest) {
    job(QStringLiteral("j-done"), "paid", "submitted", kOld);
    job(QStringLiteral("j-confirmed"), "paid", "confirmed", kOld);
    job(QStringLiteral("j-cancelled"), "cancelled", "pending", kOld);
    // A ticket that never came out (a printer gone) goes with its closed account; while the account
    // is open, or while a job is being sent, it stays.
    job(QStringLiteral("j-never-printed"), "paid", "pending", kOld);
    job(QStringLiteral("j-uncertain"), "paid", "uncertain", kOld);
    job(QStringLiteral("j-open-account"), "open", "pending", kOld);
    job(QStringLiteral("j-sending"), "paid", "sending", kOld);
    ticket(QStringLiteral("k-ready"), "open", true, kOld);
    ticket(QStringLiteral("k-closed"), "paid", false, kOld);
    ticket(QStringLiteral("k-open"), "open", false, kOld);
    struct Record {
        const char* id;
        const char* payload;
        const char* at;
        bool kept;
    };
    // Operation records go; whatever a reader looks up again stays, whatever its age. In journal
    // order, as the terminal writes it: the old rows first.
    const Record records[] = {
        {"0c4e2b1a-aaaa-4bbb-8ccc-000000000001", R"({"kind":"send"})", kOld, false},
        {"pda:dev:e1:op1", R"({"kind":"add"})", kOld, false},
        {"kitchen-op:dev:op2", R"({"ticket":"k"})", kOld, false},
        {"kitchen-progress:dev:op3", R"({"ticket":"k"})", kOld, false},
        {"0c4e2b1a-aaaa-4bbb-8ccc-000000000002", R"({"kind":"openShift"})", kOld, true},
        {"0c4e2b1a-aaaa-4bbb-8ccc-000000000003", R"({"kind":"beverageRound"})", kOld, true},
        {"push-outbox:p1", R"({"kind":"notify"})", kOld, true},
        {"push-result:push-outbox:p1", "{}", kOld, true},
        {"push-register:dev", "{}", kOld, true},
        {"message-read:n1", "{}", kOld, true},
        {"message-hidden:n1:e1", "{}", kOld, true},
        {"message-op:n1", "{}", kOld, true},
        {"staff-message:n1", R"({"sender":"a","recipient":"b"})", kOld, true},
        {"recovery:r1", "{}", kOld, true},
        {"drawer:d1", "{}", kOld, true},
        {"import:i1", "{}", kOld, true},
        {"kitchen-sold-out:s1", "{}", kOld, true},
        {"0c4e2b1a-aaaa-4bbb-8ccc-000000000004", R"({"kind":"send"})", kRecent, true},
    };
    for (const Record& record : records)
        journal(QString::fromLatin1(record.id), QString::fromUtf8(record.payload), record.at);
    job(QStringLiteral("j-recent"), "paid", "submitted", kRecent);
    ticket(QStringLiteral("k-recent"), "paid", true, kRecent);
    for (const char* at : {kOld, kRecent})
        sql::exec(db(),
                  "INSERT INTO outbox(id, kind, payload, status, createdAt) VALUES (?1, 'sale', '{}', "
                  "'localOnly', ?1)",
                  QString::fromLatin1(at));
    for (const char* at : {kOld, kRecent})
        sql::exec(db(), "INSERT INTO replenishmentDone(id, value, doneAt) VALUES (?1, '{}', ?1)",
                  QString::fromLatin1(at));
    const qint64 auditBefore = test::countOf(db(), "SELECT COUNT(*) FROM audit");
    copy();

    const PruningCounts counts = WorkingRecordPruning(*store).run();
    EXPECT_EQ(counts.printJobs, 5);
    EXPECT_EQ(counts.kitchenTickets, 2);
    EXPECT_EQ(counts.operationRecords, 4);
    EXPECT_EQ(counts.receiptCopies, 1);
    EXPECT_EQ(counts.shoppingEntries, 1);

    for (const char* id : {"j-done", "j-confirmed", "j-cancelled", "j-never-printed", "j-uncertain"}) {
        EXPECT_FALSE(has("SELECT COUNT(*) FROM printJobs WHERE id = ?", QString::fromLatin1(id))) << id;
        EXPECT_FALSE(inJournal(QStringLiteral("print-origin:") + QString::fromLatin1(id))) << id;
    }
    for (const char* id : {"j-open-account", "j-sending", "j-recent"}) {
        EXPECT_TRUE(has("SELECT COUNT(*) FROM printJobs WHERE id = ?", QString::fromLatin1(id))) << id;
        EXPECT_TRUE(inJournal(QStringLiteral("print-origin:") + QString::fromLatin1(id))) << id;
    }
    for (const char* id : {"k-ready", "k-closed"}) {
        EXPECT_FALSE(inJournal(QStringLiteral("kitchen-ticket:") + QString::fromLatin1(id))) << id;
        EXPECT_FALSE(has("SELECT COUNT(*) FROM kitchenTickets WHERE ticketId = ?", QString::fromLatin1(id)))
            << id;
    }
    for (const char* id : {"k-open", "k-recent"})
        EXPECT_TRUE(inJournal(QStringLiteral("kitchen-ticket:") + QString::fromLatin1(id))) << id;
    EXPECT_TRUE(inJournal(QStringLiteral("kitchen-ready:k-ready")));
    for (const Record& record : records)
        EXPECT_EQ(inJournal(QString::fromLatin1(record.id)), record.kept) << record.id;
    EXPECT_EQ(sql::text(db(), "SELECT group_concat(createdAt) FROM outbox"), QString::fromLatin1(kRecent));
    EXPECT_EQ(sql::text(db(), "SELECT group_concat(id) FROM replenishmentDone"),
              QString::fromLatin1(kRecent));
    // The copy's audit row and the run's.
    EXPECT_EQ(test::countOf(db(), "SELECT COUNT(*) FROM audit"), auditBefore + 2);
    EXPECT_EQ(test::countOf(db(), "SELECT COUNT(*) FROM audit WHERE action = 'workingRecordsPruned'"), 1);
    EXPECT_EQ(test::countOf(db(), "SELECT COUNT(*) FROM settings WHERE key = 'retention.pruning'"), 0);

    // A second run finds nothing more.
    EXPECT_EQ(WorkingRecordPruning(*store).run().total(), 0);
}

// A confirmed online event is dated by the row its id names, a stock event by its payload: the
// queue's row order is not time order, since linking again queues the past under new rows.
TEST_F(WorkingRecordPruningTest, ConfirmedOnlineEventsAreDatedByTheirOwnRowAndLoseTheirPayload) {
    const QString old = QString::fromLatin1(kOld);
    const QString recent = QString::fromLatin1(kRecent);
    // The rows the events name, each of its time.
    for (const auto& [id, orderId, at] :
         {std::tuple{"r-old", "paid", kOld}, {"r-recent", "open", kRecent}, {"r-pending", "cancelled", kOld}})
        sql::exec(db(),
                  "INSERT INTO receipts(id, orderId, number, label, total, snapshot, createdAt) "
                  "VALUES (?1, ?2, ?1, 'Mesa', 100, '{}', ?3)",
                  QString::fromLatin1(id), QString::fromLatin1(orderId), QString::fromLatin1(at));
    const char* const oldRows[] = {
        "INSERT INTO refunds(id, operationId, receiptId, orderId, number, label, total, snapshot, createdAt) "
        "VALUES ('f1', 'f1', 'r-old', 'paid', 'R1', 'Mesa', -100, '{}', ?1)",
        "INSERT INTO dayClosures(id, operationId, dayId, number, snapshot, employeeId, at) "
        "VALUES ('z1', 'z1', 'd1', 'Z1', '{}', 'e1', ?1)",
        "INSERT INTO shifts(id, openedAt, opening, employeeId, closedAt, counted, expected, dayId) "
        "VALUES ('s1', ?1, 0, 'e1', ?1, 0, 0, 'd1')",
        "INSERT INTO payments(id, operationId, orderId, shiftId, amount, method, employeeId, at) "
        "VALUES ('p1', 'p1', 'paid', 's1', 100, 'cash', 'e1', ?1)",
        "INSERT INTO paymentCorrections(id, paymentId, oldMethod, newMethod, reason, employeeId, at) "
        "VALUES ('c1', 'p1', 'cash', 'card', 'x', 'e1', ?1)",
        "INSERT INTO timeEvents(id, employeeId, kind, originalId, effectiveAt, reason, actor, at) "
        "VALUES ('t1', 'e1', 'in', NULL, ?1, '', 'e1', ?1)",
    };
    for (const char* statement : oldRows)
        sql::exec(db(), statement, old);
    journal(QStringLiteral("recovery:v1"), QStringLiteral("{}"), kOld);

    struct Event {
        const char* id;
        const char* kind;
        QString payload;
        const char* status;
        bool emptied; // by the first run
    };
    const QString stockOld = QStringLiteral(R"({"id":"stock_a","at":"%1"})").arg(old);
    const QString stockRecent = QStringLiteral(R"({"id":"stock_b","at":"%1"})").arg(recent);
    // In queue order: the recent events first, the old ones queued after them by a new link.
    const Event events[] = {
        {"receipt_r-recent", "receipt", QStringLiteral("{\"n\":1}"), "confirmed", false},
        {"stock_b", "stock", stockRecent, "confirmed", false},
        {"receipt_r-old", "receipt", QStringLiteral("{\"n\":2}"), "confirmed", true},
        {"receipt_r-pending", "receipt", QStringLiteral("{\"n\":3}"), "pending", false},
        {"refund_f1", "refund", QStringLiteral("{}"), "confirmed", true},
        {"closure_z1", "closure", QStringLiteral("{}"), "confirmed", true},
        {"correction_c1", "correction", QStringLiteral("{}"), "confirmed", true},
        {"recovery_v1", "recovery", QStringLiteral("{}"), "confirmed", true},
        {"time_t1", "time", QStringLiteral("{}"), "confirmed", true},
        {"stock_a", "stock", stockOld, "confirmed", true},
        // Its row is gone: it cannot be dated, so it stays.
        {"receipt_gone", "receipt", QStringLiteral("{}"), "confirmed", false},
    };
    for (const Event& event : events)
        sql::exec(db(),
                  "INSERT INTO platformQueue(id, establishmentId, kind, payload, status) VALUES (?, 'est', "
                  "?, ?, ?)",
                  QString::fromLatin1(event.id), QString::fromLatin1(event.kind), event.payload,
                  QString::fromLatin1(event.status));
    const auto emptied = [&](const char* id) {
        return test::countOf(db(), "SELECT COUNT(*) FROM platformQueue WHERE id = ? AND payload = ''",
                             QString::fromLatin1(id)) == 1;
    };
    copy();
    EXPECT_EQ(WorkingRecordPruning(*store).run().onlineEvents, 7);
    for (const Event& event : events)
        EXPECT_EQ(emptied(event.id), event.emptied) << event.id;

    // The events held back are looked at again: the pending one once confirmed, the recent ones once
    // past the window.
    db().exec("UPDATE platformQueue SET status = 'confirmed' WHERE id = 'receipt_r-pending'");
    EXPECT_EQ(WorkingRecordPruning(*store).run().onlineEvents, 1);
    EXPECT_TRUE(emptied("receipt_r-pending"));
    moveTo(now.addDays(15));
    copy();
    EXPECT_EQ(WorkingRecordPruning(*store).run().onlineEvents, 2);
    EXPECT_TRUE(emptied("receipt_r-recent"));
    EXPECT_TRUE(emptied("stock_b"));
    EXPECT_FALSE(emptied("receipt_gone"));
}

// An old event the platform has not confirmed yet does not hold the walk's position: the next run
// starts at the first event inside the window, and the waiting one loses its payload the run after
// its confirmation, without the queue being walked again.
TEST_F(WorkingRecordPruningTest, AnEventStillWaitingDoesNotHoldTheQueuesWalk) {
    const QString old = QString::fromLatin1(kOld);
    const QString recent = QString::fromLatin1(kRecent);
    struct Event {
        QString at;
        const char* status;
    };
    const Event events[] = {{old, "confirmed"},    {old, "pending"},      {old, "confirmed"},
                            {old, "confirmed"},    {recent, "confirmed"}, {recent, "pending"},
                            {recent, "confirmed"}, {old, "confirmed"}};
    QList<qint64> rowids;
    for (const Event& event : events) {
        const QString id = QStringLiteral("stock_%1").arg(rowids.size());
        sql::exec(db(),
                  "INSERT INTO platformQueue(id, establishmentId, kind, payload, status) VALUES (?, 'est', "
                  "'stock', ?, ?)",
                  id, QStringLiteral(R"({"id":"%1","at":"%2"})").arg(id, event.at),
                  QString::fromLatin1(event.status));
        rowids.append(db().getLastInsertRowid());
    }
    const auto cursor = [&] {
        return sql::text(db(), "SELECT value FROM settings WHERE key = 'retention.queueCursor'")
            .value_or(QString())
            .toLongLong();
    };
    const auto full = [&](int event) {
        return sql::integer(db(), "SELECT COUNT(*) FROM platformQueue WHERE rowid = ? AND payload != ''",
                            rowids[event]) == 1;
    };
    copy();
    EXPECT_EQ(WorkingRecordPruning(*store, 2).run().onlineEvents, 4);
    // It stops before the first event inside the window, past the one still waiting.
    EXPECT_EQ(cursor(), rowids[3]);
    EXPECT_TRUE(full(1));

    // The next night finds nothing new: the walk starts inside the window.
    moveTo(now.addDays(1));
    copy();
    WorkingRecordPruning next(*store, 2);
    EXPECT_EQ(next.run().onlineEvents, 0);
    EXPECT_EQ(next.batches(), 2) << "the four events from the window on, two a batch";
    EXPECT_EQ(cursor(), rowids[3]);

    db().exec("UPDATE platformQueue SET status = 'confirmed' WHERE status = 'pending'");
    moveTo(now.addDays(1));
    copy();
    EXPECT_EQ(WorkingRecordPruning(*store, 2).run().onlineEvents, 1);
    EXPECT_FALSE(full(1));
    EXPECT_EQ(cursor(), rowids[3]);
    EXPECT_EQ(test::countOf(db(), "SELECT COUNT(*) FROM settings WHERE key = 'retention.queueWaiting'"), 0);
    // The events inside the window keep theirs until they leave it, the waiting one among them.
    for (const int event : {4, 5, 6})
        EXPECT_TRUE(full(event)) << event;
}

// A malformed list of waiting rows (a hand edit, a damaged file) neither stops nor hangs the night:
// what names no row of the queue goes, and runs reach only the queue's own rows.
TEST_F(WorkingRecordPruningTest, AMalformedWaitingListLooksOnlyAtTheQueuesRows) {
    const QString old = QString::fromLatin1(kOld);
    constexpr qint64 lastNumber = std::numeric_limits<qint64>::max();
    // Rows 1 to 3 and one numbered at the end of the numbers, the walk already past them all.
    const struct {
        qint64 rowid;
        const char* status;
    } events[] = {{1, "confirmed"}, {2, "pending"}, {3, "confirmed"}, {lastNumber, "confirmed"}};
    const struct {
        const char* waiting;
        QList<qint64> emptied;
        const char* left; // the list kept afterwards, none when empty
    } cases[] = {
        {"1-400000000", {1, 3}, "2"},
        {"9223372036854775806-9223372036854775807", {lastNumber}, ""},
        {"1-1000000", {1, 3}, "2"},
        {"3,1-2,2", {1, 3}, "2"},
        {"abc", {}, ""},
        {"5-3", {}, ""},
        {",,", {}, ""},
    };
    copy();
    for (const auto& c : cases) {
        db().exec("DELETE FROM platformQueue");
        for (const auto& event : events)
            sql::exec(
                db(),
                "INSERT INTO platformQueue(rowid, id, establishmentId, kind, payload, status) VALUES (?, ?, "
                "'est', 'stock', ?, ?)",
                event.rowid, QStringLiteral("stock_%1").arg(event.rowid),
                QStringLiteral(R"({"at":"%1"})").arg(old), QString::fromLatin1(event.status));
        test::setOption(*store, QStringLiteral("retention.queueCursor"), QString::number(lastNumber));
        test::setOption(*store, QStringLiteral("retention.queueWaiting"), QString::fromLatin1(c.waiting));
        WorkingRecordPruning pruning(*store, 2);
        EXPECT_EQ(pruning.run().onlineEvents, c.emptied.size()) << c.waiting;
        QList<qint64> emptied;
        for (const Row& row :
             sql::rows(db(), "SELECT rowid AS n FROM platformQueue WHERE payload = '' ORDER BY rowid"))
            emptied.append(rowInteger(row, "n"));
        EXPECT_EQ(emptied, c.emptied) << c.waiting;
        EXPECT_EQ(sql::text(db(), "SELECT value FROM settings WHERE key = 'retention.queueWaiting'")
                      .value_or(QString()),
                  QString::fromLatin1(c.left))
            << c.waiting;
    }
}

// Removing the newest journal rows frees their numbers for the next rows written; the walk's
// position must not stay past them.
TEST_F(WorkingRecordPruningTest, TheJournalWalkLooksAtRowsWrittenUnderTheNumbersOfPrunedOnes) {
    journal(QStringLiteral("0c4e2b1a-aaaa-4bbb-8ccc-000000000001"), QStringLiteral(R"({"kind":"openShift"})"),
            kOld);
    journal(QStringLiteral("0c4e2b1a-aaaa-4bbb-8ccc-000000000002"), QStringLiteral(R"({"kind":"send"})"),
            kOld);
    journal(QStringLiteral("0c4e2b1a-aaaa-4bbb-8ccc-000000000003"), QStringLiteral(R"({"kind":"send"})"),
            kOld);
    copy();
    EXPECT_EQ(WorkingRecordPruning(*store).run().operationRecords, 2);

    journal(QStringLiteral("0c4e2b1a-aaaa-4bbb-8ccc-000000000004"), QStringLiteral(R"({"kind":"send"})"),
            kOld);
    EXPECT_EQ(WorkingRecordPruning(*store).run().operationRecords, 1);
    EXPECT_FALSE(inJournal(QStringLiteral("0c4e2b1a-aaaa-4bbb-8ccc-000000000004")));
}

// A batch that fails halfway leaves nothing of itself; those before it stay done, and the next run
// finishes the work.
TEST_F(WorkingRecordPruningTest, AFailedBatchLeavesWholeBatchesAndTheNextRunFinishes) {
    for (int i = 0; i < 10; ++i)
        job(QStringLiteral("j%1").arg(i), "paid", "submitted", kOld);
    copy();
    db().exec("CREATE TEMP TRIGGER cut BEFORE DELETE ON serviceOperations WHEN OLD.id = 'print-origin:j7' "
              "BEGIN SELECT RAISE(ABORT, 'cut'); END");
    const qint64 secureDelete = *sql::integer(db(), "PRAGMA secure_delete");
    WorkingRecordPruning pruning(*store, 3);
    EXPECT_THROW(pruning.run(), SQLite::Exception);
    EXPECT_EQ(pruning.counts().printJobs, 6);
    // The batches' lighter deletes end with them, failed or not.
    EXPECT_EQ(sql::integer(db(), "PRAGMA secure_delete"), secureDelete);
    // The batch of j6, j7 and j8 is whole: none of its jobs nor their origins went.
    for (int i = 0; i < 10; ++i) {
        const QString id = QStringLiteral("j%1").arg(i);
        EXPECT_EQ(has("SELECT COUNT(*) FROM printJobs WHERE id = ?", id), i >= 6) << i;
        EXPECT_EQ(inJournal(QStringLiteral("print-origin:") + id), i >= 6) << i;
    }
    EXPECT_EQ(test::countOf(db(), "SELECT COUNT(*) FROM settings WHERE key = 'retention.pruning'"), 0);

    db().exec("DROP TRIGGER temp.cut");
    EXPECT_EQ(WorkingRecordPruning(*store, 3).run().printJobs, 4);
    EXPECT_EQ(test::countOf(db(), "SELECT COUNT(*) FROM printJobs"), 0);
    // The stopped run wrote no audit row; the next one counts its batches too.
    EXPECT_EQ(
        sql::text(db(), "SELECT group_concat(detail, '|') FROM audit WHERE action = 'workingRecordsPruned'"),
        QStringLiteral("Trabajos de impresión 10 · comandas 0 · operaciones 0 · copias de ticket 0 · "
                       "eventos online vaciados 0 · compras hechas 0"));
}
