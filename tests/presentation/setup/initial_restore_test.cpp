/*
 * Tests the restoring of a backup copy into a new installation, from the summary text up to the
 * restart of the program. A shared fixture makes a real copy, a file that is no database and an
 * empty target store. The tests above it drive the model and the page with an injected restore
 * callback, then the whole main screen with a recorded restart. The path is the same throughout:
 * choosing a file prepares the copy, a PIN is typed, and the restore checks it. A wrong PIN leaves
 * the prepared copy ready for another try, and prompts are answered from a script queued before
 * they open.
 */
#include "data/staff/staff_operations.h"
#include "data/store/pos_store.h"
#include "domain/pos_exception.h"
#include "presentation/main/fixed_buttons_bar.h"
#include "presentation/main/pos_app.h"
#include "presentation/prompts/scripted_prompts.h"
#include "presentation/setup/initial_restore_page.h"
#include "presentation/window/terminal_window.h"
#include "services/backup/initial_backup_restore.h"
#include "support/await_task.h"
#include "support/eventually.h"
#include "support/refusal.h"
#include "support/silent_host.h"
#include "support/store_fixture.h"
#include "support/temp_database.h"
#include "support/window_probe.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <SQLiteCpp/Database.h>
#include <gmock/gmock.h>

using namespace norvan;

namespace {

// This PIN belongs to the copy's owner; the store that receives the copy has not been set up and
// has no owner of its own.
const QString kCopyOwnerPin = QStringLiteral("246810");

// A bar's verified copy in a folder of its own, and a new installation's empty store.
struct CopyAndEmptyStore {
    // The source bar lives only in the inner block, so its store is released before the empty one
    // is opened. Its setup has to be awaited first, because the sign-in takes the first employee,
    // whom the setup creates.
    CopyAndEmptyStore() {
        {
            auto bar = PosStore::open(source.path());
            test::awaitTask(bar->setup(QStringLiteral("Bar Luna"), QStringLiteral("Olga"), kCopyOwnerPin));
            test::signIn(*bar, StaffOperations(*bar).employees().first().id);
            copy = source.filePath(QStringLiteral("copia.sqlite"));
            bar->backup(copy);
        }
        // The name ends in an extension the file prompt accepts, so the refusal must come from
        // reading the contents. The text reaches the disk when the QFile closes at the end of this
        // constructor, before a test can choose the file.
        notACopy = source.filePath(QStringLiteral("notas.db"));
        QFile text(notACopy);
        text.open(QIODevice::WriteOnly);
        text.write("no es una base");
        store = PosStore::open(temp.path());
    }

    // Members are destroyed in reverse order, so the store closes before the temporary databases
    // go. Keep store declared after temp.
    test::TempDatabase source;
    test::TempDatabase temp;
    QString copy;
    QString notACopy;
    std::unique_ptr<PosStore> store;
    ScriptedPrompts prompts;
};

// GoogleTest builds a new fixture object for each test, so a restore in one test cannot change the
// copy or the store of another.
class InitialRestoreModelTest : public testing::Test, public CopyAndEmptyStore {};

} // namespace

