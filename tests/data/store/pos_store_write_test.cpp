/*
 * Exercises the store's write paths on a real SQLite file: write(), driven by WriteRules, and
 * stockTransaction(). write() checks the rights, calls rules.validate, opens the transaction and
 * checks again; it then returns the result stored under the operation id, or runs the body, writes
 * the journal row and compares the session once more. Lines of counted products leave rows in
 * stockJournal, which end up as one 'stockReserved' audit row and, on a linked real terminal, one
 * platformQueue row. A throw before the commit undoes all of it, so the refusal tests count rows
 * afterwards.
 */
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "data/store/store_caches.h"
#include "data/store/write_scope.h"
#include "domain/ids.h"
#include "domain/pos_exception.h"
#include "support/qt_printers.h"
#include "support/refusal.h"
#include "support/schema_files.h"
#include "support/store_fixture.h"
#include "support/temp_database.h"

#include <QRegularExpression>
#include <SQLiteCpp/Exception.h>
#include <gmock/gmock.h>

using namespace norvan;
using namespace norvan::test;

namespace {

const QString kTooManyProducts =
    QStringLiteral("Divide esta operación de stock en lotes de hasta 100 artículos.");
// One sentence for every bucket that is out of order, whether unconfirmed, below zero or above its
// capacity.
const QString kNoStock = QStringLiteral("No hay stock disponible en este TPV o falta confirmar su asignación "
                                        "online. No se ha guardado la comanda.");
// The stock check's own sentence for a changed session; write() uses the one given in
// WriteRules::sessionChanged.
const QString kEmployeeChanged = QStringLiteral("El empleado cambió. No se ha movido stock.");
const QString kDemoLocked = QStringLiteral("La demo no se puede convertir en un terminal real.");

// Fixture with one open order and three products: beer and wine are counted in buckets, bread is
// not. Lines of beer therefore move stock and lines of bread do not, and the tests play the two
// against each other.
class PosWriteTest : public testing::Test {
protected:
    void SetUp() override {
        store = PosStore::open(temp.path());
        store->setTimeSource(fixedClock(QDateTime(QDate(2025, 3, 1), QTime(9, 30, 0, 250), Qt::UTC)));
        addEmployee(db(), QStringLiteral("o1"), StaffRole::owner);
        addEmployee(db(), QStringLiteral("m1"), StaffRole::manager);
        addEmployee(db(), QStringLiteral("w1"), StaffRole::waiter);
        addEmployee(db(), QStringLiteral("w2"), StaffRole::waiter);
        addOpenOrder(db(), QStringLiteral("o-1"), QStringLiteral("w1"));
        addProduct(db(), QStringLiteral("beer"));
        // Stock is kept in thousandths, so 10000 is ten units and a line of one beer takes 1000.
        addBucket(db(), QStringLiteral("beer"), 10000, 10000);
        addProduct(db(), QStringLiteral("wine"));
        addBucket(db(), QStringLiteral("wine"), 10000, 10000);
        addProduct(db(), QStringLiteral("bread")); // no bucket: never counted
    }

    // The same connection the store writes on, so a call made from inside a body takes part in the
    // open transaction and is rolled back with it.
    SQLite::Database& db() { return internal(*store).database(); }
    qint64 count(const char* query) { return countOf(db(), query); }
    // One such row is written per transaction with a net stock change, however many lines or
    // products it touched.
    qint64 reservations() { return count("SELECT COUNT(*) FROM audit WHERE action = 'stockReserved'"); }
    qint64 queued() { return count("SELECT COUNT(*) FROM platformQueue WHERE kind = 'stock'"); }
    // Writes the setting directly, without the owner check or an audit row. An empty id counts as
    // not linked.
    void link(const char* establishment) { setOption(db(), "platform.establishmentId", establishment); }

    // One journaled operation on the write path. `work` runs at the end of the body, before the
    // journal row and the final check. Gives the operation's result (a fresh id on first
    // application).
    QString journaled(const QString& operationId, const QString& note,
                      const std::function<void(SQLite::Database&)>& work = {}) {
        WriteRules rules;
        rules.operationId = operationId;
        // The request is the operation's fingerprint: it is stored with the journal row, and a
        // later call with the same id must match it. requireActor() runs while the rules are being
        // filled in, so somebody has to be signed in before write() is called.
        rules.request = Json{{"kind", "note"}, {"note", note}, {"employee", store->requireActor().id}};
        rules.sessionChanged =
            QStringLiteral("La sesión cambió mientras se guardaba el cobro. No se ha guardado "
                           "nada: revisa la cuenta y vuelve a cobrar.");
        return store->write(rules, [&](WriteScope& scope) {
            // A new id on every real run. Two calls that return the same text therefore prove that
            // the second did not run the body.
            const QString result = newId();
            // The line id is built from the result, so repeated operations do not collide. The
            // beer also makes each run reserve 1000 of stock, which lets the tests see whether
            // stock is undone or taken twice.
            addLine(scope.db(), QStringLiteral("l-") + result, QStringLiteral("o-1"), QStringLiteral("beer"));
            scope.audit(QStringLiteral("lineNoteChanged"), operationId, note);
            // An empty std::function tests as false, so callers that need no extra step can leave
            // the argument out.
            if (work)
                work(scope.db());
            return result;
        });
    }

