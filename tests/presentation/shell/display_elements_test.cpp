/*
 * Checks what the terminal shows around its pages: the clock, the place of a notice, the busy
 * spinner, the shortened allergen text and the screens that hide when the session changes. The
 * clock and feedback tests wait for the displayed state to change. The access tests open a store
 * on a temporary database and pass its access key to TerminalAccess, a shared instance. They must
 * pass the key again after each change of session, because the scopes are checked against it.
 */
#include "presentation/shell/access_scope.h"
#include "presentation/catalogue/allergen_label.h"
#include "presentation/shell/live_clock.h"
#include "presentation/shell/notices.h"
#include "presentation/shell/terminal_feedback.h"

#include "data/store/pos_store.h"
#include "support/store_fixture.h"
#include "support/temp_database.h"
#include "support/eventually.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gmock/gmock.h>

using namespace norvan;

TEST(LiveClock, TwentyFourHourClockWithLeadingZeros) {
    EXPECT_EQ(liveClockText(QDateTime(QDate(2026, 3, 1), QTime(9, 5, 3))), QStringLiteral("09:05:03"));
    EXPECT_EQ(liveClockText(QDateTime(QDate(2026, 3, 1), QTime(23, 59, 59))), QStringLiteral("23:59:59"));
    QDateTime now(QDate(2026, 3, 1), QTime(9, 5, 3));
    // The clock asks this function for the time and now is captured by reference, so moving now on
    // by one second is enough to change the text at a later refresh.
    LiveClock clock([&] { return now; });
    now = now.addSecs(1);
    ASSERT_EVENTUALLY_EQ(clock.text(), QStringLiteral("09:05:04"));
}

TEST(Notices, FailuresAndNoticesThatMustBeSeenGoToTheSnackBar) {
    struct Case {
        const char* text;
        bool failed;
        NoticePlace place;
    };
    // The first two cases differ only in the failed flag, which alone moves the notice to the
    // snack bar. The others did not fail, so their wording must take them there.
    for (const Case& c : {Case{"Mesa abierta", false, NoticePlace::appBar},
                          Case{"Mesa abierta", true, NoticePlace::snackBar},
                          Case{"Ticket IMPRESO", false, NoticePlace::snackBar},
                          Case{"Sin papel", false, NoticePlace::snackBar},
                          Case{"Resultado incierto", false, NoticePlace::snackBar},
                          Case{"Enviado sin confirmar", false, NoticePlace::snackBar},
                          Case{"Revisa la impresora", false, NoticePlace::snackBar},
                          Case{"Comprueba el cajón", false, NoticePlace::snackBar},
                          Case{"Actualizado a 0.22.3+101.", false, NoticePlace::snackBar}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(noticePlace({QString::fromUtf8(c.text), c.failed, 4000}), c.place);
    }
}

TEST(TerminalFeedback, NoticeWaitsBehindTheSpinnerAndTheSameTextDoesNotRestart) {
    FeedbackState state;
    using Shown = FeedbackState::Shown;
    EXPECT_EQ(state.shown(), Shown::nothing);
    state.setBusy(true);
    // Set while busy, the notice is kept but not shown until the spinner goes.
    state.setNotice(QStringLiteral("Guardado"), 300);
    EXPECT_EQ(state.shown(), Shown::busy);
    state.setBusy(false);
    EXPECT_EQ(state.shown(), Shown::notice);
    QTest::qWait(200);
    state.setNotice(QStringLiteral("Guardado"), 300); // same text: the first duration goes on
    // About 200 of the 300 ms are gone, so some 100 remain. Had the second call restarted the
    // notice, it would still be showing when this wait of 250 ms ends.
    ASSERT_EVENTUALLY_EQ_WITHIN(state.shown(), Shown::nothing, 250);
    state.setNotice(QStringLiteral("Otro aviso"), 300);
    EXPECT_EQ(state.shown(), Shown::notice);
}

TEST(AllergenLabel, CompactTextIsCutAfterTwoLines) {
    const QFont font;
    const QFontMetrics metrics(font);
    // The width is measured from the font in use, so the text needs more than two lines whatever
    // font the machine has.
    const int width = metrics.horizontalAdvance(QStringLiteral("Gluten, huevo y leche"));
    const QString text = QStringLiteral("Gluten, huevo y leche. Frutos secos, soja y apio. Mostaza, sésamo y sulfitos.");
    const QStringList lines = elidedLines(text, metrics, width, 2);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("…")));
    // A limit of 0 means no limit: the same text then takes at least three lines.
    EXPECT_GE(elidedLines(text, metrics, width, 0).size(), 3);
    EXPECT_EQ(elidedLines(QStringLiteral("Gluten"), metrics, width, 2), QStringList({QStringLiteral("Gluten")}));
}

