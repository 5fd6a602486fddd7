/*
 * Runs WindowGuard through its close, update, menu and wake-up flows against an in-memory host and
 * screen. The main evidence is the ordered list of host method names that a flow leaves behind,
 * together with the prompts it asked. Flows are coroutines: a case either scripts the prompt's
 * answer and awaits the task, or keeps the task, acts while it is suspended and awaits it at the
 * end. Hooks are filled in per case and may look back at the guard to see which state they run in.
 */
#include "presentation/window/window_guard.h"

#include "domain/pos_exception.h"
#include "presentation/prompts/scripted_prompts.h"
#include "support/await_task.h"

#include <QCoro/QCoroSignal>
#include <QSignalSpy>
#include <QTest>
#include <QVariantMap>
#include <gmock/gmock.h>

using namespace norvan;

namespace {

// Replies are chosen in a fixed order: an absent host comes first, then a scripted reply, then the
// built-in fullscreen answers, and plain success for other names.
class FakeHost : public WindowHost {
public:
    QStringList calls;
    QMap<QString, WindowReply> replies;
    bool present = true;

    WindowReply call(const QString& method, const QVariant&) override {
        // Recorded before the presence check, so a call to an absent host still shows up in the
        // list.
        calls.append(method);
        if (!present)
            return {};
        // A scripted reply is not used up and returns before the fullscreen flag is touched, so it
        // answers every later call of that name as well.
        if (replies.contains(method))
            return replies[method];
        if (method == QLatin1String("getState") || method == QLatin1String("toggleFullscreen")) {
            // getState leaves the flag alone and toggleFullscreen flips it. From the initial true,
            // the first toggle reports false.
            fullscreen = method == QLatin1String("getState") ? fullscreen : !fullscreen;
            return {WindowReply::Status::success,
                    QVariantMap{{QStringLiteral("fullscreen"), fullscreen}},
                    {},
                    {}};
        }
        return {WindowReply::Status::success, {}, {}, {}};
    }
    bool fullscreen = true;
};

// Stands in for the page stack and the menu. It shares the prompts with the guard, so closing the
// top page can answer an open question.
class FakeScreen : public QObject, public GuardScreen {
    Q_OBJECT
public:
    explicit FakeScreen(ScriptedPrompts& prompts) : m_prompts(prompts) {}
    bool above = false;
    int topClosed = 0;
    bool menuShown = false;
    std::optional<QRect> menuAt;

    bool hasPageStack() const override { return true; }
    bool pagesAboveHome() const override { return above; }
    void closeTopPage() override {
        ++topClosed;
        // An open prompt counts as the top page, so closing it means "no". This is the path by
        // which Escape ends a confirmation. Without the check, an answer would be given when
        // nobody is asking.
        if (m_prompts.waiting())
            m_prompts.answer(false);
    }
    QCoro::Task<std::optional<WindowAction>> showMenu(QRect under, bool) override {
        menuShown = true;
        menuAt = under;
        // The task stays suspended here until menuAnswered is emitted. An invalid QVariant means
        // the menu was dismissed and becomes nullopt; otherwise the variant carries the
        // WindowAction as an int.
        const QVariant choice = co_await qCoro(this, &FakeScreen::menuAnswered);
        menuShown = false;
        if (!choice.isValid())
            co_return std::nullopt;
        co_return std::optional<WindowAction>(WindowAction(choice.toInt()));
    }
    void dismissMenu() override {
        // Emits only while a menu is waiting, so dismissing twice or without a menu does nothing.
        if (menuShown)
            Q_EMIT menuAnswered(QVariant());
    }
    // Completes at once, so no flow in these cases depends on a real frame being drawn.
    QCoro::Task<void> nextFrame() override { co_return; }
    void requestFrame() override {}

Q_SIGNALS:
    void menuAnswered(QVariant choice);

private:
    ScriptedPrompts& m_prompts;
};

// Members are built in declaration order and the guard takes references to the ones before it, so
// it has to stay last. The cases assign hooks after construction and count on the guard seeing
// them.
struct Guarded {
    FakeHost host;
    ScriptedPrompts prompts;
    FakeScreen screen{prompts};
    ShellHooks hooks;
    WindowGuard guard{host, screen, prompts, hooks};

    // The handshake is finished here, so host.calls already holds getState and ready. Cases that
    // compare the whole list clear it first.
    Guarded() { test::awaitTask(guard.connectHost()); }
};

} // namespace

