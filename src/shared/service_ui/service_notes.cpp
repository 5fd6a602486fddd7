/*
 * Holds the inbox last received and carries note operations through to the call function. A write
 * goes from run, which admits one piece of work at a time and turns exceptions into a sentence for
 * the user, to start, which records it in the pending file, and then to transmit, which sends it
 * and clears the record once an answer or a refusal settles it. retry enters at transmit with the
 * operation already recorded. run admits nothing until load has succeeded.
 */
#include "shared/service_ui/service_notes.h"

#include "domain/json_fields.h"
#include "domain/platform_sentences.h"
#include "shared/pda_protocol/pda_cipher.h"
#include "shared/pda_protocol/pda_pairing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QSet>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <unistd.h>
#endif

namespace norvan {
namespace {

// A pending file is a few hundred bytes; anything this large is not one.
constexpr qint64 kPendingFileLimit = 1024 * 1024;

// The rename of the pending file survives a power cut only once its folder is on disk too.
bool syncFolder(const QString& folder) {
#ifdef Q_OS_WIN
    Q_UNUSED(folder);
    return true;
#else
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    // The result is kept before close, so the descriptor is released whether or not the sync
    // worked.
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
#endif
}

} // namespace

const QString ServiceNotes::failureSentence = QStringLiteral(
    "No se pudo confirmar la nota. Conserva la pendiente y reintenta, sin enviarla como nueva. "
    "Comprueba la red o vuelve a identificarte.");
const QString ServiceNotes::unreadableSentence =
    QStringLiteral("No se pudo leer una nota pendiente. No reinstales ni borres datos; consulta soporte.");
const QString ServiceNotes::templatesSentence = platformSentence(PlatformSentence::notesNeedNewerTerminal);
const QString ServiceNotes::textSentence = QStringLiteral("Escribe una nota de 1 a 500 caracteres.");

ServiceNotes::ServiceNotes(Allowed allowed, Call callFunction, QString file, Key identity, Key sessionKey,
                           QObject* parent)
    : QObject(parent), call(std::move(callFunction)), m_allowed(std::move(allowed)),
      m_identity(std::move(identity)), m_sessionKey(std::move(sessionKey)), m_file(std::move(file)) {}

void ServiceNotes::notify() {
    if (!m_disposed)
        Q_EMIT changed();
}

// False when nobody is signed in. transmit relies on it to keep one person from sending a note
// that another left pending.
bool ServiceNotes::pendingIsMine() const {
    const std::optional<QString> who = m_identity();
    return hasPending() && who && jsonTextOrEmpty(m_pending, "identity") == *who;
}

int ServiceNotes::unread() const {
    const Json* count = jsonField(m_inbox, "unread");
    return count && count->is_number_integer() ? count->get<int>() : 0;
}

// Ids of the notes already read and of those the inbox's own identity sent. With identity "7", an
// unread note from "7" is listed and an unread one from "9" is not. An empty identity matches no
// sender.
QStringList ServiceNotes::removable() const {
    QStringList ids;
    const Json* messages = jsonField(m_inbox, "messages");
    if (!messages || !messages->is_array())
        return ids;
    const QString own = jsonTextOrEmpty(m_inbox, "identity");
    for (const Json& note : *messages) {
        if (!note.is_object())
            continue;
        const Json* id = jsonField(note, "id");
        const bool mine = !own.isEmpty() && jsonTextOrEmpty(note, "sender") == own;
        if (id && (isExactlyTrue(note, "read") || mine))
            ids.append(jsonTextForm(*id));
    }
    return ids;
}

bool ServiceNotes::canHide() const {
    return isExactlyTrue(m_inbox, "hideSupported") || isExactlyTrue(m_inbox, "hideOnDevice");
}

// A missing file means nothing is pending. A failed read sets m_blocked, which nothing here
// resets: run then refuses all work, and the file stays as it was found because it may hold an
// unconfirmed operation.
void ServiceNotes::load() {
    QFile file(m_file);
    if (file.exists()) {
        try {
            if (file.size() > kPendingFileLimit || !file.open(QIODevice::ReadOnly))
                throw std::runtime_error("unreadable");
            const QByteArray text = file.readAll();
            // readAll does not report a failure itself; a read cut short shows only in error().
            if (file.error() != QFileDevice::NoError)
                throw std::runtime_error("unreadable");
            const Json stored = parsePdaJson(text);
            if (!stored.is_object())
                throw std::runtime_error("not an object");
            m_pending = stored;
        } catch (...) {
            m_blocked = true;
            m_error = unreadableSentence;
        }
    }
    m_loaded = !m_blocked;
    notify();
}

// QSaveFile replaces the old file only at commit, so a failed write leaves the previous record in
// place. With nothing pending the text is "{}", which load reads back as an empty object.
bool ServiceNotes::save() const {
    const QFileInfo info(m_file);
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    QSaveFile file(m_file);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Owner-only, like the database beside it.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray text = QByteArray::fromStdString(m_pending.dump());
    if (file.write(text) != text.size())
        return false;
    return file.commit() && syncFolder(info.absolutePath());
}

QCoro::Task<void> ServiceNotes::run(Work work) {
    // Work asked for while another is running is dropped, not queued.
    if (m_busy || m_disposed || m_blocked || !m_loaded || !m_allowed())
        co_return;
    const QPointer<ServiceNotes> self(this);
    m_busy = true;
    notify();
    std::optional<QString> failure;
    try {
        co_await work();
    } catch (const NoteRefusal& refusal) {
        failure = refusal.sentence();
    } catch (...) {
        failure = failureSentence;
    }
    // The object may have been destroyed during the wait; from here on its members can be used
    // only if it still exists.
    if (!self)
        co_return;
    // Success also clears the sentence of an earlier failure.
    m_error = failure;
    m_busy = false;
    notify();
}

QCoro::Task<void> ServiceNotes::refresh() {
    return run([this] { return readInbox(); });
}

QCoro::Task<void> ServiceNotes::readInbox() {
    const QPointer<ServiceNotes> self(this);
    const std::optional<QString> key = m_sessionKey();
    QString method = QStringLiteral("messages");
    Json none = Json::object();
    const Json answer = co_await call(std::move(method), std::move(none));
    // An answer that arrives after the session key changed is dropped, so one session's notes do
    // not show up in another.
    if (self && m_sessionKey() == key)
        accept(answer);
}

QCoro::Task<void> ServiceNotes::read(QString id) {
    return run([this, id] { return start(QStringLiteral("readMessage"), Json{{"id", id}}); });
}

QCoro::Task<void> ServiceNotes::send(QString recipient, QString text) {
    return run([this, recipient, text] {
        return start(QStringLiteral("sendMessage"), Json{{"recipient", recipient}, {"text", text.trimmed()}});
    });
}

QCoro::Task<void> ServiceNotes::hide(QStringList ids) {
    return run([this, ids] { return start(QStringLiteral("hideMessages"), Json{{"ids", ids}}); });
}

QCoro::Task<void> ServiceNotes::retry() {
    return run([this] { return transmit(); });
}

QCoro::Task<void> ServiceNotes::saveTemplates(QStringList texts) {
    QStringList trimmed;
    for (const QString& text : texts)
        trimmed.append(text.trimmed());
    // The rules apply to the trimmed texts: "Hola" and "Hola " count as duplicates. An empty list
    // passes.
    const bool fits = std::all_of(trimmed.begin(), trimmed.end(), [](const QString& text) {
        return !text.isEmpty() && text.size() <= 100 && !text.contains(QChar(0));
    });
    const bool distinct = QSet<QString>(trimmed.begin(), trimmed.end()).size() == trimmed.size();
    if (!isExactlyTrue(m_inbox, "templatesSupported") || trimmed.size() > 12 || !distinct || !fits) {
        m_error = templatesSentence;
        notify();
        co_return;
    }
    Work work = [this, trimmed] {
        return start(QStringLiteral("messageTemplates"), Json{{"templates", trimmed}});
    };
    co_await run(std::move(work));
}

// The checks throw before anything is recorded. A NoteRefusal brings its own sentence to the user,
// while a runtime_error ends in run as failureSentence.
QCoro::Task<void> ServiceNotes::start(QString method, Json arguments) {
    const std::optional<QString> who = m_identity();
    if (hasPending() || !who || (method != QStringLiteral("messageTemplates") && !m_loaded))
        throw std::runtime_error("refused");
    if (method == QStringLiteral("hideMessages") && (!canHide() || arguments["ids"].empty()))
        throw std::runtime_error("refused");
    if (method == QStringLiteral("sendMessage")) {
        const QString text = jsonTextOrEmpty(arguments, "text");
        if (text.isEmpty() || text.size() > 500)
            throw NoteRefusal(textSentence);
    }
    // The record is one flat object: a note to send holds identity, method, operationId, recipient
    // and text. The id is made only here, so a retry repeats it.
    Json pending{{"identity", *who}, {"method", method}, {"operationId", pdaId()}};
    for (auto& [name, value] : arguments.items())
        pending[name] = value;
    m_pending = std::move(pending);
    if (!save()) {
        // Nothing was sent: the operation is not kept.
        m_pending = Json::object();
        throw std::runtime_error("not saved");
    }
    notify();
    co_await transmit();
}

QCoro::Task<void> ServiceNotes::transmit() {
    if (!hasPending())
        co_return;
    if (!pendingIsMine())
        throw std::runtime_error("another person's note");
    const QPointer<ServiceNotes> self(this);
    const std::optional<QString> key = m_sessionKey();
    // Kept to restore the record if the file cannot be cleared. method and identity serve the
    // record alone; the call gets operationId and the operation's own fields.
    const Json sent = m_pending;
    Json arguments = sent;
    arguments.erase("method");
    arguments.erase("identity");
    Json answer;
    try {
        QString method = jsonTextOrEmpty(sent, "method");
        answer = co_await call(std::move(method), std::move(arguments));
    } catch (const NoteRefusal&) {
        // Refused as a whole: there is nothing to confirm later.
        if (self && m_pending == sent) {
            m_pending = Json::object();
            if (!save()) {
                m_pending = sent;
                throw std::runtime_error("not saved");
            }
        }
        throw;
    }
    // The pending file still holds the operation here, so a later load finds it and it can be
    // retried.
    if (!self)
        co_return;
    // An answer settles the operation even if the session changed meanwhile, so the record is
    // cleared before the key is compared. If the file cannot be cleared, the operation stays
    // pending under the same id.
    m_pending = Json::object();
    if (!save()) {
        m_pending = sent;
        throw std::runtime_error("not saved");
    }
    if (m_sessionKey() == key)
        accept(answer);
}

// contextChanged comes first, so a new session key empties the old inbox even when the new one is
// then not stored for lack of an identity or permission.
void ServiceNotes::accept(const Json& inbox) {
    contextChanged();
    if (!m_identity())
        return;
    if (m_allowed()) {
        m_inbox = inbox.is_object() ? inbox : Json::object();
        notify();
    }
}

// Repeated signals with the same key keep the inbox. The pending operation is left alone, since it
// is tied to an identity and not to a session key.
void ServiceNotes::contextChanged() {
    const std::optional<QString> key = m_sessionKey();
    if (key == m_lastSessionKey)
        return;
    m_lastSessionKey = key;
    m_inbox = Json::object();
    notify();
}

// Afterwards run refuses new work and notify emits nothing. Work already waiting for an answer
// still finishes and updates the pending file.
void ServiceNotes::dispose() {
    m_disposed = true;
    disconnect(m_listening);
    disconnect(this, &ServiceNotes::changed, nullptr, nullptr);
}

} // namespace norvan