TEST(AccessScopes, ContentFollowsTheSessionAndFormsCloseAfterAChange) {
    norvan::test::TempDatabase db;
    auto store = PosStore::open(db.path());
    norvan::test::addEmployee(store->database(), QStringLiteral("owner"), StaffRole::owner);
    norvan::test::signIn(*store, QStringLiteral("owner"));
    TerminalAccess::instance().set(store->accessKey());

    QLineEdit* typed = nullptr;
    // The scope calls this function to build its content, which sets typed; the pointer is used
    // only once the scope is shown and allowed.
    AccessScope scope(*store, {}, true, true, [&](QWidget* parent) {
        typed = new QLineEdit(parent);
        return typed;
    });
    scope.show();
    ASSERT_TRUE(scope.allowed());
    typed->setText(QStringLiteral("borrador"));

    bool closed = false;
    auto* form = new QLineEdit;
    // The draft is tied to the access key of this moment. When the key changes, the form is hidden
    // and disabled, but the callback runs only when the user presses the close button.
    TerminalDraftScope draft(store->accessKey(), form, [&] { closed = true; });
    draft.show();
    EXPECT_TRUE(form->isVisible());

    // Signing out changes the store's key, and the next line hands the new one to the scopes.
    store->setActor(std::nullopt);
    TerminalAccess::instance().set(store->accessKey());
    EXPECT_FALSE(scope.allowed());
    EXPECT_FALSE(typed->isVisible());
    EXPECT_EQ(scope.findChild<QLabel*>(QStringLiteral("accessRestrictedText"))->text(),
              QStringLiteral("Esta pantalla necesita el PIN completo de la propiedad. El contenido permanece oculto."));
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->isEnabled());
    QTest::mouseClick(draft.findChild<QPushButton*>(QStringLiteral("sessionChangedClose")), Qt::LeftButton);
    EXPECT_TRUE(closed);

    // The same owner signs in again and finds the same editor with its text, so the content was
    // hidden and not built anew.
    norvan::test::signIn(*store, QStringLiteral("owner"));
    TerminalAccess::instance().set(store->accessKey());
    EXPECT_TRUE(typed->isVisible());
    EXPECT_EQ(typed->text(), QStringLiteral("borrador")) << "kept while hidden";
    // The instance outlives this test, so the key is cleared for the tests that follow.
    TerminalAccess::instance().set(QString());
}

TEST(AccessScopes, PermissionRefusalNamesThePermission) {
    norvan::test::TempDatabase db;
    auto store = PosStore::open(db.path());
    // Nobody is signed in, so both permissions are refused. A known key is named by its label, and
    // one without a label is quoted as it is.
    EXPECT_EQ(accessDecision(*store, QStringLiteral("editCatalogue"), false).refusal,
              QStringLiteral("Tu sesión no permite «Editar carta». El contenido permanece oculto."));
    EXPECT_EQ(accessDecision(*store, QStringLiteral("sinEtiqueta"), false).refusal,
              QStringLiteral("Tu sesión no permite «sinEtiqueta». El contenido permanece oculto."));
    EXPECT_FALSE(accessDecision(*store, QStringLiteral("editCatalogue"), false).allowed);
}
