/*
 * Exercises TouchTextEntry in a shown window through tapped keys, typed keys, touches on the field
 * and the switch between the on-screen and the physical keyboard. The flag behind that switch is
 * shared by the whole process, so Entry sets it to false before building the widget and again on
 * its way out. A test fills in its options first, because they are handed over at construction.
 * The checks then follow a key to the field's text, the page shown, the counter and the error
 * line.
 */
#include "presentation/input/terminal_flag.h"
#include "presentation/input/text_keyboard_model.h"
#include "presentation/input/touch_text_entry.h"
#include "presentation/shell/theme.h"
#include "support/test_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gmock/gmock.h>

using namespace norvan;

namespace {

// Key names are separated by blanks, so the space key is written "space".
QStringList keys(const char* spaced) {
    return QString::fromUtf8(spaced).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

struct Entry : test::TestWindow {
    TouchTextEntry* entry;
    int submits = 0;
    bool focused = false; // the field took the focus when first shown

    explicit Entry(TouchTextEntryOptions options = {}) {
        // Sizes are those under the terminal's own style sheet, whose buttons are smaller.
        applyTheme(ThemeMode::light);
        // Comes before the entry is built, so that it starts with its keyboard shown even if the
        // flag was left on.
        terminalUsesPhysicalKeyboard().set(false);
        if (options.label.isEmpty())
            options.label = QStringLiteral("Nota");
        // Read here because std::move hands the options over in the next statement, after which
        // their contents cannot be relied on.
        const bool enabled = options.enabled;
        entry = new TouchTextEntry(std::move(options), &window);
        (new QVBoxLayout(&window))->addWidget(entry);
        QObject::connect(entry, &TouchTextEntry::submitted, &window, [this] { ++submits; });
        show(760, 420);
        // Without a running QTest a failed QTRY only returns: wait in a way gtest sees.
        focused = !enabled || QTest::qWaitFor([this] { return entry->field()->hasFocus(); });
    }
    // The flag outlives the window; left on, it would reach the next test in this process.
    ~Entry() { terminalUsesPhysicalKeyboard().set(false); }

    QLineEdit* field() const { return entry->field(); }
    QPushButton* key(const QString& name) const {
        return ui.find<QPushButton>(QStringLiteral("text-key-") + name);
    }
    void tap(const QString& name) { ui.tap(QStringLiteral("text-key-") + name); }
    void touchField() {
        // The device is created once and reused by later calls.
        static QPointingDevice* screen = QTest::createTouchDevice();
        // A touchEvent sequence is sent when its temporary object is destroyed at the end of the
        // statement. Press and release therefore arrive as two separate events, in this order.
        QTest::touchEvent(field(), screen).press(0, field()->rect().center(), field());
        QTest::touchEvent(field(), screen).release(0, field()->rect().center(), field());
    }
    // Null when the options leave the switch out.
    QPushButton* physicalSwitch() const {
        return ui.find<QPushButton>(QStringLiteral("text-keyboard-switch"));
    }
};

} // namespace

TEST(TouchTextEntry, TouchKeysTypeAtTheCaretAndLeaveTheFocusInTheField) {
    Entry e;
    ASSERT_TRUE(e.focused);
    // The H comes from shift, which is on at the start and goes off with the first letter.
    for (const QString& k : keys("h o l a space m u n d o"))
        e.tap(k);
    EXPECT_EQ(e.entry->text(), QStringLiteral("Hola mundo"));
    EXPECT_TRUE(e.field()->hasFocus());

    // Position 5 lies just after "Hola ", so t lands before "mundo" and the caret moves on to 6.
    e.field()->setCursorPosition(5);
    e.tap(QStringLiteral("t"));
    EXPECT_EQ(e.entry->text(), QStringLiteral("Hola tmundo"));
    EXPECT_EQ(e.field()->cursorPosition(), 6);

    e.tap(QStringLiteral("symbols"));
    // The lookup gives null: the letter buttons no longer exist under these names, they are not
    // merely hidden.
    EXPECT_FALSE(e.key(QStringLiteral("q"))) << "the letters are gone from the symbols page";
    e.tap(QStringLiteral("&"));
    EXPECT_EQ(e.entry->text(), QStringLiteral("Hola t&mundo"));
    EXPECT_TRUE(e.key(QStringLiteral("1"))->isVisible()) << "the symbols page stays";

    QTest::keyClick(e.field(), Qt::Key_Return);
    EXPECT_EQ(e.submits, 1);
}

TEST(TouchTextEntry, KeysAreTouchSizedAndShareTheirRow) {
    Entry e;
    for (const QString& k : keys("q ñ shift backspace symbols accents space clear")) {
        QPushButton* button = e.key(k);
        ASSERT_TRUE(button) << qPrintable(k);
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus) << qPrintable(k);
        EXPECT_EQ(button->height(), 56) << qPrintable(k);
        EXPECT_GE(button->width(), 56) << qPrintable(k);
    }
    EXPECT_EQ(e.key(QStringLiteral("shift"))->accessibleName(), QStringLiteral("Mayúsculas"));
    EXPECT_EQ(e.key(QStringLiteral("backspace"))->accessibleName(), QStringLiteral("Borrar última letra"));
    // Space is four times as wide as clear; the 4 px of slack allow for whole-pixel rounding,
    // which the factor multiplies.
    EXPECT_NEAR(e.key(QStringLiteral("space"))->width(), 4 * e.key(QStringLiteral("clear"))->width(), 4);
    EXPECT_NEAR(e.key(QStringLiteral("q"))->width(), e.key(QStringLiteral("p"))->width(), 1);
    // QRect::right() is the last pixel inside, left + width - 1, hence the further - 1 to get the
    // gap of 6 px.
    EXPECT_EQ(e.key(QStringLiteral("w"))->x() - e.key(QStringLiteral("q"))->geometry().right() - 1, 6);

