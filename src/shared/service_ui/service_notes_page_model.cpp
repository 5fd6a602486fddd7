/*
 * Turns what ServiceNotes holds (inbox JSON, error, pending operation, session key) into the
 * texts, cards and permissions a page draws, and passes the page's actions back to it. The draft
 * and the chosen recipient live here; inbox data is read anew on each call, so no copy can go
 * stale after a refresh. ServiceNotes::changed first runs the session check and is then passed on
 * as changed(), the cue to redraw. Actions that follow a dialog carry a session key and do nothing
 * if the session has moved on. ServiceNotes is held by reference and must outlive the model.
 */
#include "shared/service_ui/service_notes_page_model.h"

#include "domain/instant.h"
#include "domain/json_fields.h"
#include "domain/plural.h"
#include "shared/service_ui/service_notes.h"

#include <QPointer>
#include <QTimer>

namespace norvan {

const QString ServiceNotesPageModel::draftMessage =
    QStringLiteral("La nota todavía no se ha enviado. Puedes seguir escribiendo o descartarla para salir.");

QString serviceNoteTime(const Json& value) {
    const std::optional<QDateTime> at = parseInstant(jsonTextForm(value));
    if (!at)
        return QStringLiteral("Hora no disponible");
    return at->toLocalTime().toString(QStringLiteral("dd/MM HH:mm:ss"));
}

ServiceNotesPageModel::ServiceNotesPageModel(ServiceNotes& notes, QObject* parent)
    : QObject(parent), m_notes(notes), m_notedKey(notes.sessionKey()) {
    connect(&notes, &ServiceNotes::changed, this, [this] {
        // The session check comes before the signal, so whoever redraws on changed() never reads
        // the previous session's draft or recipient.
        sessionChanged();
        Q_EMIT changed();
    });
}

void ServiceNotesPageModel::start() {
    // An existing timer means the model is already started; a second call would otherwise add a
    // second round of refreshes.
    if (m_timer)
        return;
    QTimer::singleShot(0, this, [this] { refresh().then([] {}); });
    m_timer = new QTimer(this);
    m_timer->setInterval(3000);
    connect(m_timer, &QTimer::timeout, this, [this] { refresh().then([] {}); });
    m_timer->start();
}

void ServiceNotesPageModel::stop() {
    // Deleting a null timer does nothing, so stop() may come before start() or twice. Clearing the
    // pointer is what lets start() work again.
    delete m_timer;
    m_timer = nullptr;
}

bool ServiceNotesPageModel::sameSession(const std::optional<QString>& key) const {
    return m_notes.sessionKey() == key;
}

void ServiceNotesPageModel::sessionChanged() {
    const std::optional<QString> key = m_notes.sessionKey();
    // ServiceNotes::changed also fires while the session stays the same, and the draft must
    // survive that. Going from a key to no key counts as a change too, since the optionals then
    // differ.
    if (key == m_notedKey)
        return;
    m_notedKey = key;
    m_draft.clear();
    m_recipient.reset();
}

bool ServiceNotesPageModel::templatesSupported() const {
    return isExactlyTrue(m_notes.inbox(), "templatesSupported");
}

QStringList ServiceNotesPageModel::templates() const {
    QStringList texts;
    const Json* stored = jsonField(m_notes.inbox(), "templates");
    if (stored && stored->is_array()) {
        for (const Json& text : *stored)
            texts.append(jsonTextForm(text));
    }
    return texts;
}

bool ServiceNotesPageModel::mayEditTemplates() const {
    return templatesSupported() && mayChange();
}

bool ServiceNotesPageModel::mayRefresh() const {
    return !m_notes.busy();
}

std::optional<QString> ServiceNotesPageModel::error() const {
    return m_notes.error();
}

// The owner of a pending note is told not to write it again, because retry() can still confirm it;
// for anyone else mayRetry() is false and the notice sends them back to the other session.
std::optional<QString> ServiceNotesPageModel::pendingNotice() const {
    if (!m_notes.hasPending())
        return std::nullopt;
    if (m_notes.pendingIsMine())
        return QStringLiteral("NOTA SIN CONFIRMAR. No la repitas como nueva.");
    return QStringLiteral(
        "Hay una nota pendiente de otra persona o enlace. Vuelve a esa sesión para confirmarla.");
}

bool ServiceNotesPageModel::mayRetry() const {
    return !m_notes.busy() && m_notes.allowed() && m_notes.pendingIsMine();
}

bool ServiceNotesPageModel::showClear() const {
    return m_notes.canHide() && !m_notes.removable().isEmpty();
}

QString ServiceNotesPageModel::clearLabel() const {
    return QStringLiteral("Eliminar leídas y enviadas (") + QString::number(m_notes.removable().size()) +
           QLatin1Char(')');
}

bool ServiceNotesPageModel::mayChange() const {
    return !m_notes.busy() && m_notes.allowed() && !m_notes.hasPending();
}

bool ServiceNotesPageModel::disconnected() const {
    return !m_notes.allowed();
}

// Builds the cards in inbox order. Entries that are not objects are skipped, while a missing field
// only leaves its text empty. A note without an id is still shown but is neither deletable nor
// markable, as both actions need the id.
QList<ServiceNoteCard> ServiceNotesPageModel::cards() const {
    QList<ServiceNoteCard> cards;
    const Json* messages = jsonField(m_notes.inbox(), "messages");
    if (!messages || !messages->is_array())
        return cards;
    // Without permission to hide, the list stays empty and so no card becomes deletable.
    const QStringList removable = m_notes.canHide() ? m_notes.removable() : QStringList();
    for (const Json& note : *messages) {
        if (!note.is_object())
            continue;
        ServiceNoteCard card;
        const Json* id = jsonField(note, "id");
        card.id = id ? jsonTextForm(*id) : QString();
        const Json* sender = jsonField(note, "senderName");
        const Json* to = jsonField(note, "recipientName");
        card.heading = (sender ? jsonTextForm(*sender) : QString()) + QStringLiteral(" → ") +
                       (to ? jsonTextForm(*to) : QString());
        const Json* text = jsonField(note, "text");
        card.text = text ? jsonTextForm(*text) : QString();
        const bool read = isExactlyTrue(note, "read");
        // The const operator[] does not add a missing key, so contains() has to be asked first.
        card.line = serviceNoteTime(note.contains("at") ? note["at"] : Json()) + QStringLiteral(" · ") +
                    (read ? QStringLiteral("Leída") : QStringLiteral("Guardada en el TPV · sin leer"));
        card.deletable = id && removable.contains(card.id);
        card.markable = id && isExactlyTrue(note, "incoming") && !read;
        cards.append(card);
    }
    return cards;
}

QList<ServiceNoteRecipient> ServiceNotesPageModel::recipients() const {
    QList<ServiceNoteRecipient> list;
    const Json* stored = jsonField(m_notes.inbox(), "recipients");
    if (!stored || !stored->is_array())
        return list;
    for (const Json& recipient : *stored) {
        // The key is what send() passes on, so an entry without one could not be addressed and is
        // left out; an empty name is kept.
        const QString key = jsonTextOrEmpty(recipient, "key");
        if (!key.isEmpty())
            list.append({key, jsonTextOrEmpty(recipient, "name")});
    }
    return list;
}

// The stored choice is checked against the current list but not erased. If "k2" was chosen and a
// refresh lists only "k1", this gives none and maySend() turns false; once "k2" is listed again
// the choice is back.
std::optional<QString> ServiceNotesPageModel::recipient() const {
    if (!m_recipient)
        return std::nullopt;
    const QList<ServiceNoteRecipient> list = recipients();
    const bool listed = std::any_of(list.begin(), list.end(), [this](const ServiceNoteRecipient& known) {
        return known.key == *m_recipient;
    });
    return listed ? m_recipient : std::nullopt;
}

void ServiceNotesPageModel::chooseRecipient(const QString& key) {
    if (!mayChooseRecipient())
        return;
    m_recipient = key;
    Q_EMIT changed();
}

bool ServiceNotesPageModel::mayChooseRecipient() const {
    return !m_notes.busy() && m_notes.allowed();
}

void ServiceNotesPageModel::setDraft(const QString& text) {
    // Equal text ends here, so a view that writes the draft back into its editor on changed() does
    // not start an endless round.
    if (text == m_draft)
        return;
    m_draft = text;
    Q_EMIT changed();
}

// Stricter than mayChange(): the inbox must also have been loaded.
bool ServiceNotesPageModel::mayWrite() const {
    return m_notes.allowed() && !m_notes.busy() && m_notes.loaded() && !m_notes.hasPending();
}

bool ServiceNotesPageModel::maySend() const {
    // An empty note would only earn a refusal: "Enviar" waits for a text.
    return mayWrite() && recipient().has_value() && !m_draft.trimmed().isEmpty();
}

bool ServiceNotesPageModel::saving() const {
    return m_notes.busy();
}

QCoro::Task<void> ServiceNotesPageModel::refresh() {
    return m_notes.refresh();
}

QCoro::Task<void> ServiceNotesPageModel::send() {
    const std::optional<QString> to = recipient();
    if (!maySend() || !to)
        co_return;
    // The model may be destroyed while the send is suspended; after the co_await no member may be
    // touched before this pointer is tested.
    const QPointer<ServiceNotesPageModel> self(this);
    co_await m_notes.send(*to, m_draft);
    // The draft is cleared only when nothing is pending and no error is set, so a failed or
    // unconfirmed note keeps its text.
    if (self && !m_notes.hasPending() && !m_notes.error()) {
        m_draft.clear();
        Q_EMIT changed();
    }
}

QCoro::Task<void> ServiceNotesPageModel::retry() {
    return m_notes.retry();
}

QCoro::Task<void> ServiceNotesPageModel::markRead(QString id) {
    return m_notes.read(std::move(id));
}

QCoro::Task<void> ServiceNotesPageModel::hideOne(QString id) {
    return m_notes.hide({std::move(id)});
}

// Replaces the whole draft and sends nothing; an empty text leaves the draft as it was.
void ServiceNotesPageModel::useQuickNote(const std::optional<QString>& key, const QString& text) {
    if (!sameSession(key) || text.isEmpty())
        return;
    setDraft(text);
}

// The key and ids are taken by value because the coroutine can outlive the caller's variables;
// references could dangle after a suspension.
QCoro::Task<void> ServiceNotesPageModel::hideNoted(std::optional<QString> key, QStringList ids) {
    if (sameSession(key))
        co_await m_notes.hide(std::move(ids));
}

QCoro::Task<void> ServiceNotesPageModel::saveTemplates(std::optional<QString> key, QString text) {
    if (sameSession(key))
        co_await m_notes.saveTemplates(templateLines(text));
}

QString ServiceNotesPageModel::clearTitle(int count) {
    return QStringLiteral("¿Eliminar ") + countLabel(count, u"nota", u"notas") +
           QStringLiteral(" de la lista?");
}

// For example "Sal\n\n  Pan " gives "Sal" and "Pan".
QStringList ServiceNotesPageModel::templateLines(const QString& text) {
    QStringList lines;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            lines.append(trimmed);
    }
    return lines;
}

} // namespace norvan