TEST(InitialCopySummary, LinesFollowTheDescription) {
    CopyDescription copy;
    copy.businessName = QStringLiteral("Bar Luna");
    copy.receiptCount = 0;
    copy.openOrderCount = 2;
    copy.activeEmployeeCount = 3;
    // With no receipts there is no date line, and both the last ticket and the last closure read
    // "ninguno": six lines in all.
    const QStringList empty = initialCopySummaryLines(copy, QStringLiteral("copia.sqlite"));
    EXPECT_EQ(empty,
              (QStringList{
                  QStringLiteral("Copia comprobada · copia.sqlite"),
                  QStringLiteral("Establecimiento: Bar Luna"),
                  QStringLiteral("0 tickets · 2 cuentas abiertas · 3 empleados activos"),
                  QStringLiteral("Último ticket: ninguno"),
                  QStringLiteral("Último cierre Z: ninguno"),
                  QStringLiteral("Se incluyen carta, tarifas, plano, ajustes e historial. Una copia antigua "
                                 "no contiene lo registrado después."),
              }));
    // With 1 in each count, both the nouns and their adjectives turn singular.
    copy.receiptCount = 1;
    copy.openOrderCount = 1;
    copy.activeEmployeeCount = 1;
    EXPECT_EQ(initialCopySummaryLines(copy, QStringLiteral("copia.sqlite")).at(2),
              QStringLiteral("1 ticket · 1 cuenta abierta · 1 empleado activo"));

    copy.isTraining = true;
    copy.receiptCount = 12;
    copy.lastReceiptNumber = QStringLiteral("T-000012");
    copy.lastReceiptAt = QStringLiteral("2026-03-20T11:00:00.000Z");
    copy.lastClosureNumber = QStringLiteral("Z-0004");
    // The training notice goes in at index 2 and the date at 5. The last ticket therefore moves
    // from 3 to 4 and the last closure from 4 to 6.
    const QStringList full = initialCopySummaryLines(copy, QStringLiteral("copia.sqlite"));
    EXPECT_EQ(full[2], QStringLiteral("BASE DE FORMACIÓN"));
    EXPECT_EQ(full[4], QStringLiteral("Último ticket: T-000012"));
    // Just the prefix is compared, so the test does not depend on how the UTC instant is written
    // out.
    EXPECT_TRUE(full[5].startsWith(QStringLiteral("Fecha: "))) << full[5].toStdString();
    EXPECT_EQ(full[6], QStringLiteral("Último cierre Z: Z-0004"));
}

TEST_F(InitialRestoreModelTest, ChoosingCopiesAndCheckingThePin) {
    int restores = 0;
    // The callback counts its calls. That tells a PIN the model turns down by itself from one that
    // reaches the prepared copy and is refused there.
    InitialRestoreModel model(
        *store, prompts,
        [&](std::shared_ptr<InitialBackupRestore> prepared, QString pin) -> QCoro::Task<void> {
            ++restores;
            co_await prepared->restore(pin);
        });
    // A cancelled prompt leaves the page as it was.
    prompts.script(QVariant());
    test::awaitTask(model.chooseCopy());
    EXPECT_FALSE(model.busy());
    EXPECT_FALSE(model.prepared());
    EXPECT_EQ(model.error(), std::nullopt);
    ASSERT_EQ(prompts.files().size(), 1);
    EXPECT_EQ(prompts.files().first().confirmLabel, QStringLiteral("Revisar copia"));
    EXPECT_EQ(prompts.files().first().types.first().extensions, (QStringList{"sqlite", "db"}));

    prompts.script(QStringList{copy});
    test::awaitTask(model.chooseCopy());
    ASSERT_TRUE(model.prepared());
    EXPECT_EQ(model.chooseLabel(), QStringLiteral("Elegir otra copia"));
    EXPECT_TRUE(model.canRestore());

    // Five digits, letters and thirteen digits all fail the model's own check of 6 to 12 digits,
    // so the callback is not reached and restores stays at 0.
    for (const char* typed : {"12345", "abcdef", "1234567890123"}) {
        model.setPin(QString::fromLatin1(typed));
        test::awaitTask(model.restore());
        EXPECT_EQ(model.error(), QStringLiteral("Introduce el PIN completo de Administración de la copia."));
    }
    EXPECT_EQ(restores, 0);
    // Six digits pass the format check, so this PIN goes on to the copy and restores becomes 1.
    // The refusal's text is shown as it is, the PIN is emptied, and the prepared copy stays for
    // the next attempt.
    model.setPin(QStringLiteral("000000"));
    test::awaitTask(model.restore());
    EXPECT_EQ(model.error(), QStringLiteral("PIN incorrecto."));
    EXPECT_EQ(model.pin(), QString());
    EXPECT_EQ(restores, 1);
    EXPECT_FALSE(model.done());

    // A second file disposes of the first preparation; when it fails, no copy is shown.
    const std::shared_ptr<InitialBackupRestore> first = model.prepared();
    // The local pointer, first, keeps the old preparation alive after the model lets go of it. The
    // call below can then show that it was disposed of and not merely released: even the right PIN
    // is refused.
    prompts.script(QStringList{notACopy});
    test::awaitTask(model.chooseCopy());
    EXPECT_FALSE(model.prepared());
    EXPECT_EQ(model.error(), InitialRestoreModel::checkFailure);
    EXPECT_EQ(model.pin(), QString());
    EXPECT_EQ(test::refusalOf([&] { test::awaitTask(first->restore(kCopyOwnerPin)); }),
              QStringLiteral("Vuelve a seleccionar y revisar la copia."));
}

