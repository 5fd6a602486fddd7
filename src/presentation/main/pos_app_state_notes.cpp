// The main screen's side of the service notes: the inbox over the store, the "Notas" badge, the
// alert sound and the incoming-note banner, and the notes page.
#include "data/catalogue/personal_service.h"
#include "data/catalogue/service_messages.h"
#include "data/settings/tpv_operations.h"
#include "data/settings/tpv_options.h"
#include "data/store/pos_store.h"
#include "domain/json_fields.h"
#include "presentation/main/fixed_buttons_bar.h"
#include "presentation/main/main_flow.h"
#include "presentation/main/pos_app_notifiers.h"
#include "presentation/main/pos_app_state.h"
#include "presentation/shell/navigator_service_host.h"
#include "presentation/shell/terminal_access.h"
#include "service_ui/draft_exit_guard.h"
#include "service_ui/service_notes.h"
#include "service_ui/service_notes_page.h"

#include <QApplication>
#include <QCoro/QCoroFuture>
#include <QFutureInterface>
#include <QPointer>

namespace norvan {
namespace {

// Recipient used to narrow the waiting notes when the option asks for alerts of the "barra" only.
const QString kSharedInbox = QStringLiteral("windows");

// Refusals that belong to the session, not to the note: the same operation may go through later.
bool sessionRefusal(const QString& sentence) {
    // Matched by exact text: if either sentence changes in the store, it must change here too, or
    // callNotes would turn that refusal into a NoteRefusal.
    return sentence == QStringLiteral("Identifícate antes de continuar.") ||
           sentence == QStringLiteral("La sesión ha cambiado.");
}

// Gives the alert's read callback a coroutine to return when the screen has gone.
QCoro::Task<void> noAlertAction() {
    co_return;
}

// "normal" gives 24 and "muyGrande" 38; any other value, an empty one included, gives 30.
double alertTextSize(const QString& option) {
    if (option == QStringLiteral("normal"))
        return 24;
    return option == QStringLiteral("muyGrande") ? 38 : 30;
}

} // namespace

// Made on first use and then shared by the service pages, which leave through it.
ServiceHost& PosAppState::serviceHost() {
    if (!m_serviceHost)
        m_serviceHost = std::make_unique<NavigatorServiceHost>(m_prompts);
    return *m_serviceHost;
}

// Built on first use and owned by this object. The session is passed as callbacks rather than
// values, so the inbox sees the employee and access key of the moment, and gets no key at all when
// nobody is signed in.
ServiceNotes& PosAppState::serviceNotes() {
    if (m_serviceNotes)
        return *m_serviceNotes;
    m_serviceNotes = new ServiceNotes(
        [this] { return signedIn() && !m_busy && !m_exiting; },
        [this](QString method, Json arguments) { return callNotes(std::move(method), std::move(arguments)); },
        m_store.databasePath() + QStringLiteral(".notes-ui.json"),
        [this]() -> std::optional<QString> {
            const std::optional<Employee>& actor = m_store.session().actor;
            return actor ? std::optional<QString>(QStringLiteral("employee:") + actor->id) : std::nullopt;
        },
        [this]() -> std::optional<QString> {
            return signedIn() ? std::optional<QString>(m_store.accessKey()) : std::nullopt;
        },
        &TerminalAccess::instance(), &TerminalAccess::changed, this);
    return *m_serviceNotes;
}

// Serves reads and writes alike: the method's write runs first, if it has one, and the inbox is
// then read back and returned. A method that matches no branch therefore just reads. The operation
// id goes along with each write.
QCoro::Task<Json> PosAppState::callNotes(QString method, Json arguments) {
    ServiceMessages messages(m_store);
    const QString operationId = jsonTextOrEmpty(arguments, "operationId");
    // Called while a refusal is handled. The call wrote nothing (its transaction was rolled back):
    // only a changed session may let it through later. Any other refusal, the public demo's
    // included, is the store's own sentence and is shown as it is.
    const auto refused = [](const PosException& refusal) {
        // A bare throw passes on the original PosException. It needs an exception being handled:
        // called outside a catch block it would end the program.
        if (sessionRefusal(refusal.message()))
            throw;
        throw NoteRefusal(refusal.message());
    };
    try {
        if (method == QStringLiteral("sendMessage"))
            messages.sendServiceMessage(jsonTextOrEmpty(arguments, "recipient"),
                                        jsonTextOrEmpty(arguments, "text"), operationId);
        else if (method == QStringLiteral("readMessage"))
            messages.acknowledgeServiceMessage(jsonTextOrEmpty(arguments, "id"), operationId);
        else if (method == QStringLiteral("hideMessages"))
            messages.hideServiceMessages(jsonTextList(arguments, "ids"), operationId);
        else if (method == QStringLiteral("messageTemplates"))
            PersonalService(m_store).saveServiceTemplates(jsonTextList(arguments, "templates"), operationId);
    } catch (const PosException& refusal) {
        refused(refusal);
    }
    // Reached only when no write was refused, and before the inbox is read back. Plain reads pass
    // here too.
    if (m_notesAfterWrite)
        m_notesAfterWrite();
    Json inbox;
    try {
        inbox = messages.serviceMessages();
    } catch (const PosException& refusal) {
        refused(refusal);
    }
    co_return inbox;
}

void PosAppState::startNotes() {
    ServiceNotes& notes = serviceNotes();
    // Connected before load(), so that a change it signals already reaches the badge and the
    // alert. The unique connection keeps a second start from handling each change twice.
    connect(&notes, &ServiceNotes::changed, this, &PosAppState::notesChanged, Qt::UniqueConnection);
    notes.load();
    // Repeats every 5 seconds until releaseNotes drops the handle.
    m_notesTimer = m_timers->start(
        std::chrono::milliseconds(5000),
        [this] {
            if (m_serviceNotes)
                m_serviceNotes->refresh().then([] {});
        },
        true);
}

void PosAppState::notesChanged() {
    PosAppNotifiers::instance().setMessagesUnread(m_serviceNotes ? m_serviceNotes->unread() : 0);
    updateNoteAlert();
}

// Guards the alert's callbacks, which may run long after it was built: the key captured then must
// still be the current one, on an unlocked screen.
bool PosAppState::alertSessionCurrent(const QString& accessKey) const {
    return !m_locked && !m_exiting && signedIn() && m_store.accessKey() == accessKey;
}

// Works the alert out afresh from the inbox, the session and the options, so it can be called
// after any change to them. It either clears the banner or, when notes are waiting, sounds for
// fresh ones and shows it.
void PosAppState::updateNoteAlert() {
    PosAppNotifiers& notifiers = PosAppNotifiers::instance();
    const QString key = m_store.accessKey();
    // Hidden notes are remembered per session: a new key empties the set, so one employee's
    // dismissals do not hide notes from the next.
    if (key != m_alertAccessKey) {
        m_alertAccessKey = key;
        m_alertedNotes.clear();
    }
    if (!m_serviceNotes) {
        notifiers.setNoteAlert(std::nullopt);
        return;
    }
    TpvOperations options(m_store);
    const bool barOnly =
        options.tpvText(QString::fromLatin1(option::notasQueAvisan)) == QStringLiteral("barra");
    const QList<Json> waiting = waitingNotes(m_serviceNotes->inbox(), m_alertedNotes,
                                             barOnly ? std::optional(kSharedInbox) : std::nullopt);
    // While the notes page is open there is neither banner nor sound; openServiceNotes calls this
    // method again once the page has gone.
    if (!signedIn() || m_locked || m_exiting || m_notesOpen || waiting.isEmpty()) {
        notifiers.setNoteAlert(std::nullopt);
        return;
    }
    // Decided before the banner option is looked at, so fresh notes can still sound with the large
    // alert turned off.
    if (m_noteAnnouncer.fresh(waiting) && options.tpvBool(QString::fromLatin1(option::notasSonido)))
        m_alertSound ? m_alertSound() : QApplication::beep();
    if (!options.tpvBool(QString::fromLatin1(option::notasAvisoGrande))) {
        notifiers.setNoteAlert(std::nullopt);
        return;
    }
    const QPointer<PosAppState> self(this);
    const auto hide = [self, key](const QString& id) {
        if (!self || !self->alertSessionCurrent(key))
            return;
        // The id joins the set given to waitingNotes, and the new pass shows what is still waiting
        // or clears the banner.
        self->m_alertedNotes.insert(id);
        self->updateNoteAlert();
    };
    const auto open = [self, key] {
        if (self && self->alertSessionCurrent(key))
            startMainFlow(self->openServiceNotes(), self->store().databasePath());
    };
    const auto read = [self, key](QString id) -> QCoro::Task<void> {
        return self ? self->readAlertedNote(key, std::move(id)) : noAlertAction();
    };
    const std::optional<IncomingNoteAlert> alert = IncomingNoteAlert::from(
        waiting, hide, open, read,
        alertTextSize(options.tpvText(QString::fromLatin1(option::notasTamanoTexto))));
    // The inbox is refreshed every few seconds; an equal alert is not set again, so the banner on
    // show is left alone.
    if (!alert->sameAs(notifiers.noteAlert()))
        notifiers.setNoteAlert(alert);
}

// Waits without blocking the event loop. The lambda's copy of the QFutureInterface shares its
// state with this one, so finishing the copy resumes the await. The timer handle stays in the
// coroutine for as long as the wait lasts.
QCoro::Task<void> PosAppState::pauseMs(int ms) {
    QFutureInterface<void> done;
    done.reportStarted();
    const TimerHandle timer =
        m_timers->start(std::chrono::milliseconds(ms), [done]() mutable { done.reportFinished(); });
    co_await done.future();
}

// Marks a note as read straight from the banner. If that cannot be done or ends in an error, the
// notes page opens instead, so the employee sees the state there. A changed session ends it
// without doing either.
QCoro::Task<void> PosAppState::readAlertedNote(QString accessKey, QString id) {
    if (!alertSessionCurrent(accessKey))
        co_return;
    const QPointer<PosAppState> self(this);
    ServiceNotes& notes = serviceNotes();
    // The inbox may be in the middle of its refresh: up to 3 seconds for it.
    for (int step = 0; step < 60 && notes.busy(); ++step) {
        // 60 steps of 50 ms make the 3 seconds. The screen may go during any of them, so it is
        // tested before notes is touched again.
        co_await pauseMs(50);
        if (!self)
            co_return;
    }
    if (!alertSessionCurrent(accessKey))
        co_return;
    // An inbox still busy after the wait, or one with something pending, is not given another
    // operation; the page opens directly.
    if (!notes.busy() && !notes.hasPending()) {
        co_await notes.read(id);
        // A read without error ends here; with an error the code goes on to the page.
        if (!self || !alertSessionCurrent(accessKey) || !notes.error())
            co_return;
    }
    co_await openServiceNotes();
}

QCoro::Task<void> PosAppState::openServiceNotes() {
    if (m_notesOpen || m_busy || m_exiting || !signedIn())
        co_return;
    const QPointer<PosAppState> self(this);
    // Raised before the page opens: it turns away a second opening and keeps updateNoteAlert from
    // bringing the banner back over the page.
    m_notesOpen = true;
    PosAppNotifiers::instance().setNoteAlert(std::nullopt);
    QWidget* page = ServiceNotesPage::guarded(serviceNotes(), serviceHost(), new FixedButtonsGap);
    // A failure is held until the flag is down and the alert worked out again. Thrown straight on,
    // it would leave m_notesOpen set and the notes page could not be opened any more.
    std::exception_ptr failure;
    try {
        co_await openPage(page);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        m_notesOpen = false;
        updateNoteAlert();
    }
    if (failure)
        std::rethrow_exception(failure);
}

void PosAppState::releaseNotes() {
    // The timer goes first, so no refresh is started on an inbox that has been disposed of.
    m_notesTimer.reset();
    if (m_serviceNotes)
        m_serviceNotes->dispose();
    PosAppNotifiers& notifiers = PosAppNotifiers::instance();
    notifiers.setMessagesUnread(0);
    notifiers.setNoteAlert(std::nullopt);
}

} // namespace norvan
