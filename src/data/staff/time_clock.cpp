// Clocking in and out by PIN, the owner's corrections and the period query.
#include "data/staff/staff_operations.h"
#include "data/staff/staff_operations_internal.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "data/store/write_scope.h"
#include "domain/instant.h"

#include <QHash>
#include <algorithm>

namespace norvan {

namespace {

// The match is exact and case-sensitive, so "In" is refused.
bool isClockKind(const QString& kind) {
    return kind == QLatin1String("in") || kind == QLatin1String("out") || kind == QLatin1String("pause") ||
           kind == QLatin1String("resume");
}

// Which kind may follow which; an empty previous kind is the start of the line.
bool follows(const QString& previous, const QString& kind) {
    // An empty previous kind fits only here, so a line has to open with "in", and a further "in"
    // needs the shift before it closed by "out".
    if (kind == QLatin1String("in"))
        return previous.isEmpty() || previous == QLatin1String("out");
    if (kind == QLatin1String("pause"))
        return previous == QLatin1String("in") || previous == QLatin1String("resume");
    if (kind == QLatin1String("resume"))
        return previous == QLatin1String("pause");
    // A shift may end straight from a pause, with no "resume" first.
    if (kind == QLatin1String("out"))
        return previous == QLatin1String("in") || previous == QLatin1String("resume") ||
               previous == QLatin1String("pause");
    return false;
}

// Expects the line already sorted by moment. An empty line passes, and so does one that ends in an
// open shift, as the last entry need not be "out". Equal moments fail: with in 09:00, pause 11:00,
// out 11:00, the third entry is not later than the second.
bool validSequence(const QList<Row>& line) {
    QString previousKind;
    QString previousAt;
    for (const Row& entry : line) {
        const QString kind = rowText(entry, "kind");
        const QString at = rowText(entry, "effectiveAt");
        if (!follows(previousKind, kind) || (!previousAt.isEmpty() && at <= previousAt))
            return false;
        previousKind = kind;
        previousAt = at;
    }
    return true;
}

// The id of the clock event a row speaks for: its own for an original, originalId for a
// correction. All rows of one event thus share a key.
QString eventOf(const Row& row) {
    return rowIsNull(row, "originalId") ? rowText(row, "id") : rowText(row, "originalId");
}

// Moments are compared as text, so this is time order only while instantText writes them in one
// form that sorts by time. Being stable, the sort leaves rows with equal moments in the order they
// came.
void sortByMoment(QList<Row>& line) {
    std::stable_sort(line.begin(), line.end(), [](const Row& a, const Row& b) {
        return rowText(a, "effectiveAt") < rowText(b, "effectiveAt");
    });
}

// An unknown employee and an inactive one both give no row, so callers treat them alike.
std::optional<Row> activeEmployee(SQLite::Database& db, const QString& id) {
    return sql::row(db, "SELECT pinHash, salt FROM employees WHERE id = ? AND active = 1", id);
}

TimeEvent timeEventOf(const Row& row) {
    TimeEvent event;
    event.id = rowText(row, "id");
    event.employeeId = rowText(row, "employeeId");
    event.kind = rowText(row, "kind");
    // Left unset for an original event, which is how a reader tells it from a correction.
    if (!rowIsNull(row, "originalId"))
        event.originalId = rowText(row, "originalId");
    event.effectiveAt = rowText(row, "effectiveAt");
    event.reason = rowText(row, "reason");
    event.actor = rowText(row, "actor");
    event.at = rowText(row, "at");
    return event;
}

} // namespace

// Rows come in the order they were recorded, and the hash maps each event to its place in the
// line. Take A (in 09:00), B (out 17:00), then C correcting A to 09:30: C overwrites A at index 0,
// and the line reads 09:30, 17:00. Sorting waits until the end because it moves entries and would
// spoil the stored indexes.
QList<Row> StaffOperationsInternal::effectiveTime(SQLite::Database& transaction,
                                                  const QString& employeeId) const {
    QList<Row> line;
    QHash<QString, qsizetype> entryOfEvent;
    for (const Row& row : sql::rows(
             transaction, "SELECT * FROM timeEvents WHERE employeeId = ? ORDER BY at, rowid", employeeId)) {
        const QString event = eventOf(row);
        const auto known = entryOfEvent.constFind(event);
        if (known == entryOfEvent.constEnd()) {
            entryOfEvent.insert(event, line.size());
            line.append(row);
        } else {
            line[*known] = row;
        }
    }
    sortByMoment(line);
    return line;
}

// Tries the correction on a copy of the line and writes nothing. With in 09:00, pause 12:00,
// resume 12:30, out 17:00, moving the resume to 11:50 sorts it before the pause; "resume" then
// follows "in", and the answer is false.
bool StaffOperationsInternal::correctionKeepsSequence(SQLite::Database& transaction, const Row& originalEvent,
                                                      const QString& kind, const QString& effectiveAt) const {
    const QString eventId = rowText(originalEvent, "id");
    QList<Row> line = effectiveTime(transaction, rowText(originalEvent, "employeeId"));
    // Matched by event, not by row id, because the entry standing for the event may be an earlier
    // correction.
    line.removeIf([&](const Row& entry) { return eventOf(entry) == eventId; });
    Row corrected = originalEvent;
    corrected.insert(QStringLiteral("kind"), kind);
    corrected.insert(QStringLiteral("effectiveAt"), effectiveAt);
    line.append(corrected);
    sortByMoment(line);
    return validSequence(line);
}

// Checks the PIN first and writes afterwards, so the write has to make sure that nothing it relies
// on changed in between. A repeated call with the same eventId and the same data succeeds without
// a second row or audit entry.
QCoro::Task<void> StaffOperations::clock(QString employeeId, QString pin, QString kind, QString eventId,
                                         std::optional<QDateTime> at) {
    // The extension object may be a temporary: after a wait only the store is used.
    PosStore& store = m_store;
    // Read before the wait, to be compared with the row found inside the write. A missing row is
    // not reported here but by that comparison.
    const auto before = activeEmployee(internal(store).database(), employeeId);
    const Employee employee = co_await store.verifyEmployeePin(employeeId, pin);
    if (!isClockKind(kind) || (at && !at->isValid()))
        throw PosException(QStringLiteral("Fichaje no válido."));
    const QString moment = instantText(at ? *at : store.timeSource()());

    // The PIN identified the person: nobody need be signed in, and no right is asked for.
    WriteRules rules;
    rules.captured = CapturedSession{employee, store.accessKey()};
    rules.stock = false;
    store.write(rules, [&](WriteScope& scope) {
        auto& db = scope.db();
        const auto now = activeEmployee(db, employeeId);
        // The PIN was checked against credentials that may have been replaced during the wait.
        // Comparing hash and salt refuses the event if the PIN was changed or the employee
        // deactivated meanwhile.
        if (!before || !now || rowTextOr(*before, "pinHash") != rowTextOr(*now, "pinHash") ||
            rowTextOr(*before, "salt") != rowTextOr(*now, "salt"))
            throw PosException(QStringLiteral("El acceso cambió antes del fichaje. Identifícate de nuevo."));
        if (const auto existing = sql::row(db, "SELECT * FROM timeEvents WHERE id = ?", eventId)) {
            // A correction's id, another person or another kind is a conflict. The moment counts
            // only if the caller gave one: without it, a repeat gets a later clock time and would
            // never match.
            if (!rowIsNull(*existing, "originalId") || rowText(*existing, "employeeId") != employeeId ||
                rowText(*existing, "kind") != kind || (at && rowText(*existing, "effectiveAt") != moment))
                throw PosException(QStringLiteral("Este fichaje ya tiene otros datos."));
            return;
        }
        // The check uses corrected entries, so if the last "out" was moved from 17:00 to 18:00, a
        // new "in" at 17:30 is refused.
        const QList<Row> line = StaffOperationsInternal(store).effectiveTime(db, employeeId);
        const QString lastKind = line.isEmpty() ? QString() : rowText(line.last(), "kind");
        if (!follows(lastKind, kind) || (!line.isEmpty() && moment <= rowText(line.last(), "effectiveAt")))
            throw PosException(QStringLiteral("El fichaje no corresponde al estado actual o a su fecha."));
        // effectiveAt is the moment the event counts for, at the moment it was recorded; they can
        // differ when the caller passes a time.
        sql::exec(db,
                  "INSERT INTO timeEvents(id, employeeId, kind, originalId, effectiveAt, reason, actor, at) "
                  "VALUES (?, ?, ?, NULL, ?, 'Fichaje por PIN', ?, ?)",
                  eventId, employeeId, kind, moment, employeeId, store.now());
        scope.audit(QStringLiteral("timeClock"), employeeId,
                    kind + QStringLiteral(" · ") + moment + QStringLiteral(" · identificado ") + employeeId);
    });
}

void StaffOperations::correctTime(const QString& eventId, const QString& kind, const QDateTime& moment,
                                  const QString& reason, const QString& correctionId) {
    const QString trimmed = reason.trimmed();
    // An invalid moment becomes an empty text, which the validation below rejects.
    const QString effectiveAt = moment.isValid() ? instantText(moment) : QString();
    WriteRules rules;
    rules.ownerOnly = true;
    rules.stock = false;
    rules.validate = [&] {
        if (trimmed.isEmpty() || !isClockKind(kind) || effectiveAt.isEmpty())
            throw PosException(QStringLiteral("Indica evento y motivo."));
    };
    m_store.write(rules, [&](WriteScope& scope) {
        auto& db = scope.db();
        // Repeating a correction with the same id and data returns quietly, before the sequence is
        // checked again. Reusing the id for other data throws.
        if (const auto existing = sql::row(db, "SELECT * FROM timeEvents WHERE id = ?", correctionId)) {
            if (rowTextOr(*existing, "originalId") != eventId || rowText(*existing, "kind") != kind ||
                rowText(*existing, "effectiveAt") != effectiveAt || rowText(*existing, "reason") != trimmed)
                throw PosException(QStringLiteral("La corrección ya tiene otros datos."));
            return;
        }
        // Corrections hang directly on the original, never on one another, so that eventOf finds
        // the whole chain in one step. To correct again, the caller passes the original id once
        // more.
        const auto event =
            sql::row(db, "SELECT * FROM timeEvents WHERE id = ? AND originalId IS NULL", eventId);
        if (!event)
            throw PosException(QStringLiteral("Corrige el registro original."));
        const QString employeeId = rowText(*event, "employeeId");
        if (!StaffOperationsInternal(m_store).correctionKeepsSequence(db, *event, kind, effectiveAt))
            throw PosException(QStringLiteral("La corrección rompe la secuencia de fichajes."));

        // The original row stays untouched. The new row carries the employee of the event but the
        // actor who corrected it, and effectiveTime lets the last recorded row win.
        sql::exec(db,
                  "INSERT INTO timeEvents(id, employeeId, kind, originalId, effectiveAt, reason, actor, at) "
                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                  correctionId, employeeId, kind, eventId, effectiveAt, trimmed, scope.actor().id,
                  m_store.now());
        scope.audit(QStringLiteral("timeCorrected"), eventId,
                    kind + QStringLiteral(" · ") + effectiveAt + QStringLiteral(" · ") + trimmed);
    });
}

// Gives the rows as stored, not the corrected line. An original at 23:50 corrected to 00:10 falls
// into one day's period and its correction into the next.
QList<TimeEvent> StaffOperations::timeRecords(const QDateTime& from, const QDateTime& to,
                                              const std::optional<QString>& employeeId) {
    const Employee actor = m_store.requireActor();
    // One's own records pass an empty permission; another employee's, or everybody's when no id is
    // given, ask for the reports right.
    const QString permission =
        employeeId && *employeeId == actor.id ? QString() : QString::fromLatin1(permission::reports);
    const QString fromText = instantText(from);
    const QString toText = instantText(to);
    return m_store.sessionRead(
        [&] {
            auto& db = internal(m_store).database();
            const QList<Row> rows =
                employeeId ? sql::rows(db,
                                       "SELECT * FROM timeEvents WHERE employeeId = ? AND effectiveAt >= ? "
                                       "AND effectiveAt < ? ORDER BY effectiveAt, at",
                                       *employeeId, fromText, toText)
                           : sql::rows(db,
                                       "SELECT * FROM timeEvents WHERE effectiveAt >= ? AND effectiveAt < ? "
                                       "ORDER BY effectiveAt, at",
                                       fromText, toText);
            QList<TimeEvent> events;
            for (const Row& row : rows)
                events.append(timeEventOf(row));
            return events;
        },
        permission);
}

} // namespace norvan