    // Narrower room scrolls the keyboard sideways instead of squeezing its keys.
    e.window.resize(400, 420);
    // Ten keys of 56 px with nine gaps of 6 px need 560 + 54 = 614 px. Below that the keyboard
    // must stay wider than the entry and scroll.
    ASSERT_TRUE(QTest::qWaitFor([&] { return e.entry->width() < 614; }));
    EXPECT_GE(e.key(QStringLiteral("q"))->width(), 56);
    EXPECT_GE(e.ui.find(QStringLiteral("text-keyboard"))->width(), 614);
}

TEST(TouchTextEntry, PhysicalKeyboardSwitch) {
    Entry e;
    TerminalFlag& physical = terminalUsesPhysicalKeyboard();
    ASSERT_TRUE(e.physicalSwitch());
    EXPECT_EQ(e.physicalSwitch()->toolTip(), QStringLiteral("Usar teclado físico"));
    EXPECT_GE(e.physicalSwitch()->height(), 56);

    QTest::mouseClick(e.physicalSwitch(), Qt::LeftButton);
    EXPECT_TRUE(physical.value());
    EXPECT_FALSE(e.entry->keyboardShown());
    EXPECT_EQ(e.physicalSwitch()->toolTip(), QStringLiteral("Mostrar teclado táctil"));

    e.touchField();
    EXPECT_FALSE(physical.value()) << "a touch on the field brings the keyboard back";
    EXPECT_TRUE(e.entry->keyboardShown());
    QTest::mouseClick(e.field(), Qt::LeftButton);
    EXPECT_FALSE(physical.value()) << "a mouse click is not a touch";

    // A key from the physical keyboard goes past the on-screen shift: the text is a small x
    // although the entry has just started.
    QTest::keyClick(e.field(), Qt::Key_X);
    EXPECT_TRUE(physical.value());
    EXPECT_EQ(e.entry->text(), QStringLiteral("x")) << "the key still types";
    // Put back by hand, so that the next key has to raise the flag on its own.
    physical.set(false);
    QTest::keyClick(e.field(), Qt::Key_Backspace);
    EXPECT_TRUE(physical.value());
    EXPECT_EQ(e.entry->text(), QString());
    physical.set(false);
    QTest::keyClick(e.field(), Qt::Key_Shift);
    EXPECT_FALSE(physical.value()) << "a key without a character is not typing";
}

