/*
 * Tests the terminal's notes: sending them with a pending copy on disk, reading the inbox at
 * intervals, and announcing new ones by badge, sound and banner. Notes arrive through a second
 * PosStore on the same file, and refresh() moves the manual clock so that the inbox is read again.
 * What follows is read from ServiceNotes, from PosAppNotifiers and from the database itself. Page
 * and sign-in openers are replaced by coroutines that record or sign in without showing a window.
 */
#include "data/notes/service_messages.h"
#include "data/settings/tpv_operations.h"
#include "data/settings/tpv_options.h"
#include "presentation/main/notes_inbox.h"
#include "presentation/main/signed_in_state.h"
#include "presentation/main/terminal_services.h"
#include "presentation/shell/pos_app_notifiers.h"
#include "shared/pda_protocol/pda_pairing.h"
#include "shared/service_ui/service_notes.h"
#include "support/eventually.h"
#include "support/manual_timers.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QFutureInterface>

using namespace norvan;

namespace {

class PosAppNotesTest : public test::SignedInState {
protected:
    void SetUp() override {
        SignedInState::SetUp();
        state->wiring().timers = &timers;
        state->services().notes().setAlertSound([this] { ++sounds; });
        state->wiring().pageOpener = [this](QWidget* page) -> QCoro::Task<void> {
            // The opener receives the page and disposes of it, so its object name is noted first.
            opened.append(page->objectName());
            delete page;
            co_return;
        };
        state->wiring().gridOpener = [this](AccessPurpose, bool, QList<Employee>) -> QCoro::Task<void> {
            test::signIn(*store, owner.id);
            co_return;
        };
        // Comes after the replacements above, so the inbox is read on the manual clock from the
        // start.
        state->services().notes().start();
        other = PosStore::open(temp.path());
    }
    // `timers` and the members captured by the callbacks belong to this class and are destroyed
    // before the base's `state`, so the state has to go first.
    void TearDown() override { state.reset(); }

