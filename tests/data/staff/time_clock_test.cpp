/*
 * Checks clocking by PIN, corrections to clocked events and the reading of time records, all on a
 * store whose time source the fixture controls. The helpers clock and correct return the refusal
 * text, or kPassed, and line reads back the effective sequence after corrections. Clocking
 * identifies the employee by PIN, while corrections and records depend on who is signed in. Events
 * build on each other within a test, so the order of the calls is part of what is tested.
 */
#include "data/staff/staff_operations.h"
#include "data/staff/staff_operations_internal.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "support/await_task.h"
#include "support/refusal.h"
#include "support/store_fixture.h"
#include "support/temp_database.h"

#include <gmock/gmock.h>
#include <vector>

using namespace norvan;
using norvan::test::kPassed;
using norvan::test::refusalOf;
using norvan::test::refusalOrDenial;
using norvan::test::TempDatabase;

namespace {

const QString kPin = QStringLiteral("135790");
// One text covers two causes: a kind that does not fit the current state, and a moment that is not
// after the previous event.
const QString kOutOfSequence = QStringLiteral("El fichaje no corresponde al estado actual o a su fecha.");

// Counts minutes from 09:00 UTC on a fixed day and accepts negative ones: at(480) is 17:00, at(-5)
// is 08:55.
QDateTime at(int minute) {
    return QDateTime(QDate(2026, 10, 14), QTime(9, 0), Qt::UTC).addSecs(minute * 60);
}

class TimeClock : public testing::Test {
protected:
    void SetUp() override {
        store = PosStore::open(temp.path());
        // Hands out the current value and moves on by one second, so reads give 20:00:00, then
        // 20:00:01. Rows stamped by separate reads can therefore be put in order.
        store->setTimeSource([this] { return std::exchange(now, now.addSecs(1)); });
        test::addEmployee(db(), QStringLiteral("owner"), StaffRole::owner);
        test::addEmployee(db(), QStringLiteral("w1"), StaffRole::waiter);
        test::addEmployee(db(), QStringLiteral("w2"), StaffRole::waiter);
        // Static, so the PIN is derived once and shared by the tests of this process. The update
        // has no WHERE and gives it to all three employees.
        static const PinCredentials pin = derivePin(kPin);
        sql::exec(db(), "UPDATE employees SET salt = ?, pinHash = ?", pin.salt, pin.pinHash);
    }
    SQLite::Database& db() { return internal(*store).database(); }

    QString clock(const QString& employee, const QString& kind, std::optional<QDateTime> moment,
                  const QString& eventId, const QString& pin = kPin) {
        // The temporary StaffOperations lives until the whole expression ends, so it is still
        // there while the task is awaited. Without a moment, the event takes the store's time.
        return refusalOf(
            [&] { test::awaitTask(StaffOperations(*store).clock(employee, pin, kind, eventId, moment)); });
    }
    QString correct(const QString& eventId, const QString& kind, int minute, const QString& reason,
                    const QString& correctionId) {
        return refusalOf(
            [&] { StaffOperations(*store).correctTime(eventId, kind, at(minute), reason, correctionId); });
    }
    QStringList line(const QString& employee) {
        QStringList entries;
        // The time is stored as 2026-10-14T09:00:00.000Z. Skipping the 11 characters of the date
        // and the T and taking five leaves 09:00.
        for (const Row& row : StaffOperationsInternal(*store).effectiveTime(db(), employee))
            entries.append(rowText(row, "kind") + QLatin1Char(' ') + rowText(row, "effectiveAt").mid(11, 5));
        return entries;
    }