    TempDatabase temp;
    std::unique_ptr<PosStore> store;
};

TEST_F(PosWriteTest, SessionChangeBeforeTheFinalCheckRollsEverythingBack) {
    signIn(*store, QStringLiteral("w1"));
    EXPECT_EQ(
        test::refusalOf([&] {
            // w1 passes the checks at the start, and w2 signs in as the last act of the body. Only
            // the comparison after the body can notice, when line, audit row and stock movement
            // are already written.
            journaled(QStringLiteral("op-1"), QStringLiteral("sin hielo"),
                      [&](SQLite::Database&) { signIn(*store, QStringLiteral("w2")); });
        }),
        QStringLiteral("La sesión cambió mientras se guardaba el cobro. No se ha guardado nada: revisa la "
                       "cuenta y vuelve a cobrar."));

    EXPECT_EQ(count("SELECT COUNT(*) FROM serviceOperations"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM lines"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM stockJournal"), 0);
    // The line had taken 1000, leaving 9000; the rollback has to restore the bucket as well as the
    // rows.
    EXPECT_EQ(count("SELECT availableMilli FROM stockBuckets WHERE productId = 'beer'"), 10000);
}

TEST_F(PosWriteTest, ARepeatedOperationReturnsTheStoredResultAndWritesNothing) {
    signIn(*store, QStringLiteral("w1"));
    const QString first = journaled(QStringLiteral("op-1"), QStringLiteral("sin hielo"));
    const QString again = journaled(QStringLiteral("op-1"), QStringLiteral("sin hielo"));

    // The body would have made a fresh id, so equal results mean that the second answer came from
    // the journal.
    EXPECT_EQ(again, first);
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit WHERE action = 'lineNoteChanged'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM lines"), 1);
    // A retry must not reserve the stock a second time.
    EXPECT_EQ(reservations(), 1);
    const auto row = sql::row(db(), "SELECT payload, result, at FROM serviceOperations WHERE id = 'op-1'");
    ASSERT_TRUE(row);
    // The fingerprint is compact JSON with the members in the order they were written. Sorted keys
    // would put "employee" first and fail here, and a change of order would make stored requests
    // differ from new ones.
    EXPECT_EQ(row->value("payload").toString(),
              QStringLiteral(R"({"kind":"note","note":"sin hielo","employee":"w1"})"));
    EXPECT_EQ(row->value("result").toString(), first);
    EXPECT_EQ(row->value("at").toString(), QStringLiteral("2025-03-01T09:30:00.250Z"));
}

TEST_F(PosWriteTest, AKnownIdWithOtherDataIsRefused) {
    signIn(*store, QStringLiteral("w1"));
    journaled(QStringLiteral("op-1"), QStringLiteral("sin hielo"));

    const QString otherData = QStringLiteral("La operación ya tiene otros datos.");
    // A known id never returns the old result for a different request: answering "sin hielo" to
    // "con hielo" would hide that the second change was not made.
    EXPECT_EQ(test::refusalOf([&] { journaled(QStringLiteral("op-1"), QStringLiteral("con hielo")); }),
              otherData);
    // The fingerprint names the employee: another employee's retry is not a replay.
    signIn(*store, QStringLiteral("w2"));
    EXPECT_EQ(test::refusalOf([&] { journaled(QStringLiteral("op-1"), QStringLiteral("sin hielo")); }),
              otherData);

    EXPECT_EQ(count("SELECT COUNT(*) FROM audit WHERE action = 'lineNoteChanged'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM lines"), 1);
}

TEST_F(PosWriteTest, ABlankOperationIdIsRefused) {
    signIn(*store, QStringLiteral("w1"));
    // An id of nothing but spaces is refused like an empty one.
    for (const QString& id : {QString(), QStringLiteral("   ")}) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_EQ(test::refusalOf([&] { journaled(id, QStringLiteral("sin hielo")); }),
                  QStringLiteral("Falta identificador de operación."));
    }
    // The refusal must not leave a journal row under the blank id, which later blank calls could
    // match.
    EXPECT_EQ(count("SELECT COUNT(*) FROM serviceOperations"), 0);
}

TEST_F(PosWriteTest, AReplayNeverRunsTheBody) {
    signIn(*store, QStringLiteral("w1"));
    WriteRules rules;
    rules.operationId = QStringLiteral("op-1");
    rules.request = Json{{"kind", "probe"}};
    // Counted in memory and not in the database, so even a run that was rolled back afterwards
    // would show.
    int runs = 0;
    const auto probe = [&](WriteScope& scope) {
        ++runs;
        scope.audit(QStringLiteral("probe"), QStringLiteral("x"));
        // A second run would return "result-2", so both the text and the counter would give it
        // away.
        return QStringLiteral("result-%1").arg(runs);
    };
    EXPECT_EQ(store->write(rules, probe), QStringLiteral("result-1"));
    EXPECT_EQ(store->write(rules, probe), QStringLiteral("result-1"));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit WHERE action = 'probe'"), 1);
}