TEST(TouchTextEntry, WithoutTheSwitchTheKeyboardStaysAndTheFlagIsLeftAlone) {
    TouchTextEntryOptions options;
    options.physicalSwitch = false;
    Entry e(options);
    TerminalFlag& physical = terminalUsesPhysicalKeyboard();
    EXPECT_FALSE(e.physicalSwitch());

    // Without the switch the flag and the entry are independent both ways: raising it hides
    // nothing, a touch does not lower it, and typing does not raise it.
    physical.set(true);
    EXPECT_TRUE(e.entry->keyboardShown());
    EXPECT_TRUE(e.key(QStringLiteral("q"))->isVisible());
    e.touchField();
    EXPECT_TRUE(physical.value());

    physical.set(false);
    QTest::keyClick(e.field(), Qt::Key_A);
    EXPECT_FALSE(physical.value());
    EXPECT_EQ(e.entry->text(), QStringLiteral("a"));
}

TEST(TouchTextEntry, DisabledEntryIgnoresItsKeys) {
    TouchTextEntryOptions options;
    options.enabled = false;
    Entry e(options);
    EXPECT_FALSE(e.key(QStringLiteral("a"))->isEnabled());
    EXPECT_FALSE(e.field()->isEnabled());
    // Called directly, since a disabled button would not pass a tap on. Shift still on afterwards
    // shows that the key did not reach the model, where a letter turns it off.
    e.entry->press(QStringLiteral("a"));
    EXPECT_EQ(e.entry->text(), QString());
    EXPECT_TRUE(e.entry->keyboard().shift());
}

TEST(TouchTextEntry, MaximumLengthCountsWhatTheUserSees) {
    TouchTextEntryOptions options;
    options.physicalSwitch = false;
    options.maxLength = 5;
    options.validator = [](const QString& text) -> std::optional<QString> {
        if (text.startsWith(QLatin1Char('x')))
            return QStringLiteral("No empieces por x.");
        return std::nullopt;
    };
    Entry e(options);
    auto* counter = e.ui.find<QLabel>(QStringLiteral("text-entry-counter"));
    ASSERT_TRUE(counter);
    EXPECT_EQ(counter->text(), QStringLiteral("0 / 5"));

    QTest::keyClicks(e.field(), QStringLiteral("xy"));
    // The emoji is two code units, so "xyñ😀" has five of them but four characters the user sees. A
    // limit of 5 counted in code units would leave no room for the a that follows.
    e.field()->insert(QStringLiteral("ñ\n😀"));
    EXPECT_EQ(e.entry->text(), QStringLiteral("xyñ😀")) << "line breaks never reach the field";
    EXPECT_EQ(counter->text(), QStringLiteral("4 / 5"));
    // The a is the fifth character and fits; the b would be the sixth and is dropped.
    QTest::keyClicks(e.field(), QStringLiteral("ab"));
    EXPECT_EQ(e.entry->text(), QStringLiteral("xyñ😀a")) << "typing stops at the maximum";

    EXPECT_FALSE(e.entry->validate());
    EXPECT_EQ(e.entry->errorLine()->text(), QStringLiteral("No empieces por x."));
    EXPECT_TRUE(e.entry->errorLine()->isVisible());
    // Takes the a away. The text still starts with x, so the next validate refuses it again, and
    // only clear makes it acceptable.
    e.tap(QStringLiteral("backspace"));
    EXPECT_FALSE(e.entry->errorLine()->isVisible()) << "the refusal spoke of the text before";
    EXPECT_FALSE(e.entry->validate());
    e.tap(QStringLiteral("clear"));
    EXPECT_TRUE(e.entry->validate());
    EXPECT_FALSE(e.entry->errorLine()->isVisible());
}