TEST(WindowGuard, ReadyOnlyAfterTheHostAnsweredAndWithoutHostNothingIsGuarded) {
    Guarded connected;
    EXPECT_EQ(connected.host.calls, QStringList({QStringLiteral("getState"), QStringLiteral("ready")}));
    EXPECT_TRUE(connected.guard.connected());
    EXPECT_TRUE(connected.guard.fullscreen());

    FakeHost missing;
    missing.present = false;
    ScriptedPrompts prompts;
    FakeScreen screen(prompts);
    ShellHooks hooks;
    WindowGuard alone(missing, screen, prompts, hooks);
    test::awaitTask(alone.connectHost());
    // The unanswered getState ends the handshake: ready is not sent, and afterwards F11 is left
    // unhandled and the menu cannot open.
    EXPECT_EQ(missing.calls, QStringList({QStringLiteral("getState")}));
    EXPECT_FALSE(alone.keyPressed(Qt::Key_F11));
    EXPECT_FALSE(alone.canOpenMenu());
}

// Three ways for a close to come to nothing, each of which must end in exactly one cancelClose.
// TerminalHost keeps a close pending until then and would not ask the application again.
TEST(WindowGuard, EveryCloseThatDoesNotCloseCancelsItAtTheHost) {
    struct Case {
        const char* name;
        std::optional<QString> blocker;
        bool pagesOpen;
        QVariant answer;
        QString title;
    };
    // The last case scripts true on purpose: the notice about open pages offers only "Seguir
    // trabajando", so even a positive answer must not close.
    const QList<Case> cases{
        {"answered no", std::nullopt, false, false, QStringLiteral("¿Cerrar Norvan?")},
        {"blocked by the main screen", QStringLiteral("Hay un cobro en curso."), false, false,
         QStringLiteral("Antes de salir")},
        {"a dialog is open", std::nullopt, true, true, QStringLiteral("Antes de salir")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Guarded g;
        bool prepared = false;
        g.hooks.exitBlocker = [&] { return c.blocker; };
        g.hooks.prepareExit = [&]() -> QCoro::Task<void> {
            prepared = true;
            co_return;
        };
        g.screen.above = c.pagesOpen;
        g.prompts.script(c.answer);
        g.host.calls.clear();
        test::awaitTask(g.guard.requestClose());
        ASSERT_EQ(g.prompts.asked().size(), 1);
        EXPECT_EQ(g.prompts.asked()[0].title, c.title);
        // The title tells the notice from the real question. With a blocker the text is the
        // blocker's own sentence; in the open-pages case the blocker is nullopt and value_or falls
        // back to openPagesSentence().
        if (c.title == QLatin1String("Antes de salir")) {
            EXPECT_EQ(g.prompts.asked()[0].buttons, QStringList({QStringLiteral("Seguir trabajando")}));
            EXPECT_EQ(g.prompts.asked()[0].text, c.blocker.value_or(WindowGuard::openPagesSentence()));
        }
        EXPECT_EQ(g.host.calls, QStringList({QStringLiteral("cancelClose")}));
        EXPECT_FALSE(prepared);
        EXPECT_FALSE(g.guard.closeRequested());
    }
}

TEST(WindowGuard, ConfirmedClosePreparesThenClosesAndAFailureKeepsTheTerminal) {
    {
        Guarded g;
        QStringList order;
        g.hooks.prepareExit = [&]() -> QCoro::Task<void> {
            // Captures closing() at the moment the hook runs, which proves the guard enters the
            // closing state before preparation and not after it.
            order.append(g.guard.closing() ? QStringLiteral("prepare while closing")
                                           : QStringLiteral("prepare"));
            co_return;
        };
        g.hooks.exitNote = [] { return QStringLiteral("Quedan 2 tickets por imprimir."); };
        g.prompts.script(true);
        g.host.calls.clear();
        test::awaitTask(g.guard.requestClose());
        // The note is added to the end of the question, set apart by a blank line.
        EXPECT_TRUE(g.prompts.asked()[0].text.endsWith(QStringLiteral("\n\nQuedan 2 tickets por imprimir.")));
        EXPECT_EQ(order, QStringList({QStringLiteral("prepare while closing")}));
        EXPECT_EQ(g.host.calls, QStringList({QStringLiteral("close")}));
        EXPECT_EQ(g.prompts.asked()[0].buttons,
                  QStringList({QStringLiteral("Cerrar Norvan"), QStringLiteral("Seguir trabajando")}));
    }
    // Both failures come after the user's yes: either the hook throws, or the hook succeeds and
    // the host answers close with an error. Each must lead to a second prompt and leave the guard
    // usable.
    for (const bool preparationFails : {true, false}) {
        SCOPED_TRACE(preparationFails ? "preparation failed" : "host refused close");
        Guarded g;
        g.hooks.prepareExit = [&]() -> QCoro::Task<void> {
            // A plain std::runtime_error rather than a PosException, so the guard has to cope with
            // exceptions of other types too.
            if (preparationFails)
                throw std::runtime_error("printer busy");
            co_return;
        };
        if (!preparationFails)
            g.host.replies[QStringLiteral("close")] = {WindowReply::Status::error,
                                                       {},
                                                       QStringLiteral("confirmation"),
                                                       QStringLiteral("Falta la confirmación de salida.")};
        // Answers are used in the order of the prompts: true confirms the exit, and the empty one
        // dismisses the failure notice.
        g.prompts.script(true);
        g.prompts.script(QVariant());
        g.host.calls.clear();
        test::awaitTask(g.guard.requestClose());
        ASSERT_EQ(g.prompts.asked().size(), 2);
        EXPECT_EQ(g.prompts.asked()[1].title, QStringLiteral("No se ha cerrado Norvan"));
        EXPECT_EQ(g.prompts.asked()[1].buttons, QStringList({QStringLiteral("Entendido")}));
        // Only the last call is compared because the lists differ: a host that refuses has already
        // received close before cancelClose.
        EXPECT_EQ(g.host.calls.last(), QStringLiteral("cancelClose"));
        EXPECT_FALSE(g.guard.closing());
        EXPECT_FALSE(g.guard.closeRequested());
    }
}

TEST(WindowGuard, DuringTheConfirmationEscapeAnswersNoAndOtherExitsAreRefused) {
    Guarded g;
    // No answer is scripted, so the flow stays suspended at the prompt while the rest of the case
    // acts on it.
    auto flow = g.guard.requestClose(); // waits for the answer
    ASSERT_TRUE(g.prompts.waiting());
    g.guard.hostCall(QStringLiteral("requestClose"), {}); // a second request is dropped
    EXPECT_EQ(g.prompts.asked().size(), 1);
    EXPECT_THROW(test::awaitTask(g.guard.closeForUpdate({})), PosException);
    // The check above already proves that it throws; this second attempt exists to read the
    // message, and it also shows that a refusal does not disturb the running flow.
    try {
        test::awaitTask(g.guard.closeForUpdate({}));
    } catch (const PosException& refusal) {
        EXPECT_EQ(refusal.message(), QStringLiteral("Ya hay una salida en curso."));
    }
    EXPECT_FALSE(g.guard.keyPressed(Qt::Key_F11));
    g.host.calls.clear();
    // Escape reaches closeTopPage, which answers the prompt with false. The flow then ends like
    // any other "no", with one cancelClose.
    EXPECT_TRUE(g.guard.keyPressed(Qt::Key_Escape));
    test::awaitTask(std::move(flow));
    EXPECT_EQ(g.screen.topClosed, 1);
    EXPECT_EQ(g.host.calls, QStringList({QStringLiteral("cancelClose")}));
    EXPECT_FALSE(g.guard.keyPressed(Qt::Key_Escape)) << "outside a close flow Escape is the pages' own";
}

// Four stages at which an update close can end: blocked before the host is asked, refused by the
// host, failed in the install step, and completed. cancelClose belongs only to the third, where
// beginUpdateClose had succeeded.
TEST(WindowGuard, UpdateCloseChecksTheBlockerFirstAndCancelsOnlyWhatWasBegun) {
    {
        Guarded g;
        g.hooks.exitBlocker = [] {
            return std::optional<QString>(QStringLiteral("Termina el cobro antes."));
        };
        g.host.calls.clear();
        bool installed = false;
        try {
            test::awaitTask(g.guard.closeForUpdate([&]() -> QCoro::Task<void> {
                installed = true;
                co_return;
            }));
            ADD_FAILURE() << "the blocker did not stop the update";
        } catch (const PosException& refusal) {
            EXPECT_EQ(refusal.message(), QStringLiteral("Termina el cobro antes."));
        }
        // The blocker is consulted before beginUpdateClose, so there is nothing at the host to
        // cancel.
        EXPECT_TRUE(g.host.calls.isEmpty());
        EXPECT_FALSE(installed);
    }
    {
        Guarded g;
        g.host.replies[QStringLiteral("beginUpdateClose")] = {
            WindowReply::Status::error,
            {},
            QStringLiteral("not-ready"),
            QStringLiteral("Norvan todavía no está preparada para salir.")};
        g.host.calls.clear();
        EXPECT_THROW(test::awaitTask(g.guard.closeForUpdate({})), PosException);
        EXPECT_EQ(g.host.calls, QStringList({QStringLiteral("beginUpdateClose")}));
        EXPECT_FALSE(g.guard.closing());
    }
    {
        Guarded g;
        g.host.calls.clear();
        bool coverShown = false;
        EXPECT_THROW(test::awaitTask(g.guard.closeForUpdate([&]() -> QCoro::Task<void> {
                         // Read inside the install step, because both flags must be set while it
                         // runs and cleared again once it has failed.
                         coverShown = g.guard.closing() && g.guard.updating();
                         // The co_return below is never reached but makes the lambda a coroutine,
                         // so the exception is kept in the task and appears when it is awaited
                         // instead of leaving the call itself.
                         throw PosException(QStringLiteral("El instalador no es válido."));
                         co_return;
                     })),
                     PosException);
        EXPECT_TRUE(coverShown);
        EXPECT_EQ(g.host.calls,
                  QStringList({QStringLiteral("beginUpdateClose"), QStringLiteral("cancelClose")}));
        EXPECT_FALSE(g.guard.closing() || g.guard.updating() || g.guard.closeRequested());
    }
    {
        Guarded g;
        g.screen.above = true; // open pages do not stop an update
        g.host.calls.clear();
        test::awaitTask(g.guard.closeForUpdate([]() -> QCoro::Task<void> { co_return; }));
        EXPECT_EQ(g.host.calls, QStringList({QStringLiteral("beginUpdateClose"), QStringLiteral("close")}));
    }
}

TEST(WindowGuard, MenuChoicesAndACloseRequestWhileTheMenuIsOpen) {
    Guarded g;
    auto menu = g.guard.openMenu(std::nullopt);
    ASSERT_TRUE(g.screen.menuShown);
    // Without a rectangle from the caller the guard supplies this one as the menu's anchor.
    EXPECT_EQ(g.screen.menuAt, QRect(16, 0, 56, 56));
    test::awaitTask(g.guard.openMenu(std::nullopt)); // a second opening does nothing
    g.host.calls.clear();
    // Emitting the signal plays the user's choice and resumes the suspended showMenu.
    Q_EMIT g.screen.menuAnswered(int(WindowAction::exit));
    test::awaitTask(std::move(menu));
    EXPECT_EQ(g.host.calls, QStringList({QStringLiteral("requestClose")})) << "exit only asks the host";

    g.host.calls.clear();
    auto toggle = g.guard.openMenu(QRect(10, 10, 40, 40));
    Q_EMIT g.screen.menuAnswered(int(WindowAction::toggle));
    test::awaitTask(std::move(toggle));
    EXPECT_FALSE(g.guard.fullscreen());

    // A close request has to dismiss the open menu first. dismissMenu sends an invalid choice, the
    // menu task ends without an action, and cancelClose from the scripted "no" is the only host
    // call.
    auto interrupted = g.guard.openMenu(std::nullopt);
    g.prompts.script(false);
    g.host.calls.clear();
    test::awaitTask(g.guard.requestClose());
    test::awaitTask(std::move(interrupted));
    EXPECT_FALSE(g.screen.menuShown);
    EXPECT_EQ(g.prompts.asked().size(), 1);
    EXPECT_EQ(g.host.calls, QStringList({QStringLiteral("cancelClose")}));
}

// Expected wakes come from both sources, host calls and application state changes. They are
// compared as "reason nativeMs lockedMs".
TEST(WindowGuard, WakeUpsReachTheMainScreenExceptWhileClosing) {
    Guarded g;
    QStringList wakes;
    g.hooks.wakeRecovery = [&](const QString& reason, qint64 nativeMs, qint64 lockedMs) {
        wakes.append(QStringLiteral("%1 %2 %3").arg(reason).arg(nativeMs).arg(lockedMs));
    };
    g.guard.hostCall(QStringLiteral("resume"),
                     QVariantMap{{QStringLiteral("reason"), QStringLiteral("unlock")},
                                 {QStringLiteral("nativeMs"), 40},
                                 {QStringLiteral("lockedMs"), 9000}});
    // A reason that is not a string becomes "unknown", and times missing from the map count as 0.
    g.guard.hostCall(QStringLiteral("resume"), QVariantMap{{QStringLiteral("reason"), 3}});
    // Only a return from Hidden counts as "restore". Going from Inactive to Active is a mere
    // change of focus and adds nothing.
    g.guard.lifecycleChanged(Qt::ApplicationHidden);
    g.guard.lifecycleChanged(Qt::ApplicationActive);
    g.guard.lifecycleChanged(Qt::ApplicationInactive);
    g.guard.lifecycleChanged(Qt::ApplicationActive);
    EXPECT_EQ(wakes, QStringList({QStringLiteral("unlock 40 9000"), QStringLiteral("unknown 0 0"),
                                  QStringLiteral("restore 0 0")}));

    // The hook runs while the guard is closing, so this resume must be swallowed and the count
    // stays at 3.
    g.hooks.prepareExit = [&]() -> QCoro::Task<void> {
        g.guard.hostCall(QStringLiteral("resume"),
                         QVariantMap{{QStringLiteral("reason"), QStringLiteral("system")}});
        co_return;
    };
    g.prompts.script(true);
    test::awaitTask(g.guard.requestClose());
    EXPECT_EQ(wakes.size(), 3);
}

#include "window_guard_test.moc"
