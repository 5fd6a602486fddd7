/*
 * Connects the notes client to the local store and turns its inbox into an unread count and an
 * incoming-note alert. start() loads the notes and keeps refreshing them; the client sends its
 * requests back through call(), which writes to the store and returns the fresh inbox. Each change
 * signal then runs notesChanged() and updateAlert(), which publish to the application-wide
 * notifiers. The alert's buttons come back later through callbacks, so they check that the inbox
 * still exists and that the session is the one the alert was made for.
 */
#include "presentation/main/notes_inbox.h"

#include "data/catalogue/personal_service.h"
#include "data/notes/service_messages.h"
#include "data/settings/tpv_operations.h"
#include "data/settings/tpv_options.h"
#include "data/store/pos_store.h"
#include "domain/json_fields.h"
#include "presentation/main/pos_app_state.h"
#include "presentation/notes/notes_entries.h"
#include "presentation/shell/main_flow.h"
#include "presentation/shell/pos_app_notifiers.h"
#include "presentation/shell/terminal_access.h"
#include "shared/service_ui/service_notes.h"

#include <QApplication>
#include <QCoro/QCoroFuture>
#include <QFutureInterface>
#include <QPointer>

namespace norvan {
namespace {

const QString kSharedInbox = QStringLiteral("windows");

// Refusals that belong to the session, not to the note: the same operation may go through later.
bool sessionRefusal(const QString& sentence) {
    // Compared word for word, so these must match the store's sentences exactly; a reworded one
    // would be treated as a refusal of the note.
    return sentence == QStringLiteral("Identifícate antes de continuar.") ||
           sentence == QStringLiteral("La sesión ha cambiado.");
}

// A task that ends at once, for an alert button pressed after the inbox has gone.
QCoro::Task<void> noAlertAction() {
    co_return;
}

double alertTextSize(const QString& option) {
    // Any other value, an empty one included, gives 30.
    if (option == QStringLiteral("normal"))
        return 24;
    return option == QStringLiteral("muyGrande") ? 38 : 30;
}

} // namespace

NotesInbox::NotesInbox(PosAppState& state) : m_state(state) {}

NotesInbox::~NotesInbox() {
    // The timer goes first so that no refresh starts during teardown. The notifiers outlive this
    // object, so the count and the alert are cleared here.
    m_timer.reset();
    if (m_notes)
        m_notes->dispose();
    PosAppNotifiers& notifiers = PosAppNotifiers::instance();
    notifiers.setMessagesUnread(0);
    notifiers.setNoteAlert(std::nullopt);
}

// Created on first use and then reused. The callbacks hold the state and the store by reference,
// so both must outlive the client. They read the session at each call, so a change of employee is
// seen without building the client again; with nobody signed in, the access key is empty.
ServiceNotes& NotesInbox::serviceNotes() {
    if (m_notes)
        return *m_notes;
    PosAppState& state = m_state;
    PosStore& store = state.store();
    m_notes = new ServiceNotes(
        [&state] { return state.signedIn() && !state.busy() && !state.exiting(); },
        [this](QString method, Json arguments) { return call(std::move(method), std::move(arguments)); },
        store.databasePath() + QStringLiteral(".notes-ui.json"),
        [&store]() -> std::optional<QString> {
            const std::optional<Employee>& actor = store.session().actor;
            return actor ? std::optional<QString>(QStringLiteral("employee:") + actor->id) : std::nullopt;
        },
        [&state, &store]() -> std::optional<QString> {
            return state.signedIn() ? std::optional<QString>(store.accessKey()) : std::nullopt;
        },
        &TerminalAccess::instance(), &TerminalAccess::changed, this);
    return *m_notes;
}

QCoro::Task<Json> NotesInbox::call(QString method, Json arguments) {
    PosStore& store = m_state.store();
    ServiceMessages messages(store);
    const QString operationId = jsonTextOrEmpty(arguments, "operationId");
    // Called while a refusal is handled. The call wrote nothing (its transaction was rolled back):
    // only a changed session may let it through later. Any other refusal, the public demo's
    // included, is the store's own sentence and is shown as it is.
    const auto refused = [](const PosException& refusal) {
        if (sessionRefusal(refusal.message()))
            throw;
        throw NoteRefusal(refusal.message());
    };
    try {
        // A method that matches no branch writes nothing and goes straight on to reading the
        // inbox.
        if (method == QStringLiteral("sendMessage"))
            messages.sendServiceMessage(jsonTextOrEmpty(arguments, "recipient"),
                                        jsonTextOrEmpty(arguments, "text"), operationId);
        else if (method == QStringLiteral("readMessage"))
            messages.acknowledgeServiceMessage(jsonTextOrEmpty(arguments, "id"), operationId);
        else if (method == QStringLiteral("hideMessages"))
            messages.hideServiceMessages(jsonTextList(arguments, "ids"), operationId);
        else if (method == QStringLiteral("messageTemplates"))
            PersonalService(store).saveServiceTemplates(jsonTextList(arguments, "templates"), operationId);
    } catch (const PosException& refusal) {
        // refused() always throws, so the code after this block runs only when the store accepted
        // the call.
        refused(refusal);
    }
    if (m_afterWrite)
        m_afterWrite();
    Json inbox;
    try {
        inbox = messages.serviceMessages();
    } catch (const PosException& refusal) {
        refused(refusal);
    }
    co_return inbox;
}

void NotesInbox::start() {
    ServiceNotes& notes = serviceNotes();
    // Connected before load() so that its changes are heard; the unique connection keeps a second
    // start() from running notesChanged() twice per change.
    connect(&notes, &ServiceNotes::changed, this, &NotesInbox::notesChanged, Qt::UniqueConnection);
    notes.load();
    m_timer = m_state.timers().start(
        std::chrono::milliseconds(5000),
        [this] {
            if (m_notes)
                m_notes->refresh().then([] {});
        },
        true);
}

void NotesInbox::stop() {
    // Ends only the periodic refresh; the client, its inbox and the current alert stay.
    m_timer.reset();
}

void NotesInbox::notesChanged() {
    PosAppNotifiers::instance().setMessagesUnread(m_notes ? m_notes->unread() : 0);
    updateAlert();
}

void NotesInbox::setPageOpen(bool open) {
    m_pageOpen = open;
    if (open)
        PosAppNotifiers::instance().setNoteAlert(std::nullopt);
    else
        updateAlert();
}

bool NotesInbox::alertSessionCurrent(const QString& accessKey) const {
    // The key is the one captured when the alert was made, so a button left over from an earlier
    // session does nothing.
    return !m_state.locked() && !m_state.exiting() && m_state.signedIn() &&
           m_state.store().accessKey() == accessKey;
}

void NotesInbox::updateAlert() {
    PosAppNotifiers& notifiers = PosAppNotifiers::instance();
    PosStore& store = m_state.store();
    const QString key = store.accessKey();
    // Hidden notes are remembered per session: with a new access key the list starts empty and a
    // note hidden before may alert again.
    if (key != m_alertAccessKey) {
        m_alertAccessKey = key;
        m_alertedNotes.clear();
    }
    if (!m_notes) {
        notifiers.setNoteAlert(std::nullopt);
        return;
    }
    TpvOperations options(store);
    const bool barOnly =
        options.tpvText(QString::fromLatin1(option::notasQueAvisan)) == QStringLiteral("barra");
    const QList<Json> waiting =
        waitingNotes(m_notes->inbox(), m_alertedNotes, barOnly ? std::optional(kSharedInbox) : std::nullopt);
    if (!m_state.signedIn() || m_state.locked() || m_state.exiting() || m_pageOpen || waiting.isEmpty()) {
        notifiers.setNoteAlert(std::nullopt);
        return;
    }
    // fresh() stands first so that it sees the waiting notes even with the sound off. The sound
    // comes before the large-alert check because either option works without the other.
    if (m_announcer.fresh(waiting) && options.tpvBool(QString::fromLatin1(option::notasSonido)))
        m_alertSound ? m_alertSound() : QApplication::beep();
    if (!options.tpvBool(QString::fromLatin1(option::notasAvisoGrande))) {
        notifiers.setNoteAlert(std::nullopt);
        return;
    }
    // The notifiers keep these callbacks and may outlast the inbox, hence the guarded pointer
    // instead of this.
    const QPointer<NotesInbox> self(this);
    const auto hide = [self, key](const QString& id) {
        if (!self || !self->alertSessionCurrent(key))
            return;
        // Recalculating at once lets the next waiting note take over: with A and B waiting, hiding
        // A leaves B.
        self->m_alertedNotes.insert(id);
        self->updateAlert();
    };
    const auto open = [self, key] {
        if (self && self->alertSessionCurrent(key))
            startMainFlow(openServiceNotes(self->m_state, *self), self->m_state.store().databasePath());
    };
    const auto read = [self, key](QString id) -> QCoro::Task<void> {
        return self ? self->readAlertedNote(key, std::move(id)) : noAlertAction();
    };
    const std::optional<IncomingNoteAlert> alert = IncomingNoteAlert::from(
        waiting, hide, open, read,
        alertTextSize(options.tpvText(QString::fromLatin1(option::notasTamanoTexto))));
    // An equal alert is not published again, so the periodic refresh does not disturb the one on
    // screen.
    if (!alert->sameAs(notifiers.noteAlert()))
        notifiers.setNoteAlert(alert);
}

QCoro::Task<void> NotesInbox::pauseMs(int ms) {
    QFutureInterface<void> done;
    done.reportStarted();
    // The copy captured by the timer shares its state with done, so finishing it wakes the await
    // below. The handle must stay alive until then, which is why it is a local of the coroutine.
    const TimerHandle timer =
        m_state.timers().start(std::chrono::milliseconds(ms), [done]() mutable { done.reportFinished(); });
    co_await done.future();
}

QCoro::Task<void> NotesInbox::readAlertedNote(QString accessKey, QString id) {
    if (!alertSessionCurrent(accessKey))
        co_return;
    const QPointer<NotesInbox> self(this);
    // Taken by reference, so it may be used after a wait only once self has been checked.
    ServiceNotes& notes = serviceNotes();
    // The inbox may be in the middle of its refresh: up to 3 seconds for it.
    for (int step = 0; step < 60 && notes.busy(); ++step) {
        co_await pauseMs(50);
        if (!self)
            co_return;
    }
    // The employee may have changed during the wait, so the session is checked again before
    // anything is marked as read.
    if (!alertSessionCurrent(accessKey))
        co_return;
    if (!notes.busy() && !notes.hasPending()) {
        co_await notes.read(id);
        // After a read without error nothing more is needed. An error, a client still busy after
        // 60 waits of 50 ms, or pending work leads to the notes screen instead.
        if (!self || !alertSessionCurrent(accessKey) || !notes.error())
            co_return;
    }
    co_await openServiceNotes(m_state, *this);
}

} // namespace norvan