TEST_F(InitialRestoreModelTest, TheCopyCardStandsAboveThePinOnANarrowPage) {
    InitialRestorePage page(*store, prompts,
                            [](std::shared_ptr<InitialBackupRestore>, QString) -> QCoro::Task<void> {
                                // The co_return after this line is never reached, but it makes the
                                // lambda a coroutine. The exception then travels in the task to
                                // whoever awaits it instead of leaving the call itself.
                                throw PosException(QStringLiteral("PIN incorrecto."));
                                co_return;
                            });
    prompts.script(QStringList{copy});
    test::awaitTask(page.model().chooseCopy());
    ASSERT_TRUE(page.copyBlock());
    // The page's own threshold picks the expectation for each width. If it moved so that both
    // widths fell on one side, one of the two layouts would go untested.
    for (const int width : {1280, 800}) {
        SCOPED_TRACE(width);
        page.resize(width, 800);
        page.show();
        // The new size has to be laid out before positions are read, or the widgets would still
        // report the old ones.
        QCoreApplication::processEvents();
        const test::WindowProbe block{*page.copyBlock()};
        auto* card = block.find(QStringLiteral("initial-copy-summary"));
        auto* pin = block.find(QStringLiteral("initial-restore-pin"));
        ASSERT_TRUE(card && pin);
        // Both points are mapped to the page, because positions relative to different parents
        // could not be compared.
        const QPoint cardAt = card->mapTo(&page, QPoint());
        const QPoint pinAt = pin->mapTo(&page, QPoint());
        if (width >= InitialRestorePage::sideBySideWidth)
            EXPECT_LT(cardAt.x(), pinAt.x());
        else
            EXPECT_LT(cardAt.y() + card->height(), pinAt.y());
    }

    // A wrong PIN says so under the pad and empties it; the card and the pad stay where they were.
    page.resize(1280, 800);
    QCoreApplication::processEvents();
    const test::WindowProbe block{*page.copyBlock()};
    QWidget* card = block.find(QStringLiteral("initial-copy-summary"));
    auto* field = block.find<QLineEdit>(QStringLiteral("initial-restore-pin"));
    ASSERT_TRUE(card && field);
    const QPoint cardBefore = card->mapTo(&page, QPoint());
    const QPoint pinBefore = field->mapTo(&page, QPoint());
    // The restore reads the PIN from the model. The field is filled as well, so that finding it
    // empty afterwards proves that it was cleared.
    page.model().setPin(QStringLiteral("000000"));
    field->setText(QStringLiteral("000000"));
    test::awaitTask(page.model().restore());
    QCoreApplication::processEvents();
    EXPECT_TRUE(block.shown(QStringLiteral("initial-restore-pin-error")));
    EXPECT_EQ(block.find<QLabel>(QStringLiteral("initial-restore-pin-error"))->text(),
              QStringLiteral("PIN incorrecto."));
    EXPECT_EQ(field->text(), QString());
    // The error text must find its place without pushing the card or the field, so both positions
    // have to be exactly those from before the attempt.
    EXPECT_EQ(card->mapTo(&page, QPoint()), cardBefore);
    EXPECT_EQ(field->mapTo(&page, QPoint()), pinBefore);
}

