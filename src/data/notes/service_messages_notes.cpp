// Service notes: short texts between the terminal, the waiters and the kitchen screens, kept as
// journal rows with read and hidden markers beside them.
#include "data/catalogue/personal_service_internal.h"
#include "data/notes/service_messages.h"
#include "data/store/pos_store_internal.h"
#include "data/store/service_messages_internal.h"

#include "data/store/service_journal.h"
#include "data/store/sql.h"
#include "domain/json_fields.h"

#include <QCryptographicHash>
#include <QHash>
#include <algorithm>

namespace norvan {

namespace {

// Also serves as a filter: an id without this prefix is refused as a note, so other journal rows
// such as "message-op:" cannot be read or hidden through these methods. noteId spells out the same
// text, and the two must stay equal.
const QString kNotePrefix = QStringLiteral("staff-message:");
// The key of the terminal's shared inbox. Handhelds and kitchen screens get no access to it as
// readers, though they may send to it if it is among the recipients.
const QString kWindows = QStringLiteral("windows");

// Who started the call and with which session; each operation checks its caller again at its
// end with the same values, so a session change while it ran rolls it back.
struct NoteCaller {
    // Empty exactly when a kitchen device is given, so a caller is either an employee or a screen.
    std::optional<Employee> actor;
    std::optional<QString> kitchenDevice;
    // The access key as it was when the call began; passing this one and not a fresh one is what
    // lets the last check notice a change.
    QString accessKey;
};

// requireActor runs only without a kitchen device, since a screen works with nobody signed in and
// would be refused by it.
NoteCaller noteCaller(PosStore& store, const std::optional<QString>& kitchenDevice) {
    return {kitchenDevice ? std::nullopt : std::optional<Employee>(store.requireActor()), kitchenDevice,
            store.accessKey()};
}

// The note's row decoded; a missing row or an id that names no note refuses.
Json requireNote(SQLite::Database& transaction, const QString& noteId) {
    // The prefix is tested before the journal is searched, so the id of another kind of row counts
    // as not found.
    const auto stored =
        noteId.startsWith(kNotePrefix) ? ServiceJournal::find(transaction, noteId) : std::nullopt;
    if (!stored)
        throw PosException(QStringLiteral("Nota no disponible."));
    const Json note = parseJson(stored->payload);
    // A payload that is no object becomes an empty one: it has neither sender nor recipient, and
    // the callers' checks on those fields then refuse it.
    return note.is_object() ? note : Json::object();
}

// A note of the caller's scopes (?1 its own key, ?2 the shared one) as the journal's triggers keep it.
#define NOT_HIDDEN                                                                                           \
    "NOT EXISTS (SELECT 1 FROM serviceOperations h WHERE h.id = 'message-hidden:' || n.noteId || ':' || "    \
    "?1) "                                                                                                   \
    "AND NOT EXISTS (SELECT 1 FROM serviceOperations h WHERE h.id = 'message-hidden:' || n.noteId || ':' "   \
    "|| ?2)"

struct InboxNote {
    // Grows with newer notes, so sorting by it in descending order puts the most recent first.
    qint64 position = 0;
    QString payload;
    bool read = false;
    // True when the note is addressed to one of the caller's inboxes, false when it is listed only
    // because the caller sent it.
    bool incoming = false;
    // An own note that its recipient has not read yet does not count here, so it is not moved to
    // the top of the sender's list.
    bool first() const { return incoming && !read; }
};

// Incoming unread notes first, then the others, the most recent first in each, at most 80. Each
// party's most recent 80 (unread ones apart) hold every note that can be listed, so no read walks
// the whole history.
QList<InboxNote> inboxNotes(SQLite::Database& db, const QString& key, const QStringList& inboxKeys,
                            const QString& sharedScope) {
    // Keyed by note id because the queries overlap: an unread recent note comes back from both
    // inbox queries, and one sent to oneself from the sender query as well. Inserting it again
    // replaces the entry, so it is listed once.
    QHash<QString, InboxNote> found;
    const auto collect = [&](const QList<Row>& rows) {
        for (const Row& row : rows) {
            const QString recipient = rowText(row, "recipient");
            found.insert(rowText(row, "noteId"),
                         InboxNote{rowInteger(row, "position"), rowText(row, "payload"), rowFlag(row, "read"),
                                   inboxKeys.contains(recipient)});
        }
    };
    // Two reads for each inbox. With 100 notes of which the oldest five are unread, the 80 most
    // recent would miss those five; the unread query brings them in.
    for (const QString& inbox : inboxKeys) {
        collect(sql::rows(db,
                          "SELECT n.position, n.noteId, n.recipient, n.read, s.payload FROM serviceNotes n "
                          "JOIN serviceOperations s ON s.id = n.noteId WHERE n.recipient = ?3 AND n.read = 0 "
                          "AND " NOT_HIDDEN " ORDER BY n.position DESC LIMIT 80",
                          key, sharedScope, inbox));
        collect(sql::rows(db,
                          "SELECT n.position, n.noteId, n.recipient, n.read, s.payload FROM serviceNotes n "
                          "JOIN serviceOperations s ON s.id = n.noteId WHERE n.recipient = ?3 "
                          "AND " NOT_HIDDEN " ORDER BY n.position DESC LIMIT 80",
                          key, sharedScope, inbox));
    }
    // Searches by the caller's own key alone, so at the terminal a note that a colleague sent to a
    // third person does not appear.
    collect(sql::rows(db,
                      "SELECT n.position, n.noteId, n.recipient, n.read, s.payload FROM serviceNotes n "
                      "JOIN serviceOperations s ON s.id = n.noteId WHERE n.sender = ?1 "
                      "AND " NOT_HIDDEN " ORDER BY n.position DESC LIMIT 80",
                      key, sharedScope));
    // A hash has no useful order, so the order comes entirely from the sort below.
    QList<InboxNote> notes = found.values();
    // The group decides first and the position only within a group: an unread incoming note at
    // position 3 and others at 9 and 5 are listed as 3, 9, 5.
    std::sort(notes.begin(), notes.end(), [](const InboxNote& a, const InboxNote& b) {
        return a.first() != b.first() ? a.first() : a.position > b.position;
    });
    // At the terminal the five reads can bring up to 400 rows, so the limit has to be applied
    // again after merging; a shorter list is returned whole.
    return notes.mid(0, 80);
}

} // namespace

// The note, the record of its operation, the audit row and the push entry are written in one
// transaction, so none of them can exist without the others.
QString ServiceMessages::sendServiceMessage(const QString& recipient, const QString& text,
                                            const QString& operationId,
                                            const std::optional<QString>& kitchenDevice) {
    const NoteCaller caller = noteCaller(m_store, kitchenDevice);
    const QString trimmed = text.trimmed();
    // The length is measured after trimming and in UTF-16 units, so an emoji outside the basic
    // plane counts as two. A text of spaces is empty and refused, and so is one containing a null
    // character.
    if (trimmed.isEmpty() || trimmed.size() > 500 || operationId.isEmpty() || operationId.size() > 250 ||
        trimmed.contains(QChar(0)))
        throw PosException(QStringLiteral("Escribe una nota de 1 a 500 caracteres."));
    ServiceMessagesInternal messages(m_store);
    const ServiceJournal journal(m_store);
    // Hand-written: the sender may be a kitchen screen, which the write path cannot capture.
    return internal(m_store).transaction([&](SQLite::Database& db) {
        // Resolved inside the transaction so that the key and name belong to the same state of the
        // database as the note.
        const MessageIdentity sender =
            messages.messageIdentity(db, caller.actor, caller.kitchenDevice, operationId, caller.accessKey);
        const QList<MessageIdentity> recipients = ServiceMessagesInternal::messageRecipients(db);
        // Only a party on the current list can be written to. This comes before the search for an
        // earlier operation, so even a repeat is refused once its recipient is gone.
        const auto to = std::find_if(recipients.begin(), recipients.end(),
                                     [&](const MessageIdentity& known) { return known.key == recipient; });
        if (to == recipients.end())
            throw PosException(QStringLiteral("Destinatario no disponible."));
        // Derived from sender and operation, so a handheld that repeats a request after a lost
        // answer arrives at the same id.
        const QString id = noteId(sender.key, operationId);
        const QString replayId = QStringLiteral("message-op:") + id;
        // Contains the trimmed text, so a repeat that differs only in outer spaces is the same
        // request.
        const QString request =
            compactJson(Json{{"recipient", recipient}, {"text", trimmed}, {"sender", sender.key}});
        // A repeat returns the first note's id here, before a second note, audit row or push can
        // be written.
        if (auto stored = ServiceJournal::replay(db, replayId, request))
            return *stored;
        // Both names are stored as they are now; renaming an employee later does not alter notes
        // already sent.
        journal.save(db, id,
                     compactJson(Json{{"id", id},
                                      {"sender", sender.key},
                                      {"senderName", sender.name},
                                      {"recipient", recipient},
                                      {"recipientName", to->name},
                                      {"text", trimmed},
                                      {"at", m_store.now()}}),
                     recipient);
        journal.save(db, replayId, request, id);
        journal.auditAs(db, sender.key, QStringLiteral("serviceMessageSent"), id,
                        QStringLiteral("Nota de servicio a ") + recipient +
                            QStringLiteral("; no modifica cuenta ni comanda"));
        // Only employees are woken by a push: "employee:e7" queues one for e7, while a note to the
        // shared inbox or to a screen queues none.
        const QString employeePrefix = QStringLiteral("employee:");
        if (recipient.startsWith(employeePrefix))
            messages.queuePush(db, QStringLiteral("notice"), id, recipient.mid(employeePrefix.size()));
        // The same check as at the start, with the captured values; if it throws, everything
        // written above is rolled back.
        messages.messageIdentity(db, caller.actor, caller.kitchenDevice, operationId, caller.accessKey);
        return id;
    });
}

// Being the sender gives no right to mark a note as read; the caller must be its recipient or, at
// the terminal, it must be in the shared inbox.
void ServiceMessages::acknowledgeServiceMessage(const QString& noteId, const QString& operationId,
                                                const std::optional<QString>& kitchenDevice) {
    const NoteCaller caller = noteCaller(m_store, kitchenDevice);
    // True for handhelds and kitchen screens. It keeps them out of the shared inbox, which belongs
    // to the terminal.
    const bool remote = m_store.session().handheld || kitchenDevice;
    ServiceMessagesInternal messages(m_store);
    const ServiceJournal journal(m_store);
    // Hand-written: the reader may be a kitchen screen, which the write path cannot capture.
    internal(m_store).transaction([&](SQLite::Database& db) {
        const MessageIdentity reader =
            messages.messageIdentity(db, caller.actor, caller.kitchenDevice, operationId, caller.accessKey);
        const QString recipient = jsonTextOrEmpty(requireNote(db, noteId), "recipient");
        // A note to "windows" can be read by whoever is signed in at the terminal, but the same
        // employee on a handheld is refused.
        if (recipient != reader.key && (remote || recipient != kWindows))
            throw PosException(QStringLiteral("Esta nota no está dirigida a ti."));
        // Read once for everybody: the first reader stays recorded.
        const QString readId = QStringLiteral("message-read:") + noteId;
        // A second reading writes nothing and still succeeds, so repeats need no record of their
        // own operation.
        if (!ServiceJournal::contains(db, readId)) {
            journal.save(db, readId,
                         compactJson(Json{{"id", noteId}, {"reader", reader.key}, {"at", m_store.now()}}),
                         noteId);
            journal.auditAs(db, reader.key, QStringLiteral("serviceMessageRead"), noteId,
                            QStringLiteral("Lectura explícita; no implica recogida ni servicio"));
        }
        messages.messageIdentity(db, caller.actor, caller.kitchenDevice, operationId, caller.accessKey);
    });
}

// All or nothing: if one note of the list is refused, the exception also undoes the markers
// already written for those before it.
int ServiceMessages::hideServiceMessages(const QStringList& noteIds, const QString& operationId,
                                         const std::optional<QString>& kitchenDevice) {
    const NoteCaller caller = noteCaller(m_store, kitchenDevice);
    QStringList ids;
    // Removes repeats but keeps the order, so the limit of 200 applies to distinct ids and a note
    // given twice is not handled twice. The order matters because the list becomes part of the
    // request text.
    for (const QString& id : noteIds) {
        if (!ids.contains(id))
            ids.append(id);
    }
    const bool remote = m_store.session().handheld || kitchenDevice;
    // Ids made by noteId have 78 characters, 14 of prefix and 64 of digest, so they fit well
    // within 120.
    const bool wellFormed = std::all_of(ids.begin(), ids.end(), [](const QString& id) {
        return id.startsWith(kNotePrefix) && id.size() <= 120;
    });
    if (ids.isEmpty() || ids.size() > 200 || operationId.isEmpty() || operationId.size() > 250 || !wellFormed)
        throw PosException(QStringLiteral("Notas no válidas."));
    ServiceMessagesInternal messages(m_store);
    const ServiceJournal journal(m_store);
    // Hand-written: the caller may be a kitchen screen, which the write path cannot capture.
    return internal(m_store).transaction([&](SQLite::Database& db) {
        const QString key =
            messages.messageIdentity(db, caller.actor, caller.kitchenDevice, operationId, caller.accessKey)
                .key;
        // The sender is not part of this id, unlike when sending; the caller's key goes into the
        // request instead.
        const QString replayId = QStringLiteral("message-hide-op:") + operationId;
        const QString request = compactJson(Json{{"hide", ids}, {"by", key}});
        // The count was stored as text and is turned back into a number, so a repeat reports what
        // the first call wrote, not zero.
        if (const auto stored = ServiceJournal::replay(db, replayId, request))
            return stored->toInt();
        int written = 0;
        for (const QString& id : ids) {
            const Json note = requireNote(db, id);
            const QString recipient = jsonTextOrEmpty(note, "recipient");
            const bool sender = jsonTextOrEmpty(note, "sender") == key;
            // At the terminal a note in the shared inbox counts as addressed to each employee
            // there.
            const bool addressed = recipient == key || (!remote && recipient == kWindows);
            if (!sender && !addressed)
                throw PosException(QStringLiteral("Esta nota no está en tu bandeja."));
            // A recipient has to mark a note as read first, so no unread message can vanish from
            // an inbox. The sender may remove an own note at once, since that does not hide it
            // from the recipient.
            if (!sender && !ServiceJournal::contains(db, QStringLiteral("message-read:") + id))
                throw PosException(QStringLiteral("Marca la nota como leída antes de eliminarla."));
            // At the terminal a shared-inbox note somebody else sent goes for everybody there.
            const QString scope = !remote && recipient == kWindows && !sender ? kWindows : key;
            // Must match the id that NOT_HIDDEN builds in SQL, with the note, a colon and then the
            // scope; with another format the marker would be stored but the note would stay
            // visible.
            const QString hiddenId = QStringLiteral("message-hidden:") + id + QLatin1Char(':') + scope;
            // Notes already hidden in this scope are passed over and not counted: three ids of
            // which one is hidden give 2.
            if (ServiceJournal::contains(db, hiddenId))
                continue;
            journal.save(db, hiddenId,
                         compactJson(Json{{"id", id}, {"by", key}, {"scope", scope}, {"at", m_store.now()}}),
                         id);
            ++written;
        }
        // Saved even when the count is zero, so a repeat is recognised in that case too.
        journal.save(db, replayId, request, QString::number(written));
        journal.auditAs(db, key, QStringLiteral("serviceMessagesHidden"),
                        ids.size() == 1 ? ids.front()
                                        : QString::number(ids.size()) + QStringLiteral(" notas"),
                        QStringLiteral("Quitadas de la bandeja (") + QString::number(written) +
                            QStringLiteral("); el registro de la nota se conserva"));
        messages.messageIdentity(db, caller.actor, caller.kitchenDevice, operationId, caller.accessKey);
        return written;
    });
}

// The list, the unread count, the recipients and the templates are read in one transaction and so
// describe the same moment.
Json ServiceMessages::serviceMessages(const std::optional<QString>& kitchenDevice,
                                      const std::optional<QString>& mobileDevice) {
    const NoteCaller caller = noteCaller(m_store, kitchenDevice);
    const bool terminal = !m_store.session().handheld && !kitchenDevice;
    // Has the four parts that requirePdaActor expects, for example "pda:tablet-0001:e7:read".
    // Without a mobile device, or for a kitchen screen, there is no operation id.
    const std::optional<QString> operationId =
        mobileDevice && caller.actor
            ? std::optional<QString>(QStringLiteral("pda:") + *mobileDevice + QLatin1Char(':') +
                                     caller.actor->id + QStringLiteral(":read"))
            : std::nullopt;
    ServiceMessagesInternal messages(m_store);
    // A read checked against the caller at both ends; it writes nothing.
    return internal(m_store).transaction([&](SQLite::Database& db) {
        const QString key =
            messages.messageIdentity(db, caller.actor, caller.kitchenDevice, operationId, caller.accessKey)
                .key;
        // At the terminal the shared inbox and its shared hidden scope join the caller's own.
        const QString otherKey = terminal ? kWindows : key;
        // Away from the terminal otherKey equals key, so there is one inbox and the second hidden
        // test in the queries merely repeats the first.
        const QStringList inboxKeys = terminal ? QStringList{key, kWindows} : QStringList{key};
        const QList<InboxNote> notes = inboxNotes(db, key, inboxKeys, otherKey);
        Json listed = Json::array();
        for (const InboxNote& listedNote : notes) {
            const Json note = parseJson(listedNote.payload);
            Json entry = Json::object();
            // A field missing from the payload is sent as null, so the receiver finds the same
            // names in each entry.
            for (const char* name :
                 {"id", "sender", "senderName", "recipient", "recipientName", "text", "at"})
                entry[name] = note.is_object() && note.contains(name) ? note[name] : Json();
            // Read state and direction come from the query, because the payload stays as it was
            // sent and direction depends on who is asking.
            entry["read"] = listedNote.read;
            entry["incoming"] = listedNote.incoming;
            listed.push_back(std::move(entry));
        }
        // Counted apart from the list, which ends at 80: with 100 unread notes the list shows 80
        // and this says 100. When both keys are equal, IN still counts a note once.
        const qint64 unread =
            sql::integer(db,
                         "SELECT COUNT(*) FROM serviceNotes n WHERE n.recipient IN (?1, ?2) "
                         "AND n.read = 0 AND " NOT_HIDDEN,
                         key, otherKey)
                .value_or(0);
        Json recipients = Json::array();
        for (const MessageIdentity& recipient : ServiceMessagesInternal::messageRecipients(db))
            recipients.push_back(Json{{"key", recipient.key}, {"name", recipient.name}});
        const Json personal = PersonalServiceInternal::personalData(db, key);
        const Json* stored = jsonField(personal, "templates");
        // Templates stored for this caller replace the four standard ones entirely; the two sets
        // are not merged.
        const Json templates = stored ? *stored
                                      : Json::array({"Ven a barra, por favor", "La mesa pide la cuenta",
                                                     "Falta una bebida", "Revisa la nota de la comanda"});
        // Comes after the last read, so a caller whose session changed meanwhile receives an
        // exception instead of the inbox.
        messages.messageIdentity(db, caller.actor, caller.kitchenDevice, operationId, caller.accessKey);
        return Json{{"messages", std::move(listed)},
                    {"recipients", std::move(recipients)},
                    {"unread", unread},
                    {"identity", key},
                    {"hideSupported", terminal},
                    {"hideOnDevice", true},
                    {"templatesSupported", true},
                    {"templates", templates}};
    });
}

#undef NOT_HIDDEN

// The SHA-256 digest gives 64 hex digits, and including the sender keeps two senders with the same
// operation id apart. Changing the formula would break the recognition of repeats, since an
// operation already stored would get a new id and a second note.
QString ServiceMessages::noteId(const QString& senderKey, const QString& operationId) {
    const QByteArray digest = QCryptographicHash::hash((senderKey + QLatin1Char(':') + operationId).toUtf8(),
                                                       QCryptographicHash::Sha256);
    return QStringLiteral("staff-message:") + QString::fromLatin1(digest.toHex());
}

} // namespace norvan
