/*
 * Drives the on-screen keyboard of the terminal over a home page that holds one field of each
 * relevant kind. A finger tap or a call to open copies the field's text into a dialog on the
 * navigator; accepting writes text and selection back, while cancelling or a change of session
 * leaves the field alone. The physical-keyboard flag and the access value are shared between
 * tests, so the fixture sets them before each one and resets them afterwards. Opening and closing
 * are asynchronous, so the tests wait for the dialog or the focus before they go on.
 */
#include "presentation/input/terminal_flag.h"
#include "presentation/input/terminal_text_commit.h"
#include "presentation/input/touch_text_entry.h"
#include "presentation/prompts/terminal_keyboard.h"
#include "presentation/shell/navigator.h"
#include "presentation/shell/terminal_access.h"
#include "support/eventually.h"
#include "support/window_probe.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointingDevice>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gmock/gmock.h>

using namespace norvan;

namespace {

// A home page with fields of every kind under the keyboard layer.
class KeyboardLayer : public testing::Test {
protected:
    void SetUp() override {
        // Saved first because the access value outlives the test; TearDown puts it back.
        previousAccess = TerminalAccess::instance().value();
        TerminalAccess::instance().set(QStringLiteral("session-a"));
        terminalUsesPhysicalKeyboard().set(false);
        auto* home = new QWidget;
        auto* column = new QVBoxLayout(home);
        // The ampersand marks the shortcut letter in Qt; through the buddy link this label has to
        // name the field as plain "Nombre".
        auto* label = new QLabel(QStringLiteral("&Nombre"), home);
        name = new QLineEdit(home);
        label->setBuddy(name);
        column->addWidget(label);
        column->addWidget(name);
        notes = new QPlainTextEdit(home);
        notes->setAccessibleName(QStringLiteral("Notas"));
        column->addWidget(notes);
        password = new QLineEdit(home);
        password->setEchoMode(QLineEdit::Password);
        column->addWidget(password);
        readOnly = new QLineEdit(home);
        readOnly->setReadOnly(true);
        column->addWidget(readOnly);
        TouchTextEntryOptions ownOptions;
        ownOptions.label = QStringLiteral("Propio");
        own = new TouchTextEntry(ownOptions, home);
        column->addWidget(own);
        // The attribute sits on the parent, not on the field, so the target check has to look
        // further up than the field itself.
        auto* blocker = new QWidget(home);
        blocker->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* inner = new QVBoxLayout(blocker);
        blocked = new QLineEdit(blocker);
        inner->addWidget(blocked);
        column->addWidget(blocker);
        auto* commitField = new QLineEdit;
        committed = new TerminalTextCommit([this] { ++commits; }, commitField, home);
        wrapped = commitField;
        column->addWidget(committed);
        navigator.setHome(home);
        navigator.resize(1280, 800);
        layer = new QWidget(&navigator);
        keyboard = std::make_unique<TerminalKeyboard>(&navigator, navigator, layer);
        navigator.show();
        navigator.activateWindow();
        touch = QTest::createTouchDevice();
    }
    void TearDown() override {
        // Ends only if the requests really remove the sheets; a dialog that refused to close would
        // hang here.
        while (navigator.sheetCount() > 0)
            navigator.requestClose();
        // Goes before the flag and the access value change, so no live keyboard sees the reset.
        keyboard.reset();
        terminalUsesPhysicalKeyboard().set(false);
        TerminalAccess::instance().set(previousAccess);
    }
    // Null when no sheet is open and also when the top sheet is of another type, so tests can wait
    // on it.
    KeyboardDialog* dialog() const { return qobject_cast<KeyboardDialog*>(navigator.topSheet()); }
    void tapWithFinger(QWidget* field) {
        // Each temporary sequence sends its event when it is destroyed at the end of the
        // statement, so press and release arrive as two separate touch events.
        QTest::touchEvent(field, touch).press(0, field->rect().center(), field);
        QTest::touchEvent(field, touch).release(0, field->rect().center(), field);
    }
    QString title() const {
        return dialog() ? test::WindowProbe(*dialog()).text(QStringLiteral("promptTitle")) : QString();
    }