    ServiceNotes& notes() { return state->services().notes().serviceNotes(); }
    const std::optional<IncomingNoteAlert>& alert() { return PosAppNotifiers::instance().noteAlert(); }
    // A waiter's phone sends a note through its own connection to the same file.
    QString arrive(const QString& text, const QString& to = QStringLiteral("windows")) {
        test::signIn(*other, waiterId);
        return ServiceMessages(*other).sendServiceMessage(to, text, pdaId());
    }
    void refresh() { timers.advance(5000); }
    // Counts exact matches in the database rather than in the loaded inbox, so a note written
    // twice would give 2.
    int notesTitled(const QString& text) {
        int found = 0;
        const Json inbox = ServiceMessages(*store).serviceMessages();
        for (const Json& note : inbox.at("messages"))
            found += note.at("text") == text.toStdString() ? 1 : 0;
        return found;
    }
    // A file that cannot be opened gives an empty array. A test that expects "{}" therefore also
    // proves that the file is there and was rewritten with nothing pending.
    QByteArray pendingFile() {
        QFile file(notes().file());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void setOption(const char* key, const Json& value) {
        TpvOperations(*store).setTpvOption(QString::fromLatin1(key), value);
    }

    test::ManualTimers timers;
    std::unique_ptr<PosStore> other;
    int sounds = 0;
    QStringList opened;
};

} // namespace

TEST_F(PosAppNotesTest, ASendLostAfterItsWriteIsConfirmedLaterAsOneNote) {
    // Throws once the note is already in the database, so the sender sees a failure for a write
    // that succeeded.
    state->services().notes().setAfterWrite([] { throw std::runtime_error("answer lost"); });
    test::awaitTask(notes().send(QStringLiteral("windows"), QStringLiteral("Sube hielo")));
    EXPECT_EQ(notes().error(), ServiceNotes::failureSentence);
    EXPECT_EQ(notesTitled(QStringLiteral("Sube hielo")), 1) << "the write itself went through";

    state->services().notes().setAfterWrite(nullptr);
    // A second ServiceNotes over the same file, identity and session key stands for the program
    // started again: it knows about the note only through what load() finds on disk.
    ServiceNotes again(
        [] { return true; },
        [this](QString method, Json arguments) { return state->services().notes().call(method, arguments); },
        notes().file(), [this] { return notes().identity(); }, [this] { return notes().sessionKey(); });
    again.load();
    ASSERT_TRUE(again.hasPending());
    test::awaitTask(again.retry());
    EXPECT_FALSE(again.error());
    EXPECT_EQ(pendingFile(), "{}");
    // Still one: the retry confirmed the note written before instead of adding another.
    EXPECT_EQ(notesTitled(QStringLiteral("Sube hielo")), 1);
}

TEST_F(PosAppNotesTest, ARecipientGoneSinceTheLastReadIsRefusedForGoodAndFreesTheNotes) {
    // Reads the inbox while the waiter is still active, so the send below starts from a list that
    // has since gone out of date.
    refresh();
    StaffOperations(*store).setEmployeeActive(waiterId, false);
    test::awaitTask(notes().send(QStringLiteral("employee:") + waiterId, QStringLiteral("Ven")));
    EXPECT_EQ(notes().error(), QStringLiteral("Destinatario no disponible."));
    // A refusal is final, unlike a lost answer: nothing is kept for a retry, and the next note can
    // go out at once.
    EXPECT_FALSE(notes().hasPending());
    EXPECT_EQ(pendingFile(), "{}");
    test::awaitTask(notes().send(QStringLiteral("windows"), QStringLiteral("Ven")));
    EXPECT_FALSE(notes().error());
    EXPECT_EQ(notesTitled(QStringLiteral("Ven")), 1);
}

TEST_F(PosAppNotesTest, AnotherEmployeeWaitsWhileAnUnconfirmedNoteIsPending) {
    state->services().notes().setAfterWrite([] { throw std::runtime_error("answer lost"); });
    test::awaitTask(notes().send(QStringLiteral("windows"), QStringLiteral("Primera")));
    state->services().notes().setAfterWrite(nullptr);
    signInAs(managerId);
    // The owner's unconfirmed note blocks this one, and the manager's retry below cannot settle it
    // either, because it belongs to the other employee's session.
    test::awaitTask(notes().send(QStringLiteral("windows"), QStringLiteral("Segunda")));
    test::awaitTask(notes().retry());
    EXPECT_EQ(notes().error(), ServiceNotes::failureSentence);
    EXPECT_TRUE(notes().hasPending());
    EXPECT_EQ(notesTitled(QStringLiteral("Segunda")), 0);
    signInAs(owner.id);
    test::awaitTask(notes().retry());
    EXPECT_FALSE(notes().hasPending());
    // The first attempt had already written the note, so the owner's retry must leave the count at
    // one.
    EXPECT_EQ(notesTitled(QStringLiteral("Primera")), 1);
}

TEST_F(PosAppNotesTest, ANoteForTheBarRingsOnceAndShowsTheBannerUntilHidden) {
    setOption(option::notasQueAvisan, "barra");
    arrive(QStringLiteral("Para mí"), QStringLiteral("employee:") + owner.id);
    refresh();
    EXPECT_EQ(PosAppNotifiers::instance().messagesUnread(), 1);
    EXPECT_FALSE(alert()) << "only notes to the bar ring";
    EXPECT_EQ(sounds, 0);

    arrive(QStringLiteral("Falta hielo"));
    refresh();
    // The second read finds the same note unread again and must not ring for it.
    refresh();
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->text, QStringLiteral("Falta hielo"));
    EXPECT_EQ(alert()->textSize, 30);
    EXPECT_EQ(sounds, 1) << "once per note";
    arrive(QStringLiteral("Mesa 4 pide la cuenta"));
    refresh();
    EXPECT_EQ(sounds, 2);
    EXPECT_EQ(alert()->count, 2);

    // Hides just the note on show, so the banner moves on to the other one. Hiding does not mark
    // anything as read.
    alert()->onHide();
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->text, QStringLiteral("Mesa 4 pide la cuenta"));
    alert()->onHide();
    EXPECT_FALSE(alert());
    // The next sign-in sees them again, without ringing.
    signInAs(managerId);
    signInAs(owner.id);
    refresh();
    ASSERT_TRUE(alert());
    // Two and not three: the note addressed to the owner is unread as well, but does not count for
    // the banner under this option.
    EXPECT_EQ(alert()->count, 2);
    EXPECT_EQ(sounds, 2);
}

