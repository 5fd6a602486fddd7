/*
 * Keeps the shopping list as JSON objects: an entry lives in settings while pending and moves to
 * replenishmentDone once bought. Both changing calls go through the store's write path, find the
 * entry, compare its revision, look for a clash among the pending ones and hand the result to
 * writeEntry, which picks the table. The two reading calls run in a plain transaction. All four
 * take the actor and access key first and check the identity at both ends of their work, so a
 * session that changes midway makes the call throw.
 */
#include "data/catalogue/replenishment_operations.h"
#include "data/store/pos_store_internal.h"

#include "data/store/pos_store.h"
#include "data/store/service_messages_internal.h"
#include "data/store/sql.h"
#include "data/store/write_scope.h"
#include "domain/ids.h"

#include <algorithm>
#include <stdexcept>

namespace norvan {

namespace {

// Compared with >= before an entry becomes pending: 499 pending entries admit one more, 500 refuse
// it. The two messages that quote the number must change with it.
constexpr qint64 kMaxPending = 500;
// Also spelled out in the key ranges of kPendingSql and replenishmentItems. A new prefix has to
// reach those literals too, or entries would be written where no list looks.
const QString kPrefix = QStringLiteral("service.replenishment.");

// The key range of the entries: "/" follows "." so the index serves it, and "_" is no wildcard.
const char* const kPendingSql =
    "SELECT value FROM settings WHERE key >= 'service.replenishment.' AND key < 'service.replenishment/' "
    "AND json_valid(value) AND json_extract(value, '$.done') = 0 ORDER BY rowid";

// Reduces a name to the form used for comparing: " Piñón" becomes "pinon". The result is never
// stored; entries keep the name as typed.
QString folded(const QString& name) {
    // The two strings pair up by position, so a letter added to one needs its counterpart at the
    // same index in the other. "ñ" is at index 6, where the second string has "n".
    static const QString accented = QStringLiteral("áéíóúüñàèìòùâêîôûäëïöç");
    static const QString plain = QStringLiteral("aeiouunaeiouaeiouaeioc");
    QString result = name.toLower().trimmed();
    for (QChar& c : result) {
        if (const qsizetype at = accented.indexOf(c); at >= 0)
            c = plain.at(at);
    }
    return result;
}

// A free entry gets an explicit null, the same value productOf gives for a missing member, so the
// two compare equal.
Json productJson(const std::optional<QString>& productId) {
    return productId ? Json(*productId) : Json(nullptr);
}

// Oldest write first. JSON false comes out of json_extract as 0, while an entry without "done"
// gives NULL and is left out.
QList<Json> pendingEntries(SQLite::Database& db) {
    QList<Json> entries;
    for (const Row& row : sql::rows(db, kPendingSql)) {
        Json entry = parseJson(rowText(row, "value"));
        if (entry.is_object())
            entries.append(std::move(entry));
    }
    return entries;
}

// The stored entry, pending in settings or done in its own table; none when its row is gone or no
// longer holds an entry.
std::optional<Json> storedEntry(SQLite::Database& db, const QString& id) {
    // Settings is asked first and the table of done entries only when nothing is there, so callers
    // need not know which state the entry is in.
    auto value = sql::text(db, "SELECT value FROM settings WHERE key = ?", QString(kPrefix + id));
    if (!value)
        value = sql::text(db, "SELECT value FROM replenishmentDone WHERE id = ?", id);
    if (!value)
        return std::nullopt;
    Json entry = parseJson(*value);
    if (!entry.is_object())
        return std::nullopt;
    return entry;
}

// Ignores case, accents and outer blanks, so "Café" equals "cafe ". A missing name or one that is
// not a string matches nothing, not even an empty name.
bool sameEntryName(const Json& entry, const QString& name) {
    const auto stored = entry.find("name");
    return stored != entry.end() && stored->is_string() &&
           folded(QString::fromStdString(stored->get<std::string>())) == folded(name);
}

Json productOf(const Json& entry) {
    const auto found = entry.find("productId");
    return found == entry.end() ? Json(nullptr) : *found;
}

// A done entry leaves settings, so that the pending list and every read of settings skip it.
void writeEntry(SQLite::Database& db, const QString& id, const Json& entry, const QString& now) {
    // Replaced rather than updated: the newest-first order of each list is the row order.
    if (entry.value("done", false) == true) {
        // Both branches remove the entry from the other table before inserting it, so an id is
        // never pending and done at once.
        sql::exec(db, "DELETE FROM settings WHERE key = ?", QString(kPrefix + id));
        // doneAt is the time of this write, and boughtItems sorts and pages by it.
        sql::exec(db, "INSERT OR REPLACE INTO replenishmentDone(id, value, doneAt) VALUES (?, ?, ?)", id,
                  compactJson(entry), now);
        return;
    }
    sql::exec(db, "DELETE FROM replenishmentDone WHERE id = ?", id);
    sql::exec(db, "INSERT OR REPLACE INTO settings(key, value) VALUES (?, ?)", QString(kPrefix + id),
              compactJson(entry));
}

} // namespace

// Adds or edits one pending entry. The checks run from cheap to broad: identity, product, stored
// revision, duplicates, then the size of the list. Nothing is written until all have passed.
QString ReplenishmentOperations::saveReplenishmentItem(const ReplenishmentSave& save) {
    const QString name = save.name.trimmed();
    const QString unit = save.unit.trimmed();
    const QString note = save.note.trimmed();
    WriteRules rules;
    rules.stock = false;
    rules.sessionChanged = QStringLiteral("La sesión ha cambiado.");
    rules.operationId = save.operationId;
    // The bounds apply to the trimmed texts, so a name made of blanks counts as empty. An id
    // without a revision is refused here because the work below dereferences the revision whenever
    // there is an id.
    rules.validate = [&] {
        if (name.isEmpty() || name.size() > 120 || save.quantity < 1 || save.quantity > 100'000 ||
            unit.isEmpty() || unit.size() > 40 || note.size() > 500 || (save.id && !save.revision))
            throw PosException(QStringLiteral("Revisa nombre, cantidad, unidad y nota de la compra."));
    };
    // Taken before the write starts: the checks inside compare the session of that moment with
    // this one.
    const Employee actor = m_store.requireActor();
    const QString accessKey = m_store.accessKey();
    // Holds the trimmed values, so "Leche " and "Leche" describe the same request. Absent
    // optionals are written as null, which keeps the set of members constant.
    rules.request = Json{{"kind", "replenishmentSave"},
                         {"employee", actor.id},
                         {"id", save.id ? Json(*save.id) : Json(nullptr)},
                         {"revision", save.revision ? Json(*save.revision) : Json(nullptr)},
                         {"name", name},
                         {"quantity", save.quantity},
                         {"unit", unit},
                         {"note", note},
                         {"priority", save.priority},
                         {"productId", productJson(save.productId)}};

    return m_store.write(rules, [&](WriteScope& scope) -> QString {
        SQLite::Database& db = scope.db();
        ServiceMessagesInternal messages(m_store);
        const MessageIdentity identity = messages.messageIdentity(db, actor, std::nullopt, save.operationId,
                                                                  accessKey, /*external=*/false);
        // Applies to edits as well: an entry whose product has since been deactivated can only be
        // saved again without the product link.
        if (save.productId &&
            !sql::integer(db, "SELECT 1 FROM products WHERE id = ? AND active = 1", *save.productId))
            throw PosException(QStringLiteral("El artículo ya no está disponible. Usa una entrada libre."));
        std::optional<Json> stored;
        if (save.id) {
            stored = storedEntry(db, *save.id);
            if (!stored)
                throw PosException(QStringLiteral("La entrada ya no existe."));
            // If the caller read revision 3 and another screen has saved since, the row holds 4
            // and the edit is refused. A missing member reads as null and is refused too. A done
            // entry has to be reopened before it can be edited.
            if (stored->value("revision", Json()) != Json(*save.revision) ||
                stored->value("done", Json()) != Json(false))
                throw PosException(QStringLiteral("La lista ha cambiado. Actualiza antes de editar."));
        }

        // Read once inside the transaction; the duplicate search and the limit both work on this
        // list.
        const QList<Json> pending = pendingEntries(db);
        const Json product = productJson(save.productId);
        for (const Json& entry : pending) {
            // An edited entry is no duplicate of itself. Product and name must both match, so a
            // free entry "Leche" may stand beside one of that name linked to a product.
            if ((save.id && entry.value("id", Json()) == Json(*save.id)) || productOf(entry) != product ||
                !sameEntryName(entry, name))
                continue;
            const bool equal = entry.value("quantity", Json()) == Json(save.quantity) &&
                               entry.value("unit", Json()) == Json(unit) &&
                               entry.value("note", Json()) == Json(note) &&
                               entry.value("priority", Json()) == Json(save.priority);
            // An edit answered with the other entry's id would look saved while its own values stay.
            if (equal && !save.id && entry.contains("id") && entry["id"].is_string()) {
                // This early return needs the closing identity check as much as the normal end
                // does.
                messages.messageIdentity(db, actor, std::nullopt, save.operationId, accessKey, false);
                return QString::fromStdString(entry["id"].get<std::string>());
            }
            // Quantities are not added up: with "Leche", 2 l pending, a new "leche", 3 l ends
            // here. So does an edit that would take over the name and product of another entry.
            throw PosException(QStringLiteral(
                "Ya está en Por comprar. Edita esa entrada para no duplicar cantidades o notas."));
        }
        // An edit does not lengthen the list, so it still works when the list is full.
        if (!save.id && pending.size() >= kMaxPending)
            throw PosException(QStringLiteral(
                "Hay 500 compras pendientes. Revisa y completa la lista antes de añadir más."));

        const QString id = save.id.value_or(newId());
        const QString now = m_store.now();
        // Starts from the stored object, so members this code does not know survive an edit.
        Json entry = stored.value_or(Json::object());
        entry["id"] = id;
        entry["name"] = name;
        entry["productId"] = product;
        entry["quantity"] = save.quantity;
        entry["unit"] = unit;
        entry["note"] = note;
        entry["priority"] = save.priority;
        entry["done"] = false;
        // A new entry starts at 1 and an edit of revision 4 stores 5, which makes every copy read
        // earlier out of date.
        entry["revision"] = stored ? stored->value("revision", qint64(0)) + 1 : 1;
        // The creation members are set once; later edits only touch the updated ones.
        if (!stored) {
            entry["createdAt"] = now;
            entry["createdBy"] = actor.id;
            entry["createdByName"] = identity.name;
        }
        entry["updatedAt"] = now;
        entry["updatedBy"] = actor.id;
        writeEntry(db, id, entry, now);
        // Reads like "3 kg · Harina".
        scope.audit(QStringLiteral("replenishmentSaved"), id,
                    QString::number(save.quantity) + QStringLiteral(" ") + unit + QStringLiteral(" · ") +
                        name);
        messages.messageIdentity(db, actor, std::nullopt, save.operationId, accessKey, false);
        return id;
    });
}

// Moves an entry between pending and done, in either direction. The revision check is the same as
// for an edit, but the texts and the quantity stay as stored.
void ReplenishmentOperations::completeReplenishmentItem(const QString& id, bool done, qint64 revision,
                                                        const QString& operationId) {
    const Employee actor = m_store.requireActor();
    const QString accessKey = m_store.accessKey();
    WriteRules rules;
    rules.stock = false;
    rules.sessionChanged = QStringLiteral("La sesión ha cambiado.");
    rules.operationId = operationId;
    rules.request = Json{{"kind", "replenishmentComplete"},
                         {"employee", actor.id},
                         {"id", id},
                         {"done", done},
                         {"revision", revision}};
    m_store.write(rules, [&](WriteScope& scope) -> QString {
        SQLite::Database& db = scope.db();
        ServiceMessagesInternal messages(m_store);
        const MessageIdentity identity =
            messages.messageIdentity(db, actor, std::nullopt, operationId, accessKey, /*external=*/false);
        std::optional<Json> entry = storedEntry(db, id);
        if (!entry)
            throw PosException(QStringLiteral("La entrada ya no existe."));
        if (entry->value("revision", Json()) != Json(revision))
            throw PosException(QStringLiteral("La lista ha cambiado. Actualiza antes de continuar."));
        // Only reopening can lengthen the pending list or create a duplicate in it, so ticking off
        // skips both checks.
        if (!done) {
            const QList<Json> pending = pendingEntries(db);
            if (pending.size() >= kMaxPending)
                throw PosException(QStringLiteral("Hay 500 compras pendientes."));
            const Json storedName = entry->value("name", Json());
            const QString name =
                storedName.is_string() ? QString::fromStdString(storedName.get<std::string>()) : QString();
            for (const Json& other : pending) {
                // If "Pan" was bought and a new "pan" has been added since, reopening the old one
                // would leave two pending entries for the same thing.
                if (other.value("id", Json()) != Json(id) && productOf(other) == productOf(*entry) &&
                    sameEntryName(other, name))
                    throw PosException(QStringLiteral("Ya existe otra entrada pendiente de este artículo."));
            }
        }
        // One timestamp serves as updatedAt and, for a bought entry, as doneAt. Reopening blanks
        // completedByName.
        const QString now = m_store.now();
        (*entry)["done"] = done;
        (*entry)["revision"] = revision + 1;
        (*entry)["updatedAt"] = now;
        (*entry)["updatedBy"] = actor.id;
        (*entry)["completedByName"] = done ? identity.name : QString();
        // Must follow the assignments above, since writeEntry chooses the table from the entry's
        // own "done".
        writeEntry(db, id, *entry, now);
        scope.audit(done ? QStringLiteral("replenishmentCompleted") : QStringLiteral("replenishmentReopened"),
                    id, QStringLiteral("Lista de compra; no modifica existencias"));
        messages.messageIdentity(db, actor, std::nullopt, operationId, accessKey, false);
        return id;
    });
}

QList<ReplenishmentItem> ReplenishmentOperations::replenishmentItems() {
    const Employee actor = m_store.requireActor();
    const QString accessKey = m_store.accessKey();
    // A read, in one transaction so that the two identity checks and the list see one state.
    return internal(m_store).transaction([&](SQLite::Database& db) {
        ServiceMessagesInternal messages(m_store);
        // Without an operation id, a handheld request takes the refreshing path of messageIdentity
        // rather than the one tied to an operation.
        messages.messageIdentity(db, actor, std::nullopt, std::nullopt, accessKey, /*external=*/false);
        QList<ReplenishmentItem> items;
        // A JSON true is extracted as 1 and false as 0, so descending order puts urgent entries
        // first. Saving replaces the row, so an edited entry rises within its group.
        for (const Row& row :
             sql::rows(db, "SELECT value FROM settings WHERE key >= 'service.replenishment.' "
                           "AND key < 'service.replenishment/' AND json_valid(value) "
                           "AND json_extract(value, '$.done') = 0 "
                           "ORDER BY json_extract(value, '$.priority') DESC, rowid DESC"))
            items.append(ReplenishmentItem::fromJson(parseJson(rowText(row, "value"))));
        messages.messageIdentity(db, actor, std::nullopt, std::nullopt, accessKey, false);
        return items;
    });
}

// Pages by key instead of offset, so entries bought between two calls do not shift the next page.
// The rowid separates entries with the same doneAt.
BoughtPage ReplenishmentOperations::boughtItems(const std::optional<BoughtCursor>& after, int limit) {
    // A limit of zero would return an empty page without a cursor, which reads as the end of the
    // list.
    if (limit <= 0)
        throw std::invalid_argument("replenishment page limit must be positive");
    const Employee actor = m_store.requireActor();
    const QString accessKey = m_store.accessKey();
    return internal(m_store).transaction([&](SQLite::Database& db) {
        ServiceMessagesInternal messages(m_store);
        messages.messageIdentity(db, actor, std::nullopt, std::nullopt, accessKey, /*external=*/false);
        // Walks replenishment_done_at (whose last column is the rowid) from the key on.
        const QList<Row> rows =
            after ? sql::rows(db,
                              "SELECT rowid AS row, doneAt, value FROM replenishmentDone "
                              "WHERE (doneAt, rowid) < (?, ?) ORDER BY doneAt DESC, rowid DESC LIMIT ?",
                              after->doneAt, after->row, qint64(limit) + 1)
                  : sql::rows(db,
                              "SELECT rowid AS row, doneAt, value FROM replenishmentDone "
                              "ORDER BY doneAt DESC, rowid DESC LIMIT ?",
                              qint64(limit) + 1);
        BoughtPage page;
        // One row more than the limit was fetched, only to learn whether anything follows. With a
        // limit of 2 and 3 rows, two are returned and next points at the second.
        for (const Row& row : rows.first(std::min<qsizetype>(rows.size(), limit))) {
            const Json value = parseJson(rowText(row, "value"));
            // A value that is not an object is left out, yet the cursor still moves past it. A
            // page can therefore be short without being the last; callers must go by next, not by
            // the count.
            if (value.is_object())
                page.entries.append(ReplenishmentItem::fromJson(value));
            page.next = BoughtCursor{rowText(row, "doneAt"), rowInteger(row, "row")};
        }
        if (rows.size() <= limit)
            page.next.reset();
        messages.messageIdentity(db, actor, std::nullopt, std::nullopt, accessKey, false);
        return page;
    });
}

} // namespace norvan