    TempDatabase temp;
    std::unique_ptr<PosStore> store;
    // Later than any moment the tests pass in themselves, the latest of which is at(480), 17:00.
    QDateTime now = QDateTime(QDate(2026, 10, 14), QTime(20, 0), Qt::UTC);
};

TEST_F(TimeClock, SequencesFollowTheStateRule) {
    struct Step {
        const char* kind;
        int minute;
        QString expected;
    };
    // Each inner list is the day of one employee, and a step builds on the ones that passed before
    // it. With no events only "in" fits; after a pause, both "resume" and "out" do. Case 4 shows
    // that the time must really advance: "out" in the same minute as "in" is refused, as is one
    // five minutes earlier.
    const std::vector<std::vector<Step>> cases = {
        {{"out", 0, kOutOfSequence},
         {"pause", 0, kOutOfSequence},
         {"resume", 0, kOutOfSequence},
         {"in", 0, kPassed}},
        {{"in", 0, kPassed}, {"pause", 30, kPassed}, {"out", 60, kPassed}, {"in", 90, kPassed}},
        {{"in", 0, kPassed}, {"resume", 30, kOutOfSequence}, {"pause", 30, kPassed}, {"resume", 40, kPassed}},
        {{"in", 0, kPassed}, {"in", 30, kOutOfSequence}},
        {{"in", 0, kPassed}, {"out", 0, kOutOfSequence}, {"out", -5, kOutOfSequence}},
        {{"lunch", 0, QStringLiteral("Fichaje no válido.")}, {"in", 0, kPassed}},
    };
    for (std::size_t c = 0; c < cases.size(); ++c) {
        const QString employee = QStringLiteral("c%1").arg(c);
        test::addEmployee(db(), employee, StaffRole::waiter);
        // These employees are added after SetUp has handed out the PIN, so they copy the
        // credentials of w1; otherwise the steps would fail on the PIN.
        sql::exec(db(),
                  "UPDATE employees SET salt = (SELECT salt FROM employees WHERE id = 'w1'), "
                  "pinHash = (SELECT pinHash FROM employees WHERE id = 'w1') WHERE id = ?",
                  employee);
        int index = 0;
        for (const Step& step : cases[c]) {
            SCOPED_TRACE(testing::Message() << "case " << c << " step " << index);
            // The index also grows on a refused step, so each step has an id of its own and cannot
            // pass for a retry of an earlier one.
            EXPECT_EQ(clock(employee, QString::fromLatin1(step.kind), at(step.minute),
                            employee + QString::number(index++)),
                      step.expected);
        }
    }
    EXPECT_EQ(line(QStringLiteral("c1")), (QStringList{"in 09:00", "pause 09:30", "out 10:00", "in 10:30"}));
    // Case 4 has three steps and one row: the two refused ones stored nothing.
    EXPECT_EQ(test::countOf(db(), "SELECT COUNT(*) FROM timeEvents WHERE employeeId = 'c4'"), 1);
}

TEST_F(TimeClock, ARetriedEventWritesNothingAndOtherDataIsRefused) {
    // Nobody is signed in here. The PIN alone identifies w1, who is also recorded as the actor.
    EXPECT_EQ(clock("w1", "in", std::nullopt, "e1"), kPassed);
    const auto row = sql::row(db(), "SELECT * FROM timeEvents WHERE id = 'e1'");
    // Exactly the fixture's starting time, so nothing before this call may read the time source;
    // one extra read would give 20:00:01.
    EXPECT_EQ(rowText(*row, "effectiveAt"), QStringLiteral("2026-10-14T20:00:00.000Z"));
    EXPECT_EQ(rowText(*row, "reason"), QStringLiteral("Fichaje por PIN"));
    EXPECT_EQ(rowText(*row, "actor"), QStringLiteral("w1"));
    // Same id, employee and kind, and again no moment: this counts as a retry even though the
    // store's time may have moved on.
    EXPECT_EQ(clock("w1", "in", std::nullopt, "e1"), kPassed);

    const QString otherData = QStringLiteral("Este fichaje ya tiene otros datos.");
    // Each of the three calls differs from the stored event in one point: the kind, the employee,
    // and last an explicit moment of 09:00 against the stored 20:00.
    EXPECT_EQ(clock("w1", "out", std::nullopt, "e1"), otherData);
    EXPECT_EQ(clock("w2", "in", std::nullopt, "e1"), otherData);
    EXPECT_EQ(clock("w1", "in", at(0), "e1"), otherData);
    EXPECT_EQ(test::countOf(db(), "SELECT COUNT(*) FROM timeEvents"), 1);
    EXPECT_EQ(sql::text(db(), "SELECT detail FROM audit WHERE action = 'timeClock'"),
              QStringLiteral("in · 2026-10-14T20:00:00.000Z · identificado w1"));
    // Two calls passed but one audit row exists, so the retry left no second trace.
    EXPECT_EQ(test::countOf(db(), "SELECT COUNT(*) FROM audit WHERE action = 'timeClock'"), 1);
}

TEST_F(TimeClock, AWrongPinCountsAndAPinChangedDuringTheCheckRefuses) {
    EXPECT_EQ(clock("w1", "in", at(0), "e1", QStringLiteral("000000")), QStringLiteral("PIN incorrecto."));
    EXPECT_EQ(test::countOf(db(), "SELECT failed FROM employees WHERE id = 'w1'"), 1);

    // The same PIN under a fresh salt, written while the derivation is under way.
    const PinCredentials renewed = derivePin(kPin);
    // Only starts the check and keeps the task, leaving room to replace the credentials before it
    // is awaited.
    auto pending = StaffOperations(*store).clock(QStringLiteral("w1"), kPin, QStringLiteral("in"),
                                                 QStringLiteral("e2"), at(0));
    // The PIN itself would still match. What differs is the stored salt and hash, so the refusal
    // must be about the changed access and not about a wrong PIN.
    sql::exec(db(), "UPDATE employees SET salt = ?, pinHash = ? WHERE id = 'w1'", renewed.salt,
              renewed.pinHash);
    EXPECT_EQ(refusalOf([&] { test::awaitTask(std::move(pending)); }),
              QStringLiteral("El acceso cambió antes del fichaje. Identifícate de nuevo."));
    // Neither the wrong PIN nor the overtaken check left an event.
    EXPECT_EQ(test::countOf(db(), "SELECT COUNT(*) FROM timeEvents"), 0);
}

TEST_F(TimeClock, CorrectionsStandBesideTheEventAndKeepTheSequence) {
    test::signIn(*store, QStringLiteral("owner"));
    ASSERT_EQ(clock("w1", "in", at(0), "in1"), kPassed);
    ASSERT_EQ(clock("w1", "out", at(480), "out1"), kPassed);

    // Minute -60 is 08:00, before the clock-in at 09:00, so the corrected line would have its
    // "out" first.
    EXPECT_EQ(correct("out1", "out", -60, "Error", "c0"),
              QStringLiteral("La corrección rompe la secuencia de fichajes."));
    // This call and the next two have one fault each: a blank reason, an unknown kind, an unknown
    // event. All can use the id c0 because a refused correction does not take it up.
    EXPECT_EQ(correct("out1", "pause", 420, "  ", "c0"), QStringLiteral("Indica evento y motivo."));
    EXPECT_EQ(correct("out1", "lunch", 420, "Error", "c0"), QStringLiteral("Indica evento y motivo."));
    EXPECT_EQ(correct("absent", "out", 420, "Error", "c0"), QStringLiteral("Corrige el registro original."));
    EXPECT_EQ(correct("out1", "out", 420, "  Salió antes  ", "c1"), kPassed);
    // c1 is itself a correction and cannot be corrected. A further change has to name out1 again,
    // as the next call does.
    EXPECT_EQ(correct("c1", "out", 400, "Otra", "c2"), QStringLiteral("Corrige el registro original."));
    // Minute 450 is 16:30 and replaces the 16:00 of c1. The later clock-in at 460, 16:40, fits
    // only because of this: the original "out" at 17:00 would put it out of sequence.
    EXPECT_EQ(correct("out1", "out", 450, "Se quedó", "c2"), kPassed);
    EXPECT_EQ(line(QStringLiteral("w1")), (QStringList{"in 09:00", "out 16:30"}));

    // A retried correction writes nothing; its id with other data is refused.
    EXPECT_EQ(correct("out1", "out", 450, "Se quedó ", "c2"), kPassed);
    EXPECT_EQ(correct("out1", "out", 451, "Se quedó", "c2"),
              QStringLiteral("La corrección ya tiene otros datos."));
    // Two events and two corrections: the originals stay in the table, and neither the retry nor
    // the refusals added a row.
    EXPECT_EQ(test::countOf(db(), "SELECT COUNT(*) FROM timeEvents"), 4);
    // The audit names the corrected event, so both corrections share the entity out1, and ordering
    // by time picks the first, 16:00.
    EXPECT_EQ(sql::text(db(), "SELECT detail FROM audit WHERE action = 'timeCorrected' AND entity = 'out1' "
                              "ORDER BY at LIMIT 1"),
              QStringLiteral("out · 2026-10-14T16:00:00.000Z · Salió antes"));
    // Clocking follows the corrected line.
    EXPECT_EQ(clock("w1", "in", at(460), "in2"), kPassed);

    // Switches to a waiter, whose role may clock but not correct.
    test::signIn(*store, QStringLiteral("w2"));
    EXPECT_EQ(correct("in1", "in", 5, "Error", "c3"),
              QStringLiteral("Esta acción necesita un encargado o el propietario."));
}

TEST_F(TimeClock, RecordsOfOnesOwnNeedNoRightAndOfOthersNeedReports) {
    ASSERT_EQ(clock("w1", "in", at(0), "a"), kPassed);
    ASSERT_EQ(clock("w2", "in", at(10), "b"), kPassed);
    ASSERT_EQ(clock("w1", "out", at(60), "c"), kPassed);
    StaffOperations staff(*store);
    const auto ids = [](const QList<TimeEvent>& events) {
        QStringList result;
        for (const TimeEvent& event : events)
            result.append(event.id);
        return result;
    };

    test::signIn(*store, QStringLiteral("w1"));
    // The start of the range counts and the end does not: "a" at minute 0 is included, "c" at
    // minute 60 is left out.
    EXPECT_EQ(ids(staff.timeRecords(at(0), at(60), QStringLiteral("w1"))), QStringList{"a"});
    // Leaving out the employee asks for everyone's records, which needs the reports right just as
    // naming a colleague does.
    EXPECT_EQ(refusalOrDenial([&] { staff.timeRecords(at(0), at(61)); }),
              QStringLiteral("PermissionDenied reports"));
    EXPECT_EQ(refusalOrDenial([&] { staff.timeRecords(at(0), at(61), QStringLiteral("w2")); }),
              QStringLiteral("PermissionDenied reports"));

    test::signIn(*store, QStringLiteral("owner"));
    // An end one minute later takes in "c" as well, and the events of both waiters come back
    // merged in order of time.
    EXPECT_EQ(ids(staff.timeRecords(at(0), at(61))), (QStringList{"a", "b", "c"}));
}

} // namespace