TEST_F(PosAppNotesTest, WithoutTheLargeAlertOnlyTheBadgeCounts) {
    setOption(option::notasAvisoGrande, false);
    arrive(QStringLiteral("Hola"));
    refresh();
    EXPECT_EQ(PosAppNotifiers::instance().messagesUnread(), 1);
    EXPECT_FALSE(alert());
    // The option removes the banner and leaves the sound.
    EXPECT_EQ(sounds, 1);
}

TEST_F(PosAppNotesTest, ALockTakesTheBannerAndItsActionsAway) {
    arrive(QStringLiteral("Hola"));
    refresh();
    ASSERT_TRUE(alert());
    // A copy, because the lock clears the alert while a banner already drawn could still call its
    // actions.
    const IncomingNoteAlert shown = *alert();
    QFutureInterface<void> grid;
    grid.reportStarted();
    state->wiring().gridOpener = [&grid](AccessPurpose, bool, QList<Employee>) -> QCoro::Task<void> {
        // Keeps the grid open until the test reports it finished, so the checks below run with the
        // terminal locked.
        co_await grid.future();
    };
    auto locking = state->suspendSession();
    EXPECT_FALSE(alert());
    shown.onOpen();
    shown.onHide();
    test::awaitTask(shown.onRead());
    EXPECT_TRUE(opened.isEmpty());
    refresh();
    EXPECT_FALSE(alert());
    // The sign-in comes before the grid closes, as with a real grid; suspendSession() resumes when
    // the opener returns and needs an employee by then.
    test::signIn(*store, owner.id);
    grid.reportFinished();
    test::awaitTask(std::move(locking));
    refresh();
    // The note is announced again, so the onRead() called under the lock did not mark it.
    EXPECT_TRUE(alert());
}

TEST_F(PosAppNotesTest, ReadingFromTheBannerMarksTheNoteOrOpensThePageWhenTheInboxStaysBusy) {
    arrive(QStringLiteral("Primera"));
    refresh();
    ASSERT_TRUE(alert());
    test::awaitTask(alert()->onRead());
    EXPECT_FALSE(alert());
    EXPECT_EQ(PosAppNotifiers::instance().messagesUnread(), 0);
    EXPECT_TRUE(opened.isEmpty());

    arrive(QStringLiteral("Segunda"));
    refresh();
    ASSERT_TRUE(alert());
    const IncomingNoteAlert shown = *alert();
    // The inbox's refresh hangs.
    QFutureInterface<void> stuck;
    stuck.reportStarted();
    // The captured QFutureInterface shares its state with `stuck`, so reportFinished() at the end
    // releases this call too.
    notes().call = [stuck](QString, Json) mutable -> QCoro::Task<Json> {
        co_await stuck.future();
        co_return Json::object();
    };
    refresh();
    ASSERT_TRUE(notes().busy());
    auto reading = shown.onRead();
    // Each step waits for the previous one to resume on the event loop.
    for (int step = 0; step < 59; ++step) {
        timers.advance(50);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(opened.isEmpty());
    timers.advance(50);
    ASSERT_EVENTUALLY(!opened.isEmpty());
    EXPECT_EQ(opened, QStringList{QStringLiteral("service-notes-route")});
    stuck.reportFinished();
}

TEST_F(PosAppNotesTest, TheDemoRefusesNotesWithItsOwnSentenceAndAnEmptyInbox) {
    arrive(QStringLiteral("Sube hielo"));
    store->setPublicDemo(true);
    refresh();
    EXPECT_EQ(notes().error(),
              QStringLiteral("La demo solo usa datos ficticios: no conecta dispositivos, no "
                             "imprime en papel ni abre el cajón. Puedes consultar las vistas "
                             "previas."));
    // The note that arrived earlier is still in the database; the demo shows none of it.
    EXPECT_TRUE(notes().inbox().empty());
    test::awaitTask(notes().send(QStringLiteral("windows"), QStringLiteral("Ven")));
    EXPECT_EQ(notes().error(),
              QStringLiteral("La demo solo usa datos ficticios: no conecta dispositivos, no "
                             "imprime en papel ni abre el cajón. Puedes consultar las vistas "
                             "previas."));
    // The demo's refusal is final too, so no note waits on disk to be sent later.
    EXPECT_FALSE(notes().hasPending());
}