    QString previousAccess;
    Navigator navigator;
    QWidget* layer = nullptr;
    std::unique_ptr<TerminalKeyboard> keyboard;
    QPointingDevice* touch = nullptr;
    QLineEdit* name = nullptr;
    QPlainTextEdit* notes = nullptr;
    QLineEdit* password = nullptr;
    QLineEdit* readOnly = nullptr;
    TouchTextEntry* own = nullptr;
    QLineEdit* blocked = nullptr;
    QLineEdit* wrapped = nullptr;
    TerminalTextCommit* committed = nullptr;
    int commits = 0;
};

TEST_F(KeyboardLayer, OnlyPlainTextFieldsOfTheTopPageAreTargets) {
    const std::vector<std::pair<const char*, QWidget*>> yes = {{"a line", name}, {"a text box", notes}};
    const std::vector<std::pair<const char*, QWidget*>> no = {{"a password", password},
                                                              {"read-only", readOnly},
                                                              {"its own keyboard", own->field()},
                                                              {"pointer blocked", blocked}};
    for (const auto& [what, field] : yes)
        EXPECT_EQ(terminalKeyboardTarget(field, navigator), field) << what;
    for (const auto& [what, field] : no)
        EXPECT_EQ(terminalKeyboardTarget(field, navigator), nullptr) << what;
    EXPECT_EQ(terminalKeyboardLabel(name), QStringLiteral("Nombre"));
    EXPECT_EQ(terminalKeyboardLabel(notes), QStringLiteral("Notas"));
    // With neither buddy label nor accessible name, the generic wording is used.
    EXPECT_EQ(terminalKeyboardLabel(password), QStringLiteral("Escribir texto"));

    auto* over = new Sheet;
    over->setLayout(new QVBoxLayout);
    over->layout()->addWidget(new QLabel(QStringLiteral("Encima")));
    navigator.showSheet(over);
    EXPECT_EQ(terminalKeyboardTarget(name, navigator), nullptr) << "under a sheet";
}

TEST_F(KeyboardLayer, AFingerOpensItAMouseNeverAndTheButtonFollowsTheFocus) {
    name->setFocus();
    ASSERT_EVENTUALLY(name->hasFocus());
    ASSERT_EVENTUALLY(layer->isVisible());
    // A button that took focus would pull it out of the field being edited, and the layer follows
    // the focus.
    EXPECT_EQ(keyboard->button()->focusPolicy(), Qt::NoFocus);
    password->setFocus();
    ASSERT_EVENTUALLY(!layer->isVisible());

    QTest::mouseClick(name, Qt::LeftButton, {}, name->rect().center());
    ASSERT_EVENTUALLY(name->hasFocus());
    // Lets the event loop run for a moment, so a dialog opened late would still be caught.
    QTest::qWait(30);
    EXPECT_EQ(dialog(), nullptr);

    // Set to true first so that the false checked below can only come from the finger tap.
    terminalUsesPhysicalKeyboard().set(true);
    tapWithFinger(name);
    ASSERT_EVENTUALLY(dialog() != nullptr);
    EXPECT_EQ(title(), QStringLiteral("Teclado · Nombre"));
    EXPECT_FALSE(terminalUsesPhysicalKeyboard().value());
    EXPECT_TRUE(keyboard->dialogOpen());
    EXPECT_FALSE(layer->isVisible());
}

TEST_F(KeyboardLayer, AcceptWritesTextAndSelectionCancelAndAnotherSessionNothing) {
    name->setText(QStringLiteral("Mesa"));
    QStringList edits;
    // Qt emits textEdited for edits by the user and not for setText, so one entry shows the text
    // was written as input, once.
    QObject::connect(name, &QLineEdit::textEdited, [&edits](const QString& text) { edits.append(text); });

    QCoro::Task<void> opened = keyboard->open(name);
    ASSERT_EVENTUALLY(dialog() != nullptr);
    QLineEdit* copy = dialog()->entry()->field();
    EXPECT_EQ(copy->text(), QStringLiteral("Mesa"));
    copy->setText(QStringLiteral("Mesa 4"));
    // Position 5 of "Mesa 4" is the digit, so the selection to carry back is "4".
    copy->setSelection(5, 1);
    test::WindowProbe(*dialog()).find<QPushButton>(QStringLiteral("keyboardAccept"))->click();
    ASSERT_EVENTUALLY(!keyboard->dialogOpen());
    EXPECT_EQ(name->text(), QStringLiteral("Mesa 4"));
    EXPECT_EQ(name->selectedText(), QStringLiteral("4"));
    EXPECT_EQ(edits, QStringList({QStringLiteral("Mesa 4")})) << "written as typed input";
    ASSERT_EVENTUALLY(name->hasFocus());

    QCoro::Task<void> cancelled = keyboard->open(name);
    ASSERT_EVENTUALLY(dialog() != nullptr);
    dialog()->entry()->field()->setText(QStringLiteral("Otra"));
    test::WindowProbe(*dialog()).find<QPushButton>(QStringLiteral("keyboardCancel"))->click();
    ASSERT_EVENTUALLY(!keyboard->dialogOpen());
    EXPECT_EQ(name->text(), QStringLiteral("Mesa 4"));

    QCoro::Task<void> changed = keyboard->open(name);
    ASSERT_EVENTUALLY(dialog() != nullptr);
    dialog()->entry()->field()->setText(QStringLiteral("Ajena"));
    // The session changes while the dialog is open. Its title must change at once, and accept must
    // neither close it nor write, which is why the dialog is still there for the next check;
    // cancel remains the way out.
    TerminalAccess::instance().set(QStringLiteral("session-b"));
    EXPECT_EQ(title(), QStringLiteral("Sesión cambiada"));
    dialog()->accept();
    EXPECT_TRUE(test::WindowProbe(*dialog()).find<QPushButton>(QStringLiteral("keyboardAccept"))->isHidden());
    test::WindowProbe(*dialog()).find<QPushButton>(QStringLiteral("keyboardCancel"))->click();
    ASSERT_EVENTUALLY(!keyboard->dialogOpen());
    EXPECT_EQ(name->text(), QStringLiteral("Mesa 4"));
}

TEST_F(KeyboardLayer, AFieldInsideATextCommitSubmitsItsDialog) {
    QCoro::Task<void> opened = keyboard->open(wrapped);
    ASSERT_EVENTUALLY(dialog() != nullptr);
    dialog()->entry()->field()->setText(QStringLiteral("Tortilla"));
    // Accepting must also run the wrapper's commit callback, exactly once, besides filling the
    // field.
    dialog()->accept();
    ASSERT_EVENTUALLY(!keyboard->dialogOpen());
    EXPECT_EQ(static_cast<QLineEdit*>(wrapped)->text(), QStringLiteral("Tortilla"));
    EXPECT_EQ(commits, 1);
}

TEST_F(KeyboardLayer, TypedCharactersMarkThePhysicalKeyboard) {
    name->setFocus();
    ASSERT_EVENTUALLY(name->hasFocus());
    // Shift alone produces no text, so it must not count as typing; A does.
    QTest::keyClick(name, Qt::Key_Shift);
    EXPECT_FALSE(terminalUsesPhysicalKeyboard().value());
    QTest::keyClick(name, Qt::Key_A);
    EXPECT_TRUE(terminalUsesPhysicalKeyboard().value());
    EXPECT_EQ(name->text(), QStringLiteral("a")) << "the key still reaches the field";
}

} // namespace