namespace {

// The main screen of the empty installation with scripted prompts and a recorded restart.
class FirstStartRestoreTest : public testing::Test, public CopyAndEmptyStore {
protected:
    // Walks the program to a prepared copy, waiting for each screen before tapping on it. The file
    // answer is scripted before the tap that opens the prompt. A failed ASSERT in SetUp skips the
    // test body, so the tests can count on a prepared copy.
    void SetUp() override {
        app = new PosApp(*store, prompts);
        // The restart is recorded instead of carried out, so the test process goes on and can
        // check the path it was given.
        app->setRestart([this](const QString& path) { restartedOn = path; });
        window.navigator()->setHome(app);
        new FixedButtonsBar(window.fixedButtonsLayer(), *window.navigator());
        window.resize(1280, 800);
        window.show();
        ASSERT_EVENTUALLY(ui.shown(QStringLiteral("setup-restore-backup")));
        ui.tap(QStringLiteral("setup-restore-backup"));
        ASSERT_EVENTUALLY(ui.find(QStringLiteral("initial-restore-page")));
        prompts.script(QStringList{copy});
        ui.tap(QStringLiteral("initial-choose-copy"));
        ASSERT_EVENTUALLY_WITHIN(page()->model().prepared(), 20000);
    }
    // Replacing the home screen and running the pending deleteLater calls lets the app go now. It
    // refers to the fixture's store and prompts, which are destroyed right after the test.
    void TearDown() override {
        window.navigator()->setHome(new QWidget);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    InitialRestorePage* page() const {
        return ui.find<InitialRestorePage>(QStringLiteral("initial-restore-page"));
    }
    // Goes through the field and the button as a person would. A failed ASSERT here returns from
    // this helper only, not from the test that called it.
    void restoreWith(const QString& pin) {
        auto* field = ui.find<QLineEdit>(QStringLiteral("initial-restore-pin"));
        ASSERT_TRUE(field);
        field->setText(pin);
        ui.tap(QStringLiteral("initial-confirm-restore"));
    }

    // Order matters in these members: the window needs the host, and the probe needs the window.
    test::SilentHost host;
    TerminalWindow window{host};
    test::WindowProbe ui{window};
    // A QPointer turns null when the app is deleted, so it cannot be left pointing at a dead
    // object.
    QPointer<PosApp> app;
    // Stays empty until a restart is asked for, which separates no restart from a restart on some
    // path.
    std::optional<QString> restartedOn;
};

} // namespace

TEST_F(FirstStartRestoreTest, TheRestoredCopyRestartsTheProgramOnTheLivePath) {
    restoreWith(QStringLiteral("000000"));
    ASSERT_EVENTUALLY_WITHIN(page()->model().error() == QStringLiteral("PIN incorrecto."), 20000);
    EXPECT_FALSE(restartedOn);
    // The wrong PIN is refused before the live store is closed, so the page can offer another try
    // without a restart.
    EXPECT_TRUE(store->isOpen());

    restoreWith(kCopyOwnerPin);
    ASSERT_EVENTUALLY_WITHIN(restartedOn, 20000);
    EXPECT_EQ(*restartedOn, QDir::cleanPath(temp.path()));
    EXPECT_TRUE(page()->model().done());
    // Once the copy is in place there is no way back to the setup; the restart is what follows.
    EXPECT_FALSE(ui.find<QAbstractButton>(QStringLiteral("initial-restore-back"))->isEnabled());
    // Reading the name from the live path shows that the file itself was replaced, since the empty
    // store never had a setup.
    EXPECT_EQ(PosStore::open(temp.path())->setting(QStringLiteral("businessName")),
              QStringLiteral("Bar Luna"));
}

TEST_F(FirstStartRestoreTest, AFailureAfterTheStopShowsTheDialogThenRestarts) {
    // A reader that keeps the log from being emptied is found only once the work has stopped.
    SQLite::Database reader(temp.path().toStdString(), SQLite::OPEN_READONLY);
    // BEGIN alone takes no lock in SQLite; the read starts with the first step of the statement.
    // Both the connection and the statement have to stay alive until the restore has failed.
    reader.exec("BEGIN");
    SQLite::Statement holding(reader, "SELECT key FROM settings");
    holding.executeStep();
    // This answers the failure dialog, which appears during the restore, so it must be queued
    // before the button is tapped.
    prompts.script(QVariant());
    restoreWith(kCopyOwnerPin);
    // The restart is expected after a failure too: by then the work has stopped, and the running
    // program cannot simply carry on.
    ASSERT_EVENTUALLY_WITHIN(restartedOn, 20000);
    ASSERT_FALSE(prompts.asked().isEmpty());
    EXPECT_EQ(prompts.asked().last().title, QStringLiteral("No se completó la restauración"));
    EXPECT_EQ(prompts.asked().last().text,
              QStringLiteral("La base en uso sigue abierta en otra conexión: no se ha restaurado."));
    EXPECT_TRUE(app->state().exiting());
}