TEST_F(PosWriteTest, AJsonResultComesBackAsTheValueAndIsNeverJournaled) {
    signIn(*store, QStringLiteral("w1"));
    const auto report = [](WriteScope& scope) {
        scope.audit(QStringLiteral("probe"), QStringLiteral("x"));
        return Json{{"kind", "Z"}, {"counted", 1250}};
    };
    // Default rules carry no operation id, so this write is not journaled; its audit row is still
    // committed.
    const Json result = store->write(WriteRules{}, report);
    EXPECT_EQ(result, (Json{{"kind", "Z"}, {"counted", 1250}}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit WHERE action = 'probe'"), 1);

    // The journal keeps text alone: a journaled write cannot hand back a value it would not replay.
    WriteRules journaledRules;
    journaledRules.operationId = QStringLiteral("op-1");
    journaledRules.request = Json{{"kind", "probe"}};
    // A std::logic_error and not a PosException: combining an operation id with a result that is
    // not text is a mistake in the calling code, not something to tell the employee.
    EXPECT_THROW(store->write(journaledRules, report), std::logic_error);
    // Still the single row of the first write, so the refused one left no audit row behind.
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit WHERE action = 'probe'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM serviceOperations"), 0);
}

TEST_F(PosWriteTest, TheRightIsCheckedAgainInsideTheTransaction) {
    signIn(*store, QStringLiteral("m1"));
    WriteRules rules;
    rules.permission = permission::cashMove;
    int runs = 0;
    // The lambda holds the rules by reference, so the validate function set further down takes
    // effect in the next call.
    const auto write = [&] { store->write(rules, [&](WriteScope&) { ++runs; }); };
    write();
    // Shows that a manager has this right before any rule is changed, which makes the later denial
    // the work of the removed right.
    ASSERT_EQ(runs, 1);
    // The right goes between the first check and the transaction.
    rules.validate = [&] {
        // validate runs after the first check has passed, so removing the right here can be caught
        // only by the check inside the transaction.
        store->caches().permissionRules = Json{{"manager", {{permission::cashMove, false}}}};
    };
    EXPECT_EQ(test::refusalOrDenial(write), QStringLiteral("PermissionDenied cashMove"));
    // The second check comes before the body, so the count stays at the one permitted run.
    EXPECT_EQ(runs, 1);
}

TEST_F(PosWriteTest, EveryRightOfAnOperationIsCheckedBeforeAndInside) {
    signIn(*store, QStringLiteral("m1"));
    WriteRules rules;
    rules.permission = permission::cashClose;
    // An operation may need several rights at once, and lacking any of them refuses it, not just
    // the one in rules.permission.
    rules.morePermissions = {permission::cashOpen, permission::cashReports};
    int runs = 0;
    const auto write = [&] { store->write(rules, [&](WriteScope&) { ++runs; }); };
    write();
    ASSERT_EQ(runs, 1);
    // Kept so that the rows which lose a right midway start with all three in place; without it
    // they would fail at the first check.
    const Json original = store->caches().permissionRules;
    const struct {
        const char* right;
        bool lostInside; // between the first check and the transaction
    } cases[] = {{permission::cashClose, false},
                 {permission::cashOpen, false},
                 {permission::cashReports, false},
                 {permission::cashOpen, true},
                 {permission::cashReports, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.right) + (c.lostInside ? " inside" : " before"));
        // Takes away one right and leaves the other two, so the denial has to name exactly that
        // one.
        const Json without{{"manager", {{c.right, false}}}};
        store->caches().permissionRules = c.lostInside ? original : without;
        // Assigned anew in every row because it refers to this row's case and rules, which go out
        // of scope when the iteration ends.
        rules.validate = [&] {
            if (c.lostInside)
                store->caches().permissionRules = without;
        };
        EXPECT_EQ(test::refusalOrDenial(write),
                  QStringLiteral("PermissionDenied ") + QString::fromLatin1(c.right));
        EXPECT_EQ(runs, 1);
    }
}

TEST_F(PosWriteTest, AFailedBodyOrACheckAfterItLeavesNothingWritten) {
    signIn(*store, QStringLiteral("o1"));
    WriteRules rules;
    rules.ownerOnly = true;
    rules.operationId = QStringLiteral("op-1");
    rules.request = Json{{"kind", "probe"}};
    rules.sessionChanged = QStringLiteral("El empleado ha cambiado. Revisa el ajuste y vuelve a guardarlo.");
    // The body writes a line and an audit row, and calls `after` as its last step. Whatever goes
    // wrong there happens with changes already pending, so each refusal also tests the rollback.
    // All three attempts use the id op-1: had one of them left a journal row, the next would be
    // answered from it without running.
    const auto writeThen = [&](const std::function<void()>& after) {
        return test::refusalOf([&] {
            store->write(rules, [&](WriteScope& scope) {
                addLine(scope.db(), QStringLiteral("l-1"), QStringLiteral("o-1"), QStringLiteral("beer"));
                scope.audit(QStringLiteral("probe"), QStringLiteral("x"));
                after();
                return QStringLiteral("done");
            });
        });
    };
    EXPECT_EQ(writeThen([] { throw PosException(QStringLiteral("No.")); }), QStringLiteral("No."));
    // A manager is both the wrong role and a different person; the owner rule is checked first and
    // its sentence is the one that arrives.
    EXPECT_EQ(writeThen([&] { signIn(*store, QStringLiteral("m1")); }),
              QStringLiteral("Esta acción necesita un encargado o el propietario."));
    // The previous attempt left m1 signed in, who could not even begin an owner-only write.
    signIn(*store, QStringLiteral("o1"));
    EXPECT_EQ(writeThen([&] {
                  // Inserted on the connection that holds the transaction, so this employee
                  // disappears with the rollback too. As an owner at full rights, o2 passes the
                  // role checks and leaves only the comparison of sessions to refuse.
                  addEmployee(db(), QStringLiteral("o2"), StaffRole::owner);
                  signIn(*store, QStringLiteral("o2"));
              }),
              rules.sessionChanged);

    EXPECT_EQ(count("SELECT COUNT(*) FROM serviceOperations"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM lines"), 0);
    EXPECT_EQ(count("SELECT availableMilli FROM stockBuckets WHERE productId = 'beer'"), 10000);
}

// The handheld link's checks as the store sees them: each call noted, a refusal on demand.
class RecordingChecks final : public HandheldChecks {
public:
    // Keeps references to the test's own variables, because the store takes ownership of this
    // object: the test can still read the calls and switch the refusal on after handing it over.
    RecordingChecks(QStringList& seen, bool& refuse) : m_seen(seen), m_refuse(refuse) {}
    void requireActor(SQLite::Database&, const Employee& employee, const QString& operationId,
                      const QString& permission) override {
        // One text per call, "employee|operation|permission". With no permission it ends in a bar,
        // as in "w1|pda:dev1:w1:op-3|". It is noted before the refusal, so a refused call is
        // recorded too.
        m_seen.append(employee.id + QLatin1Char('|') + operationId + QLatin1Char('|') + permission);
        if (m_refuse)
            throw PosException(QStringLiteral("Comandero no autorizado."));
    }
    // Required by the interface; these tests do not look at it.
    void refreshActor(SQLite::Database&, const Row&) override {}

private:
    QStringList& m_seen;
    bool& m_refuse;
};

TEST_F(PosWriteTest, HandheldIdsOnAHandheldSessionStorePassTheHandheldCheck) {
    signIn(*store, QStringLiteral("w1"));

    // Without the handheld mark nothing may act under a handheld's id; other ids journal as ever.
    EXPECT_EQ(
        test::refusalOrDenial([&] { journaled(QStringLiteral("pda:dev1:w1:op-1"), QStringLiteral("a")); }),
        QStringLiteral("PermissionDenied pdaPay"));
    // An id without the handheld prefix is journaled normally, so the denial above depends on the
    // form of the id and not on the waiter.
    EXPECT_NO_THROW(journaled(QStringLiteral("other-op"), QStringLiteral("a")));

    // With the mark every journaled write, whatever its id, passes the handheld's checks at the
    // replay and at the journal write, and their refusal reaches the caller.
    QStringList seen;
    bool refuse = false;
    store->markHandheld(std::make_unique<RecordingChecks>(seen, refuse));
    journaled(QStringLiteral("pda:dev1:w1:op-3"), QStringLiteral("a"));
    // Two entries for one write. The permission is empty because the rules built by journaled() do
    // not set one.
    EXPECT_EQ(seen, (QStringList{"w1|pda:dev1:w1:op-3|", "w1|pda:dev1:w1:op-3|"}));
    journaled(QStringLiteral("other-op-2"), QStringLiteral("a"));
    // Two more calls for an id without the prefix: once the store is marked, the checks no longer
    // depend on what the id looks like.
    EXPECT_EQ(seen.size(), 4);

    refuse = true;
    EXPECT_EQ(test::refusalOf([&] { journaled(QStringLiteral("pda:dev1:w1:op-4"), QStringLiteral("a")); }),
              QStringLiteral("Comandero no autorizado."));
    // The three that went through are other-op, op-3 and other-op-2; the denied op-1 and the
    // refused op-4 left no row.
    EXPECT_EQ(count("SELECT COUNT(*) FROM serviceOperations"), 3);
}

TEST_F(PosWriteTest, NoNetStockMovementLeavesNoReservation) {
    signIn(*store, QStringLiteral("w1"));
    // The terminal is linked so that a net movement would be queued; otherwise the empty queue at
    // the end would prove nothing.
    link("est-1");

    // A product without a bucket moves nothing.
    internal(*store).stockTransaction([&](SQLite::Database& tx) {
        addLine(tx, QStringLiteral("l1"), QStringLiteral("o-1"), QStringLiteral("bread"), 3);
    });
    // Reserved and released inside one transaction: net 0.
    internal(*store).stockTransaction([&](SQLite::Database& tx) {
        // Two beers take 2000 and the delete gives 2000 back, so the sum for the product is 0.
        addLine(tx, QStringLiteral("l2"), QStringLiteral("o-1"), QStringLiteral("beer"), 2);
        tx.exec("DELETE FROM lines WHERE id = 'l2'");
    });

    // Both rows belong to the beer, one for the taking and one for the return; the bread left
    // none. The journal keeps each movement even when the net result is nothing to report.
    EXPECT_EQ(count("SELECT COUNT(*) FROM stockJournal"), 2);
    EXPECT_EQ(reservations(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM platformQueue"), 0);
}

TEST_F(PosWriteTest, StockOfAtMostOneHundredProductsPerOperation) {
    // One product more than the limit, so the same data serves the refused and the accepted
    // attempt.
    for (int i = 0; i < 101; ++i) {
        const QString product = QStringLiteral("bulk%1").arg(i, 3, 10, QLatin1Char('0'));
        addProduct(db(), product);
        addBucket(db(), product, 5000, 5000);
    }
    signIn(*store, QStringLiteral("w1"));
    // One transaction with one line for each of the first `products` articles. The new id in the
    // line's key keeps the second call clear of the first.
    const auto takeOneOfEach = [&](int products) {
        internal(*store).stockTransaction([&](SQLite::Database& tx) {
            for (int i = 0; i < products; ++i)
                addLine(tx, QStringLiteral("l%1").arg(i) + newId(), QStringLiteral("o-1"),
                        QStringLiteral("bulk%1").arg(i, 3, 10, QLatin1Char('0')));
        });
    };

    // The limit is on different products in one transaction, and it is applied after the lines
    // have been written, so the checks below look for a complete rollback.
    EXPECT_EQ(test::refusalOf([&] { takeOneOfEach(101); }), kTooManyProducts);
    EXPECT_EQ(count("SELECT COUNT(*) FROM lines"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM stockJournal"), 0);
    // Every bucket was created full, so one that differs from its capacity would still be holding
    // stock for a refused line.
    EXPECT_EQ(count("SELECT COUNT(*) FROM stockBuckets WHERE availableMilli != capacityMilli"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit"), 0);

    // One hundred is still allowed; the limit is inclusive.
    EXPECT_EQ(test::refusalOf([&] { takeOneOfEach(100); }), test::kPassed);
    const auto detail = sql::text(db(), "SELECT detail FROM audit WHERE action = 'stockReserved'");
    ASSERT_TRUE(detail);
    // A single record covers the whole transaction, with one member per product.
    EXPECT_EQ(parseJson(*detail)["deltas"].size(), 100u);
}

TEST_F(PosWriteTest, AnyBucketOutOfOrderBlocksEveryStockMovement) {
    struct Case {
        const char* name;
        qint64 available;
        qint64 capacity;
        bool ready;
    };
    // Each row breaks one rule a bucket has to keep: confirmed, not negative, and not above its
    // capacity.
    const Case cases[] = {
        {"not ready", 1000, 1000, false},
        {"below zero", -1000, 1000, true},
        {"above capacity", 2000, 1000, true},
    };
    signIn(*store, QStringLiteral("w1"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the wine's bucket, so that each row has exactly one fault and the beer's bucket
        // stays in order throughout.
        db().exec("DELETE FROM stockBuckets WHERE productId = 'wine'");
        addBucket(db(), QStringLiteral("wine"), c.available, c.capacity, c.ready);

        // Touching only the beer is refused because of the wine...
        EXPECT_EQ(test::refusalOf([&] {
                      internal(*store).stockTransaction([&](SQLite::Database& tx) {
                          addLine(tx, QStringLiteral("l1"), QStringLiteral("o-1"), QStringLiteral("beer"));
                      });
                  }),
                  kNoStock);
        EXPECT_EQ(count("SELECT COUNT(*) FROM lines"), 0);
        // ...while work that moves no stock is not.
        EXPECT_NO_THROW(internal(*store).stockTransaction([&](SQLite::Database& tx) {
            addLine(tx, QStringLiteral("l2"), QStringLiteral("o-1"), QStringLiteral("bread"));
        }));
        // Clears the bread line so that the next row can use the same ids. Bread has no bucket, so
        // deleting its line touches no stock.
        db().exec("DELETE FROM lines");
    }
}

TEST_F(PosWriteTest, AStockMoveIsQueuedOnlyOnALinkedRealTerminalAndAuditedAlways) {
    struct Case {
        const char* name;
        const char* establishment;
        bool training;
        bool publicDemo;
        bool queued;
    };
    // Only an establishment id together with neither training nor demo leads to the platform. The
    // other rows still reserve stock locally and leave their audit row.
    const Case cases[] = {
        {"unlinked", "", false, false, false},
        {"linked", "est-1", false, false, true},
        {"linked, training", "est-1", true, false, false},
        {"linked, public demo", "est-1", false, true, false},
    };
    signIn(*store, QStringLiteral("w1"));
    // Counts on across the rows because their lines stay in the order and need different ids.
    int line = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db().exec("DELETE FROM platformQueue");
        // Audit rows pile up from row to row, so the test looks at the increase; the queue is
        // emptied and can be counted directly.
        const qint64 reservedBefore = reservations();
        link(c.establishment);
        store->setTrainingMode(c.training);
        store->setPublicDemo(c.publicDemo);

        internal(*store).stockTransaction([&](SQLite::Database& tx) {
            addLine(tx, QStringLiteral("l%1").arg(++line), QStringLiteral("o-1"), QStringLiteral("beer"));
        });

        EXPECT_EQ(reservations(), reservedBefore + 1);
        EXPECT_EQ(queued(), c.queued ? 1 : 0);
        if (c.queued) {
            // Sorted by rowid because the clock stands still and the reservations of all rows
            // carry the same time.
            const auto audit =
                sql::row(db(), "SELECT entity, detail FROM audit WHERE action = 'stockReserved' "
                               "ORDER BY rowid DESC");
            const auto queue = sql::row(db(), "SELECT * FROM platformQueue");
            ASSERT_TRUE(audit && queue);
            // The queue row and the audit row share the reservation's id, and below also the exact
            // text, so what is sent to the platform can be traced to its local record.
            EXPECT_EQ(queue->value("id"), audit->value("entity"));
            EXPECT_EQ(queue->value("establishmentId").toString(), QStringLiteral("est-1"));
            EXPECT_EQ(queue->value("payload"), audit->value("detail"));
            EXPECT_EQ(queue->value("status").toString(), QStringLiteral("pending"));
            EXPECT_EQ(queue->value("attempts").toLongLong(), 0);
        }
    }
}

TEST_F(PosWriteTest, TheReservationRecordNamesWhoWhenAndTheNetChanges) {
    // An earlier move, so that the journal does not start at 1.
    signIn(*store, QStringLiteral("w1"));
    internal(*store).stockTransaction([&](SQLite::Database& tx) {
        addLine(tx, QStringLiteral("l0"), QStringLiteral("o-1"), QStringLiteral("wine"));
    });
    const qint64 before = count("SELECT MAX(sequence) FROM stockJournal");

    internal(*store).stockTransaction([&](SQLite::Database& tx) {
        // Four changes that end as one figure per product. The beer's bucket goes from 10000 to
        // 9000; the wine's, already at 9000 after the earlier move, goes to 8000.
        addLine(tx, QStringLiteral("l1"), QStringLiteral("o-1"), QStringLiteral("beer"), 3);
        addLine(tx, QStringLiteral("l2"), QStringLiteral("o-1"), QStringLiteral("wine"), 2);
        tx.exec("UPDATE lines SET quantity = 1 WHERE id = 'l1'");
        tx.exec("DELETE FROM lines WHERE id = 'l0'");
    });

    const auto row = sql::row(db(), "SELECT * FROM audit WHERE action = 'stockReserved' ORDER BY rowid DESC");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->value("actor").toString(), QStringLiteral("w1"));
    EXPECT_EQ(row->value("at").toString(), QStringLiteral("2025-03-01T09:30:00.250Z"));
    const QString entity = row->value("entity").toString();
    // The id is a random UUID in lower case behind the prefix "stock_".
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^stock_[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-"
                                          "[0-9a-f]{12}$"))
            .match(entity)
            .hasMatch())
        << entity.toStdString();
    // Member order matters: the text is the platform's payload.
    const Json record = parseJson(row->value("detail").toString());
    // Collected in the order they stand in the text, which requires parseJson to keep that order.
    // The deltas further down are compared through plain nlohmann::json, which sorts its keys, so
    // the order of the products does not count.
    QStringList members;
    for (const auto& [key, value] : record.items())
        members.append(QString::fromStdString(key));
    EXPECT_EQ(members, (QStringList{"id", "who", "at", "reason", "deltas", "journalFrom"}));
    EXPECT_EQ(record["id"], entity.toStdString());
    EXPECT_EQ(record["who"], "w1");
    EXPECT_EQ(record["at"], "2025-03-01T09:30:00.250Z");
    EXPECT_EQ(record["reason"], "Reserva o corrección de comanda");
    // The first journal row of this transaction: the earlier wine movement is the last one before
    // it and must not be included.
    EXPECT_EQ(record["journalFrom"], before + 1);
    // Net per product: beer 3 taken, 2 given back; wine 2 taken, 1 given back by the deleted line.
    EXPECT_EQ(nlohmann::json::parse(record["deltas"].dump()),
              nlohmann::json::parse(R"({"beer":-1000,"wine":-1000})"));
    // Parsing the stored text and writing it out again gives the same characters, so it was stored
    // compact, without extra spaces.
    EXPECT_EQ(row->value("detail").toString(), compactJson(record));
}

TEST_F(PosWriteTest, WithoutAnActorTheSystemReservesTheStock) {
    internal(*store).stockTransaction([&](SQLite::Database& tx) {
        addLine(tx, QStringLiteral("l1"), QStringLiteral("o-1"), QStringLiteral("beer"));
    });
    const auto row = sql::row(db(), "SELECT actor, detail FROM audit WHERE action = 'stockReserved'");
    ASSERT_TRUE(row);
    // Stock moved with nobody signed in is recorded under "system", in the column as well as
    // inside the record. A plain audit row without an actor says "setup" instead.
    EXPECT_EQ(row->value("actor").toString(), QStringLiteral("system"));
    EXPECT_EQ(parseJson(row->value("detail").toString())["who"], "system");
}

TEST_F(PosWriteTest, ABodyThatChangesTheAccessKeyMovesNoStock) {
    signIn(*store, QStringLiteral("m1"));
    // Same employee, fewer rights: the access key tells.
    EXPECT_EQ(test::refusalOf([&] {
                  internal(*store).stockTransaction([&](SQLite::Database& tx) {
                      addLine(tx, QStringLiteral("l1"), QStringLiteral("o-1"), QStringLiteral("beer"));
                      // Service mode leaves m1 signed in, so comparing employee ids alone would
                      // miss this change.
                      store->setServiceSession(true);
                  });
              }),
              kEmployeeChanged);
    EXPECT_EQ(count("SELECT COUNT(*) FROM lines"), 0);
    // The journal row of the refused line goes with the rollback, so a later reservation cannot
    // pick it up.
    EXPECT_EQ(count("SELECT COUNT(*) FROM stockJournal"), 0);

    // Work that moves no stock is not the stock check's business.
    signIn(*store, QStringLiteral("m1"));
    EXPECT_NO_THROW(internal(*store).stockTransaction([&](SQLite::Database& tx) {
        // The bread leaves the stock journal empty, so even the different employee at the end of
        // this body is accepted.
        addLine(tx, QStringLiteral("l2"), QStringLiteral("o-1"), QStringLiteral("bread"));
        signIn(*store, QStringLiteral("w1"));
    }));
}

TEST_F(PosWriteTest, TransientVoidingNeverOutlivesATransaction) {
    setOption(db(), "stock.transientVoiding", "1"); // left by a crash
    // A starting text the query cannot return, so a body that never ran is not mistaken for one
    // that saw an empty value.
    QString seenByBody = QStringLiteral("<unset>");
    // The marker has to be cleared twice: before the body, because of what an earlier run left,
    // and after it, because the body sets it again.
    internal(*store).stockTransaction([&](SQLite::Database& tx) {
        seenByBody =
            sql::text(tx, "SELECT value FROM settings WHERE key = 'stock.transientVoiding'").value_or("");
        setOption(tx, "stock.transientVoiding", "1");
    });
    EXPECT_EQ(seenByBody, QString());
    // setting() gives empty text for a missing key too, so this does not require the row itself to
    // be gone.
    EXPECT_EQ(store->setting(QStringLiteral("stock.transientVoiding")), QString());
}

TEST_F(PosWriteTest, RecipeTriggerRefusalsBecomeSentences) {
    // A mixed drink made from rum; the rum's bucket is what the recipe reserves.
    const QString recipe = QStringLiteral(R"({"stockRecipe": [{"product": "rum", "milli": 50}]})");
    addProduct(db(), QStringLiteral("rum"));
    addBucket(db(), QStringLiteral("rum"), 1000, 1000);
    addProduct(db(), QStringLiteral("mojito"), recipe);
    // The line carries the recipe itself, in addition to the product. It is the only line that
    // exists before the cases run, and the count after each case relies on that.
    addLine(db(), QStringLiteral("served"), QStringLiteral("o-1"), QStringLiteral("mojito"), 1, recipe);
    // Gin is a product without a bucket, so the gin and tonic asks for stock that was never
    // assigned.
    addProduct(db(), QStringLiteral("gin"));
    addProduct(db(), QStringLiteral("gintonic"),
               QStringLiteral(R"({"stockRecipe": [{"product": "gin", "milli": 50}]})"));
    signIn(*store, QStringLiteral("w1"));

    // Each body breaks one rule of the recipes, and the message is the part of the sentence that
    // belongs to that rule.
    struct Case {
        const char* name;
        std::function<void(SQLite::Database&)> body;
        const char* message;
    };
    const Case cases[] = {
        {"finished product with its own stock",
         [&](SQLite::Database& tx) {
             // Gives the mojito a bucket of its own next to its recipe, so the same drink would be
             // counted both as a finished product and through its rum.
             tx.exec("INSERT INTO stockBuckets(productId, availableMilli, capacityMilli, revision, ready) "
                     "VALUES ('mojito', 1000, 1000, 1, 1)");
             addLine(tx, QStringLiteral("l1"), QStringLiteral("o-1"), QStringLiteral("mojito"), 1, recipe);
         },
         "No mezcles stock de producto terminado con su escandallo"},
        {"ingredient without a bucket",
         [&](SQLite::Database& tx) {
             addLine(tx, QStringLiteral("l2"), QStringLiteral("o-1"), QStringLiteral("gintonic"), 1,
                     QStringLiteral(R"({"stockRecipe": [{"product": "gin", "milli": 50}]})"));
         },
         "Falta asignar o confirmar stock de un ingrediente del escandallo"},
        {"ingredient withdrawn before a larger quantity",
         [&](SQLite::Database& tx) {
             // The rum is withdrawn first, and then the served line goes from 1 to 2 and needs
             // more of it. A mojito already on the order does not entitle it to a second.
             tx.exec("UPDATE products SET soldOut = 1 WHERE id = 'rum'");
             tx.exec("UPDATE lines SET quantity = 2 WHERE id = 'served'");
         },
         "Ingrediente retirado o asignación sin confirmar"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            internal(*store).stockTransaction(c.body);
            // ADD_FAILURE notes the failure and carries on, so the rollback checks below and the
            // remaining cases still run.
            ADD_FAILURE() << "the trigger let it through";
        } catch (const PermissionDenied&) {
            // Denials are caught ahead of PosException so that one cannot pass for the plain
            // refusal expected here.
            ADD_FAILURE() << "a permission refusal";
        } catch (const PosException& error) {
            EXPECT_EQ(error.message(),
                      QString::fromUtf8(c.message) + QStringLiteral(". No se ha guardado la comanda."));
        }
        // Only the served mojito is left, so the line added by the case was undone.
        EXPECT_EQ(count("SELECT COUNT(*) FROM lines"), 1);
        // The withdrawal made inside the body has to be undone as well.
        EXPECT_EQ(count("SELECT soldOut FROM products WHERE id = 'rum'"), 0);
    }
}

TEST_F(PosWriteTest, OtherFailuresReachTheCallerUnchanged) {
    signIn(*store, QStringLiteral("w1"));
    // A database error that is not a recipe refusal.
    EXPECT_THROW(internal(*store).stockTransaction([&](SQLite::Database& tx) {
        // A quantity of 0 is refused by the database itself. That is no recipe rule, so it must
        // arrive as the original SQLite::Exception and not be dressed up as a sentence for the
        // employee.
        addLine(tx, QStringLiteral("l1"), QStringLiteral("o-1"), QStringLiteral("beer"), 0);
    }),
                 SQLite::Exception);
    // A refusal of the body keeps its type and its data.
    try {
        // A waiter lacks "refund", so the body itself raises the denial. If stockTransaction
        // wrapped it in a general refusal, the name of the permission would be lost.
        internal(*store).stockTransaction(
            [&](SQLite::Database&) { store->requirePermission(QStringLiteral("refund")); });
        FAIL() << "the body's refusal was lost";
    } catch (const PermissionDenied& denied) {
        EXPECT_EQ(denied.permission(), QStringLiteral("refund"));
    }
}

TEST_F(PosWriteTest, SetSettingWritesTheValueAndItsAuditRow) {
    signIn(*store, QStringLiteral("o1"));
    store->setSetting(QStringLiteral("autoLockSeconds"), QStringLiteral("60"));
    // Writing a key again replaces its value but adds another audit row, so the history keeps both
    // changes.
    store->setSetting(QStringLiteral("autoLockSeconds"), QStringLiteral("90"));
    // Platform keys can be set here because the store is not a demo; the test below shows them
    // locked in one.
    store->setSetting(QStringLiteral("platform.enabled"), QStringLiteral("1"));

    EXPECT_EQ(store->setting(QStringLiteral("autoLockSeconds")), QStringLiteral("90"));
    EXPECT_EQ(store->setting(QStringLiteral("platform.enabled")), QStringLiteral("1"));
    // All three rows carry the same fixed time, so rowid gives the order of writing.
    const QList<Row> rows = sql::rows(db(), "SELECT actor, action, entity, detail FROM audit ORDER BY rowid");
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[1].value("actor").toString(), QStringLiteral("o1"));
    EXPECT_EQ(rows[1].value("action").toString(), QStringLiteral("settingChanged"));
    EXPECT_EQ(rows[1].value("entity").toString(), QStringLiteral("autoLockSeconds"));
    // The audit row names the key and leaves the detail empty: the new value is not copied into
    // the history.
    EXPECT_EQ(rows[1].value("detail").toString(), QString());
}

TEST_F(PosWriteTest, SetSettingRefusals) {
    struct Case {
        const char* name;
        const char* actor;
        bool service;
        bool publicDemo;
        const char* key;
        QString expected;
    };
    const QString passed = test::kPassed;
    // publicDemo cannot be changed through setSetting in either state. The training and platform
    // keys are locked only inside a demo, where ordinary keys such as businessName stay editable.
    const Case cases[] = {
        {"publicDemo on a real terminal", "o1", false, false, "publicDemo", kDemoLocked},
        {"publicDemo in a demo", "o1", false, true, "publicDemo", kDemoLocked},
        {"trainingMode in a demo", "o1", false, true, "trainingMode", kDemoLocked},
        {"trainingReturnPath in a demo", "o1", false, true, "trainingReturnPath", kDemoLocked},
        {"platform key in a demo", "o1", false, true, "platform.establishmentId", kDemoLocked},
        {"other keys in a demo", "o1", false, true, "businessName", passed},
        {"trainingMode on a real terminal", "o1", false, false, "trainingMode", passed},
        {"a manager", "m1", false, false, "businessName",
         QStringLiteral("Esta acción necesita un encargado o el propietario.")},
        {"the owner in service", "o1", true, false, "businessName",
         QStringLiteral(
             "Estás en modo servicio. Entra en Administración con tu PIN completo para esta acción.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Audit rows add up over the cases, so each one is measured against the count at its
        // start.
        const qint64 audited = count("SELECT COUNT(*) FROM audit");
        // All three parts of the session are set in every row, because the store and its flags are
        // shared by the whole table.
        signIn(*store, QString::fromLatin1(c.actor));
        store->setServiceSession(c.service);
        store->setPublicDemo(c.publicDemo);
        // Values stay from row to row. In the last two rows businessName already reads "changed",
        // so there the audit count is what shows that nothing was written.
        const QString before = store->setting(QString::fromLatin1(c.key));

        EXPECT_EQ(test::refusalOf(
                      [&] { store->setSetting(QString::fromLatin1(c.key), QStringLiteral("changed")); }),
                  c.expected);

        const bool applied = c.expected == passed;
        EXPECT_EQ(store->setting(QString::fromLatin1(c.key)), applied ? QStringLiteral("changed") : before);
        // Value and audit row go together: an accepted change adds exactly one row and a refused
        // one adds none.
        EXPECT_EQ(count("SELECT COUNT(*) FROM audit"), audited + (applied ? 1 : 0));
    }
}

} // namespace
