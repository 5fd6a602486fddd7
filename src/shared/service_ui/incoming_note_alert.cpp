/*
 * Turns an inbox into the content of the incoming-note banner and tells whether a list of notes
 * holds one not announced yet. waitingNotes filters the inbox, IncomingNoteAlert::from builds one
 * alert from such a list, and NoteAnnouncer::fresh compares the ids of a list with those it has
 * seen. The order matters: from shows the first note and treats the others as its followers.
 */
#include "shared/service_ui/incoming_note_alert.h"

#include "domain/json_fields.h"

#include <QHash>

namespace norvan {
namespace {

// Past this many remembered ids, only the notes that wait now are kept.
constexpr qsizetype kAnnouncedLimit = 4096;

QString senderName(const Json& note) {
    const Json* name = jsonField(note, "senderName");
    return name ? jsonTextForm(*name) : QStringLiteral("Comandero");
}

QCoro::Task<void> readNothing() {
    co_return;
}

QString noteId(const Json& note) {
    const Json* id = jsonField(note, "id");
    return id ? jsonTextForm(*id) : QString();
}

} // namespace

QList<Json> waitingNotes(const Json& inbox, const QSet<QString>& dismissed,
                         const std::optional<QString>& recipient) {
    QList<Json> waiting;
    const Json* identity = jsonField(inbox, "identity");
    const Json* messages = jsonField(inbox, "messages");
    if (!messages || !messages->is_array())
        return waiting;
    // Read backwards, an inbox of [c, b, a] gives a, b, c.
    for (auto note = messages->rbegin(); note != messages->rend(); ++note) {
        if (!note->is_object() || !isExactlyTrue(*note, "incoming") || isExactlyTrue(*note, "read"))
            continue;
        // An inbox without an identity drops no note as the reader's own.
        const Json* sender = jsonField(*note, "sender");
        if (identity && sender && *sender == *identity)
            continue;
        if (recipient && jsonTextOrEmpty(*note, "recipient") != *recipient)
            continue;
        if (dismissed.contains(noteId(*note)))
            continue;
        waiting.append(*note);
    }
    return waiting;
}

QString followingSummary(const QStringList& senders) {
    QStringList order;
    // A hash keeps no order, so the names are also listed as they first appear: Bar, Cocina, Bar
    // gives "Bar (2) · Cocina".
    QHash<QString, int> times;
    for (const QString& name : senders) {
        if (!times.contains(name))
            order.append(name);
        ++times[name];
    }
    QStringList groups;
    for (const QString& name : order)
        groups.append(times.value(name) == 1 ? name
                                             : name + QStringLiteral(" (") +
                                                   QString::number(times.value(name)) + QLatin1Char(')'));
    return groups.join(QStringLiteral(" · "));
}

std::optional<IncomingNoteAlert> IncomingNoteAlert::from(const QList<Json>& notes, Hide hide, Open open,
                                                         Read read, double textSize) {
    if (notes.isEmpty())
        return std::nullopt;
    const Json& first = notes.first();
    IncomingNoteAlert alert;
    alert.id = noteId(first);
    alert.sender = senderName(first);
    const Json* text = jsonField(first, "text");
    alert.text = text ? jsonTextForm(*text) : QString();
    alert.at = first.contains("at") ? first["at"] : Json();
    alert.textSize = textSize;
    // The count includes the note on show, following leaves it out: three notes give a count of 3
    // and two names.
    alert.count = int(notes.size());
    for (qsizetype i = 1; i < notes.size(); ++i)
        alert.following.append(senderName(notes.at(i)));
    const QString id = alert.id;
    alert.onHide = [hide = std::move(hide), id] {
        if (hide)
            hide(id);
    };
    alert.onOpen = std::move(open);
    // Not a coroutine itself, the lambda just hands on a task; without a read callback the caller
    // still gets one it can chain on.
    alert.onRead = [read = std::move(read), id]() -> QCoro::Task<void> {
        if (read)
            return read(id);
        return readNothing();
    };
    return alert;
}

bool IncomingNoteAlert::sameAs(const std::optional<IncomingNoteAlert>& other) const {
    // The null character keeps the borders between names, so ["ab", "c"] and ["a", "bc"] differ.
    return other && other->id == id && other->count == count && other->textSize == textSize &&
           other->following.join(QChar(0)) == following.join(QChar(0));
}

bool NoteAnnouncer::fresh(const QList<Json>& notes) {
    QSet<QString> ids;
    for (const Json& note : notes)
        ids.insert(noteId(note));
    // Compared before the merge below; afterwards no id would look new.
    const bool news = !(ids - m_announced).isEmpty();
    m_announced.unite(ids);
    if (m_announced.size() > kAnnouncedLimit)
        m_announced = ids;
    return news;
}

} // namespace norvan
