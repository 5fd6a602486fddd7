// Sending to preparation.
#include "data/printing/print_job_operations_internal.h"
#include "data/sale/send_operations_internal.h"
#include "data/store/pos_store_internal.h"

#include "data/printing/comanda_text.h"
#include "data/printing/print_job_operations.h"
#include "data/sale/line_operations_internal.h"
#include "data/store/pos_store.h"
#include "data/store/sql.h"
#include "data/store/write_scope.h"
#include "domain/ids.h"
#include "domain/json_fields.h"
#include "domain/line_division.h"
#include "domain/ordinary_send.h"

#include <SQLiteCpp/Statement.h>
#include <algorithm>

namespace norvan {

namespace {

// The storage class of each value decides, not the declared column type, so one column can give a
// number in one row and null in the next. Whatever is not null, integer or real is read as text.
Json columnValue(const SQLite::Column& column) {
    if (column.isNull())
        return nullptr;
    if (column.isInteger())
        return static_cast<qint64>(column.getInt64());
    if (column.isFloat())
        return column.getDouble();
    return column.getString();
}

// Expects the lines as they were loaded, before the send marked them: the quantity is what was
// still unsent. A line of 5 with 2 sent gives an item of 3. `queue` can call it after its updates
// because it passes its own copies.
Json kitchenItems(const QList<OrderLine>& lines) {
    Json items = Json::array();
    for (const OrderLine& line : lines) {
        Json item = jsonObject(8);
        // The item gets an id of its own. The link from a ticket to the stored lines travels
        // separately, in the `carried` list of `queue`.
        item["id"] = newId();
        if (const std::optional<QString> product = line.productId())
            item["product"] = *product;
        item["name"] = line.name;
        item["quantity"] = line.quantity - line.sent;
        item["note"] = line.note;
        item["options"] = line.optionsText();
        Json allergens = Json::array();
        for (const QString& allergen : line.allergens())
            allergens.push_back(allergen);
        item["allergens"] = std::move(allergens);
        item["course"] = line.course;
        items.push_back(std::move(item));
    }
    return items;
}

} // namespace

// Voided lines count too, so voiding a whole round does not free its number. Rounds 1 and 3 give
// 4, and an account without lines gives 1.
qint64 nextRound(const TabOrder& account) {
    qint64 highest = 0;
    for (const OrderLine& line : account.lines)
        highest = std::max(highest, line.round());
    return highest + 1;
}

// Nothing is filtered, so voided lines are included. `details` stays the stored text and is not
// parsed into JSON. `queue` must call this before its updates, because the drinks' round keeps the
// rows as they were before the send.
QHash<QString, Json> storedLineRows(SQLite::Database& transaction, const QString& orderId) {
    sql::CachedStatement st(transaction, "SELECT * FROM lines WHERE orderId = ?");
    sql::bindAll(*st, orderId);
    QHash<QString, Json> rows;
    while (st->executeStep()) {
        Json row = Json::object();
        for (int i = 0; i < st->getColumnCount(); ++i)
            row[st->getColumnName(i)] = columnValue(st->getColumn(i));
        rows.insert(toQString(row["id"].get<std::string>()), row);
    }
    return rows;
}

// Runs in the caller's transaction, so the round is kept only if the send itself commits. The
// payload identifies the account and the result column holds the rows.
void writeBeverageRound(PosStore& store, SQLite::Database& transaction, const QString& orderId,
                        const Json& rows) {
    const Json payload = {{"kind", "beverageRound"}, {"orderId", orderId}};
    sql::exec(transaction, "INSERT INTO serviceOperations(id, payload, result, at) VALUES (?, ?, ?, ?)",
              newId(), compactJson(payload), compactJson(rows), store.now());
}

qint64 SendOperations::sendOrder(const QString& orderId, const std::optional<QString>& operationId) {
    WriteRules rules;
    rules.operationId = operationId;
    rules.request = Json{{"kind", "send"}, {"order", orderId}, {"employee", m_store.requireActor().id}};
    rules.sessionChanged = QStringLiteral("La sesión cambió. Revisa el envío.");
    return m_store
        .write(rules,
               [&](WriteScope& scope) {
                   // Loaded inside the write, so the unsent quantities come from this transaction
                   // and not from what a screen showed earlier.
                   const TabOrder account =
                       internal(m_store).editable(scope.db(), orderId, /*allowPlan=*/true);
                   // The count crosses `write` as text and is turned back into a number outside.
                   // With the default arguments only the lines that CourseRelease lets leave now
                   // are taken.
                   return QString::number(SendOperationsInternal(m_store).queueUnsent(scope.db(), account));
               })
        .toLongLong();
}

qint64 SendOperations::marchCourse(const QString& orderId, qint64 course, const QString& operationId) {
    WriteRules rules;
    rules.operationId = operationId;
    rules.request = Json{{"kind", "march"}, {"order", orderId}, {"course", course}};
    rules.validate = [course] {
        // Both ends are accepted. Course 0 is the drinks' course, which `queue` also keeps as a
        // beverage round.
        if (course < 0 || course > 20)
            throw PosException(QStringLiteral("Pase no válido."));
    };
    return m_store
        .write(rules,
               [&](WriteScope& scope) {
                   const TabOrder account =
                       internal(m_store).editable(scope.db(), orderId, /*allowPlan=*/true);
                   return QString::number(
                       SendOperationsInternal(m_store).queueUnsent(scope.db(), account, false, course));
               })
        .toLongLong();
}

// `all` wins over `course`. Neither gives the ordinary send; course 2 gives only the lines of
// course 2; `all` takes everything and drops the course. The account passed in is not updated, so
// the caller's copy is out of date afterwards.
qint64 SendOperationsInternal::queueUnsent(SQLite::Database& transaction, const TabOrder& account, bool all,
                                           std::optional<qint64> course) {
    Leaving leaving;
    leaving.now = !course || all;
    leaving.held = leaving.closes = all;
    leaving.course = all ? std::nullopt : course;
    return queue(transaction, account, leaving, nullptr);
}

// `now` keeps its default of true, so with `held` every unsent line is taken. The account is both
// the source and the copy to update, which works because `queue` writes to it only at the end.
qint64 SendOperationsInternal::queueAllUnsent(SQLite::Database& transaction, TabOrder& account) {
    Leaving leaving;
    leaving.held = leaving.closes = true;
    return queue(transaction, account, leaving, &account);
}

qint64 SendOperationsInternal::queueForPayment(SQLite::Database& transaction, TabOrder& account,
                                               const PaymentSend& send) {
    // `closes` alone sends nothing: without units to take, it returns before any read or write.
    if (!send.now && !send.held)
        return 0;
    Leaving leaving;
    leaving.now = send.now;
    leaving.held = send.held;
    leaving.closes = send.closes;
    return queue(transaction, account, leaving, &account);
}

// Works in a fixed order: choose the lines, divide or stamp them, queue a ticket per destination,
// stamp the whole lines in bulk, then record the send on the account. `account` and the copies in
// `selected` keep their old `sent` throughout, and every later `quantity - sent` relies on that,
// even after the rows have changed.
qint64 SendOperationsInternal::queue(SQLite::Database& transaction, const TabOrder& account,
                                     const Leaving& leaving, TabOrder* inStep) {
    // A send that leaves nothing held behind carries no waiting list and no march header.
    const bool all = leaving.held || leaving.closes;
    const std::optional<qint64> course = leaving.course;
    const CourseRelease release(account);
    QList<OrderLine> selected;
    for (const OrderLine& line : account.lines) {
        if (line.voided || line.sent >= line.quantity)
            continue;
        const bool now = release.leavesNow(line.course);
        // A march looks only at the course number and ignores whether it was already released.
        // Otherwise each line falls under `now` or `held`, and the matching flag decides.
        const bool wanted = course ? line.course == *course : (now ? leaving.now : leaving.held);
        if (wanted)
            selected.append(line);
    }

    QStringList destinations;
    for (const OrderLine& line : selected) {
        // A line may have several destinations and then appears on several tickets, though its
        // units count once. A line with none gets no ticket but is still marked sent and counted.
        // Destinations keep the order in which they first appear.
        for (const QString& destination : line.destinations()) {
            if (!destinations.contains(destination))
                destinations.append(destination);
        }
    }
    // One instant for the round: its tickets show it and the account keeps it.
    const QString at = m_store.now();

    const std::optional<Employee>& actor = m_store.session().actor;
    Json stamp = {
        {"round", nextRound(account)}, {"roundAt", at}, {"roundBy", actor ? actor->name : QString()}};
    // A march releases its course on this account for good: what is added to it later leaves
    // with «Enviar» (CourseRelease).
    const bool marching = course && !all;
    if (marching)
        stamp[kMarchedOn] = account.id;
    // The stored rows serve only the drinks' round, so an account without drinks never reads them.
    const bool anyDrink = std::any_of(selected.cbegin(), selected.cend(),
                                      [](const OrderLine& line) { return line.course == 0; });
    const QHash<QString, Json> stored =
        anyDrink ? storedLineRows(transaction, account.id) : QHash<QString, Json>();
    // Old line id to new row id, for the lines divided below. It moves extras to their parent's
    // new row, links tickets to the right rows and tells the end of the method whether a reload is
    // needed.
    QHash<QString, QString> replaced;
    // The details written for each line whose units all leave now, for the account kept in step.
    QHash<QString, Json> marked;
    Json drinks = Json::array();
    // The lines marked sent with nothing but the stamp added.
    Json stampedIds = Json::array();
    qint64 count = 0;
    for (const OrderLine& line : selected) {
        const qint64 units = line.quantity - line.sent;
        if (line.course == 0) {
            // The row keeps its stored values except for the amount: with 3 ordered and 1 sent, it
            // is recorded as quantity 2, sent 0, so it describes just this round's units as
            // unsent.
            Json row = stored.value(line.id);
            row["quantity"] = units;
            row["sent"] = 0;
            drinks.push_back(row);
        }
        Json details = line.details;
        bool reparented = false;
        if (const Json* parent = jsonField(details, "modifierOf"); parent && parent->is_string()) {
            const QString parentId = toQString(parent->get<std::string>());
            // An extra follows its parent when the parent's leaving units got a new row. The
            // parent must come earlier in `account.lines`, since `replaced` is filled as this loop
            // advances.
            if (replaced.contains(parentId)) {
                details["modifierOf"] = replaced.value(parentId);
                reparented = true;
            }
        }
        // With quantity 5 and 2 sent, the old row drops to quantity 2, still fully sent, and a new
        // row takes 3, sent 3.
        if (line.sent > 0) {
            // The units sent before keep their row and stamp; the new ones leave on a row of their
            // own with their share of the line's reductions.
            const qint64 share = discountShare(line, units);
            OrderLine moving = line; // with its extra's parent already moved
            moving.details = details;
            Json portion = portionDetails(moving, share);
            // Computed before the stamp is merged into `portion`, so the new round does not enter
            // into it. It starts from `line`, not `moving`, so the units sent earlier keep their
            // original parent.
            const Json kept = remainingDetails(line, portion);
            // The two rows' discounts must add up to the original: if 30 of a 50 cent discount
            // leaves, 20 stays here.
            sql::exec(transaction, "UPDATE lines SET quantity = ?, discount = ?, details = ? WHERE id = ?",
                      line.sent, line.discount - share, compactJson(kept), line.id);
            const QString newLineId = newId();
            portion.update(stamp);
            LineOperationsInternal::carryRecipeReservation(transaction, line.id, newLineId);
            // Other columns are copied from the old row. None of them was changed by the update
            // above, so it does not matter that this runs after it.
            sql::exec(transaction,
                      "INSERT INTO lines(id, orderId, productId, name, quantity, sent, unitCents, vat, "
                      "destination, "
                      "note, voided, extraRound, details, course, seat, discount) "
                      "SELECT ?, orderId, productId, name, ?, ?, unitCents, vat, destination, note, voided, "
                      "extraRound, ?, course, seat, ? FROM lines WHERE id = ?",
                      newLineId, units, units, compactJson(portion), share, line.id);
            replaced.insert(line.id, newLineId);
        } else {
            if (details.is_object()) // room for the stamp (see jsonObject)
                details.get_ref<Json::object_t&>().reserve(details.size() + stamp.size());
            details.update(stamp);
            // A moved extra also has a new `modifierOf`, which the bulk statement further down
            // does not write, so it needs its own update.
            if (reparented) {
                sql::exec(transaction, "UPDATE lines SET sent = quantity, details = ? WHERE id = ?",
                          jsonDump(details), line.id);
            } else {
                stampedIds.push_back(line.id);
            }
            // The details can be moved out because their text has already been written, or will be
            // produced by the bulk statement.
            if (inStep)
                marked.insert(line.id, std::move(details));
        }
        count += units;
    }
    // Queued once the units have their rows: each ticket links the row its units are on now.
    PrintJobOperationsInternal jobs(m_store);
    // Only an ordinary send lists what is still held. A march carries its course instead, and a
    // closing send carries neither.
    const ComandaKind kind{.march = all ? std::nullopt : course,
                           .listsHeld = !all && !course,
                           .employee = actor ? actor->shortName() : QString(),
                           .at = at};
    for (const QString& destination : destinations) {
        QList<OrderLine> lines;
        QList<PrintJobLine> carried;
        for (const OrderLine& line : selected) {
            if (!line.destinations().contains(destination))
                continue;
            lines.append(line);
            // An undivided line falls back to its own id.
            carried.append({replaced.value(line.id, line.id), line.quantity - line.sent});
        }
        const QString text = comandaText(m_store, account, destination, lines, kind);
        jobs.enqueue(transaction, destination, text, account.id, kitchenItems(lines), carried, kind);
    }
    if (!stampedIds.empty()) {
        // One statement for the round's whole lines: a statement each cost a statement journal
        // each. SQLite's json_set keeps the stored text as it stands and adds or replaces the
        // stamp's members where `update` would, so the text is the one the line above writes.
        sql::exec(
            transaction,
            "UPDATE lines SET sent = quantity, details = json_set(details, '$.round', ?, '$.roundAt', ?, "
            "'$.roundBy', ?) WHERE orderId = ? AND id IN (SELECT value FROM json_each(?))",
            stamp.at("round").get<qint64>(), stamp.at("roundAt").get_ref<const std::string&>(),
            stamp.at("roundBy").get_ref<const std::string&>(), account.id, jsonDump(stampedIds));
        // The bulk statement writes only the three round members. Divided and moved lines already
        // got this one through `stamp`.
        if (marching) {
            sql::exec(transaction,
                      "UPDATE lines SET details = json_set(details, '$.marchedOn', ?) WHERE orderId = ? "
                      "AND id IN (SELECT value FROM json_each(?))",
                      account.id, account.id, jsonDump(stampedIds));
        }
    }

    // With nothing to send, the last send time stays as it was and no audit entry is written.
    if (count > 0) {
        sql::exec(transaction, "UPDATE orders SET lastSentAt = ? WHERE id = ?", at, account.id);
        if (!drinks.empty())
            writeBeverageRound(m_store, transaction, account.id, drinks);
        // Three units marched from course 2 are audited as "3 unidades · marchar 2". Sends that
        // are not marches, closing ones included, read "primer pase".
        const QString scope = course && !all ? QStringLiteral("marchar ") + QString::number(*course)
                                             : QStringLiteral("primer pase");
        internal(m_store).audit(transaction, QStringLiteral("orderQueued"), account.id,
                                QString::number(count) + QStringLiteral(" unidades · ") + scope);
    }
    // `inStep` may be `account` itself: it changes only here, once nothing else reads it.
    if (inStep && count > 0) {
        // A divided line adds a row that the loaded account lacks, so the account is read again.
        // Otherwise the details kept in `marked` are enough and the read is saved.
        if (!replaced.isEmpty()) {
            *inStep = *internal(m_store).order(transaction, account.id);
        } else {
            for (OrderLine& line : inStep->lines) {
                if (const auto details = marked.find(line.id); details != marked.end()) {
                    line.sent = line.quantity;
                    line.details = std::move(*details);
                }
            }
            inStep->lastSentAt = TabOrder::localTimeFromColumn(at);
        }
    }
    return count;
}

} // namespace norvan
