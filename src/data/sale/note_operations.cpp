// Kitchen notes on some units of a line and on the whole account.
#include "data/sale/note_operations.h"
#include "data/printing/print_job_operations_internal.h"
#include "data/store/pos_store_internal.h"

#include "data/printing/comanda_text.h"
#include "data/sale/line_operations_internal.h"
#include "data/store/pos_store.h"
#include "data/store/sql.h"
#include "data/store/write_scope.h"
#include "domain/ids.h"
#include "domain/json_fields.h"
#include "domain/line_division.h"

#include <algorithm>

namespace norvan {

namespace {

// These limits are compared with QString::size(), which counts UTF-16 code units, so a character
// outside the basic plane, such as most emoji, uses up two.
constexpr qsizetype kMaxUnitNote = 250;
constexpr qsizetype kMaxAccountNote = 80;
constexpr qsizetype kMaxAccountNotes = 8;

const QString kNoteSessionChanged = QStringLiteral("La sesión cambió. No se ha guardado la nota.");
const QString kAccountChanged =
    QStringLiteral("La sesión cambió. No se ha modificado la cuenta; revísala y vuelve a intentarlo.");

// Voided extras are left out here, so they neither follow the noted units nor count as a valid
// choice. A line whose details have no text under modifierOf is nobody's extra.
bool extraOf(const OrderLine& candidate, const QString& lineId) {
    const Json* parent = jsonField(candidate.details, "modifierOf");
    return !candidate.voided && parent && parent->is_string() &&
           toQString(parent->get<std::string>()) == lineId;
}

// Units of a line onto a row of their own with their share of its reductions; the sent units go
// with them first. Returns the new row's id.
QString splitOff(SQLite::Database& db, const OrderLine& line, qint64 units,
                 const std::optional<QString>& note, const std::optional<QString>& parent) {
    // Both shares are worked out from the line as it was read, before the UPDATE below. The old
    // row keeps the discount less this share, so the two rows always add up to the original cents
    // whatever the rounding.
    const qint64 share = discountShare(line, units);
    Json portion = portionDetails(line, share);
    // What stays is derived from the portion before its parent is replaced; the new modifierOf
    // belongs to the new row alone and must not influence the old one.
    const Json kept = remainingDetails(line, portion);
    if (parent)
        portion["modifierOf"] = *parent;
    // Sent units leave first: splitting 2 off a line of 5 with 3 sent gives a new row of 2, both
    // sent, and leaves 3 with 1 sent.
    const qint64 sent = std::min(units, line.sent);
    sql::exec(db, "UPDATE lines SET quantity = ?, sent = ?, discount = ?, details = ? WHERE id = ?",
              line.quantity - units, line.sent - sent, line.discount - share, compactJson(kept), line.id);
    const QString id = newId();
    LineOperationsInternal::carryRecipeReservation(db, line.id, id);
    // The source row has already been reduced at this point, so quantity, sent, details and
    // discount are bound from the values worked out above; only columns the UPDATE did not touch
    // are copied from it. A missing note keeps the line's own, while an empty one that was given
    // replaces it.
    sql::exec(db,
              "INSERT INTO lines(id, orderId, productId, name, quantity, sent, unitCents, vat, destination, "
              "note, voided, extraRound, details, course, seat, discount) "
              "SELECT ?, orderId, productId, name, ?, ?, unitCents, vat, destination, ?, voided, extraRound, "
              "?, course, seat, ? FROM lines WHERE id = ?",
              id, units, sent, note.value_or(line.note), compactJson(portion), share, line.id);
    PrintJobOperationsInternal::carryLines(db, line.id, id, sent);
    return id;
}

// The units of each extra that go with the noted ones: those of its own share when it has one,
// else the caller's choice.
QList<QPair<OrderLine, qint64>> extrasFollowing(const OrderLine& line, const QList<OrderLine>& extras,
                                                qint64 units,
                                                const std::optional<QMap<QString, qint64>>& chosen) {
    // Every chosen id must still be a live extra of this line. One that was voided or moved since
    // the dialog opened refuses the whole request instead of being ignored.
    if (chosen) {
        for (auto it = chosen->cbegin(); it != chosen->cend(); ++it) {
            if (std::none_of(extras.cbegin(), extras.cend(),
                             [&](const OrderLine& extra) { return extra.id == it.key(); }))
                refuse(QStringLiteral("Los suplementos han cambiado. Reabre la nota."));
        }
    }
    QList<QPair<OrderLine, qint64>> following;
    for (const OrderLine& extra : extras) {
        const std::optional<qint64> proportional = extraShare(line, extra, units);
        std::optional<qint64> given;
        if (chosen && chosen->contains(extra.id))
            given = chosen->value(extra.id);
        // An extra with a proportional share needs no choice, and a choice that differs from that
        // share is refused. Without such a share the caller must name a number from 0 to the
        // extra's quantity, since nothing here can decide it.
        const std::optional<qint64> taken = given ? given : proportional;
        if (!taken || *taken < 0 || *taken > extra.quantity || (proportional && *taken != *proportional))
            refuse(QStringLiteral("Elige los suplementos que corresponden a las unidades de la nota."));
        // Zero is a valid answer and stays in the list; the caller then leaves that extra on the
        // old line.
        following.append({extra, *taken});
    }
    return following;
}

} // namespace

// The checks run on the account as read inside the write, then the line is noted whole or split,
// and last the kitchen is told about units it already has. The order matters, because the notice
// is built from the rows as they stand after the split.
QString NoteOperations::noteUnits(const UnitNote& request) {
    WriteRules rules;
    rules.operationId = request.operationId;
    rules.request = Json{{"kind", "noteUnits"},
                         {"order", request.orderId},
                         {"line", request.lineId},
                         {"quantity", request.units},
                         {"note", request.note}};
    // Optional fields enter the request only when given, so a call without a choice of extras
    // differs from one with an empty choice.
    if (request.extraUnits) {
        Json extras = Json::object(); // a QMap walks its keys in ascending order
        for (auto it = request.extraUnits->cbegin(); it != request.extraUnits->cend(); ++it)
            extras[it.key().toStdString()] = it.value();
        rules.request["extras"] = extras;
    }
    if (request.expectedQuantity)
        rules.request["expectedQuantity"] = *request.expectedQuantity;
    rules.sessionChanged = kNoteSessionChanged;
    rules.validate = [&] {
        // The note reaches every preparation ticket of those units.
        if (request.note.size() > kMaxUnitNote)
            refuse(QStringLiteral("La nota admite 250 caracteres."));
    };

    return m_store.write(rules, [&](WriteScope& scope) {
        SQLite::Database& db = scope.db();
        LineOperationsInternal::rejectNegativeLines(db, {request.lineId});
        const TabOrder account = internal(m_store).editable(db, request.orderId);
        const auto found = std::find_if(account.lines.cbegin(), account.lines.cend(),
                                        [&](const OrderLine& l) { return l.id == request.lineId; });
        // Units must lie between 1 and the line's present quantity, and a voided line takes no
        // note.
        if (found == account.lines.cend() || found->voided || request.units < 1 ||
            request.units > found->quantity)
            refuse(QStringLiteral("Unidades no disponibles."));
        const OrderLine& line = *found;
        // Stricter than the range check: if the caller saw 4 units and 3 remain, noting 2 would
        // still fit, but it is refused because the choice was made on an outdated line.
        if (request.expectedQuantity && *request.expectedQuantity != line.quantity)
            refuse(QStringLiteral("Las unidades han cambiado. Reabre la nota."));
        QList<OrderLine> extras;
        for (const OrderLine& candidate : account.lines) {
            if (extraOf(candidate, line.id))
                extras.append(candidate);
        }
        // Worked out even when the whole line is noted and the list goes unused, so a wrong choice
        // of extras is refused in both cases.
        const auto following = extrasFollowing(line, extras, request.units, request.extraUnits);

        QString notedId = line.id;
        // Noting all units needs no new row: the line keeps its id, and its extras still name the
        // right parent.
        if (request.units == line.quantity) {
            sql::exec(db, "UPDATE lines SET note = ? WHERE id = ?", request.note, line.id);
        } else {
            notedId = splitOff(db, line, request.units, request.note, std::nullopt);
            // An extra that goes whole keeps its row and only changes parent; one that goes in
            // part is split, keeping its own note. With 1 of 3 dishes noted and 1 of 3 extra units
            // following, 2 stay under the old line and 1 goes under the new one.
            for (const auto& [extra, units] : following) {
                if (units == extra.quantity)
                    sql::exec(db,
                              "UPDATE lines SET details = json_set(details, '$.modifierOf', ?) WHERE id = ?",
                              notedId, extra.id);
                else if (units > 0)
                    splitOff(db, extra, units, std::nullopt, notedId);
            }
        }

        // Read again because the split changed the rows; `line` and `account` still show the state
        // before it.
        const TabOrder changed = *internal(m_store).order(db, request.orderId);
        const auto noted = std::find_if(changed.lines.cbegin(), changed.lines.cend(),
                                        [&](const OrderLine& l) { return l.id == notedId; });
        // Only units already sent call for a notice. With 3 units noted and 2 of them sent, the
        // text speaks of 2.
        if (const qint64 sent = noted->kitchenSent(); sent > 0) {
            const QString text = unitNoteText(
                changed, {QString::number(sent) + QStringLiteral(" x ") + ticketLine(noted->name),
                          QStringLiteral("NOTA: ") + ticketLine(request.note)});
            PrintJobOperationsInternal jobs(m_store);
            QStringList queued;
            // A line may name the same destination more than once, and each place gets a single
            // notice.
            for (const QString& destination : noted->destinations()) {
                if (queued.contains(destination))
                    continue;
                queued.append(destination);
                jobs.enqueueNotice(db, destination, text, changed.id, noticeKey(NoticeKind::modification),
                                   {{notedId, sent}});
            }
        }
        scope.audit(QStringLiteral("lineNoteChanged"), notedId,
                    QString::number(request.units) + QStringLiteral(" unidades · ") + request.note);
        return notedId;
    });
}

// Cleans the list before opening the write, so the limits apply to what would be stored and not to
// what was typed.
void NoteOperations::setAccountNotes(const QString& orderId, const QStringList& notes,
                                     const QString& operationId) {
    m_store.requireActor();
    QStringList cleaned;
    for (const QString& note : notes) {
        // Trimming comes before the comparison, so " sin sal " and "sin sal" count as one note.
        // Repeats are matched exactly, including case, and the first one keeps its place.
        const QString trimmed = note.trimmed();
        if (trimmed.isEmpty() || cleaned.contains(trimmed))
            continue;
        if (trimmed.size() > kMaxAccountNote)
            refuse(QStringLiteral("Cada nota admite 80 caracteres."));
        cleaned.append(trimmed);
    }
    // Counted after cleaning: nine entries of which one is empty or repeated still pass.
    if (cleaned.size() > kMaxAccountNotes)
        refuse(QStringLiteral("Máximo 8 notas por cuenta."));

    // The same array goes into the request and into the column, so calls that differ only in outer
    // spaces, blanks or repeats make the same request.
    Json stored = Json::array();
    for (const QString& note : cleaned)
        stored.push_back(note);
    WriteRules rules;
    rules.operationId = operationId;
    rules.request = Json{{"kind", "accountNotes"}, {"order", orderId}, {"notes", stored}};
    // The person alone is compared: notes are no right's business.
    rules.sessionCheck = WriteRules::SessionCheck::person;
    rules.sessionChanged = kAccountChanged;

    m_store.write(rules, [&](WriteScope& scope) {
        SQLite::Database& db = scope.db();
        const TabOrder account = internal(m_store).editable(db, orderId, /*allowPlan=*/true);
        // An unchanged list ends here, before the update, the notices and the audit entry, so
        // saving the dialog untouched prints nothing. Order counts: the same notes rearranged are
        // a change.
        if (account.notes.join(QLatin1Char('\n')) == cleaned.join(QLatin1Char('\n')))
            return orderId;
        sql::exec(db, "UPDATE orders SET notes = ? WHERE id = ?", compactJson(stored), orderId);
        const QStringList destinations = sentDestinations(account);
        const QString joined = cleaned.join(QStringLiteral(" · "));
        // The account was read before the update, so the notice is built from a copy that holds
        // the new notes. Clearing them passes an explicit line, since an empty list alone would
        // not tell the kitchen that earlier notes no longer apply.
        TabOrder noted = account;
        noted.notes = cleaned;
        const QString text = noticeText(
            NoticeKind::modification, noted,
            cleaned.isEmpty() ? QStringList{QStringLiteral("NOTAS DE LA CUENTA: sin notas")} : QStringList());
        PrintJobOperationsInternal jobs(m_store);
        // No line units are attached, unlike in `noteUnits`, because the note concerns the whole
        // account.
        for (const QString& destination : destinations)
            jobs.enqueueNotice(db, destination, text, orderId, noticeKey(NoticeKind::modification));
        scope.audit(QStringLiteral("accountNotesChanged"), orderId,
                    cleaned.isEmpty() ? QStringLiteral("Sin notas") : joined);
        return orderId;
    });
}

} // namespace norvan
