/*
 * Checks the calculator panel as a widget: how physical keys become calculator keys, how typing
 * and tapping work on one calculation, and how the focus is taken and given back. The translation
 * is first tested alone through calculatorKeyFor(), then with events sent to a panel, where the
 * accepted flag tells a used key from one passed on. Closing is left to the callback the panel is
 * given, which runs for Escape and for the close button.
 */
#include "presentation/calculator/calculator_panel.h"

#include "presentation/input/terminal_flag.h"
#include "presentation/input/touch_text_entry.h"
#include "support/eventually.h"
#include "support/test_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gmock/gmock.h>

using namespace norvan;

namespace {

struct Panel : test::TestWindow {
    CalculatorPanel* panel;
    int closes = 0;

    Panel() {
        // The callback only counts, so the panel is still there after Escape and the close button
        // can be tried on the same one.
        panel = new CalculatorPanel([this] { ++closes; }, &window);
        show(600, 700);
    }
    QString display() const { return label("calculator-display"); }
    QString label(const char* id) const {
        auto* shown = ui.find<QLabel>(QString::fromLatin1(id));
        // A missing label gives a text that no test expects, so a wrong id ends in a failed
        // comparison and not in a null pointer.
        return shown ? shown->text() : QStringLiteral("<none>");
    }
    void tap(const QString& key) { ui.tap(QStringLiteral("calculator-key-") + key); }
    bool send(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers = {}, const QString& text = {}) {
        QKeyEvent event(type, key, modifiers, text);
        // sendEvent() delivers before it returns, so the flag can be read right after it, and the
        // panel needs no focus. A key event starts out accepted, so false means that the panel,
        // and any parent Qt offered it to next, ignored it.
        QCoreApplication::sendEvent(panel, &event);
        return event.isAccepted();
    }
};

} // namespace

TEST(CalculatorPanel, PhysicalKeysActAsTheCalculatorsOwn) {
    // Several physical keys lead to one calculator key. Point and comma both give the decimal
    // comma, and the typed hyphen becomes the minus sign of the button, which is a different
    // character.
    const struct {
        int key;
        // Ctrl with 5 carries the same text as a plain 5 and must still be passed on, so the text
        // alone cannot decide.
        Qt::KeyboardModifiers modifiers;
        // Empty in several keypad rows, which therefore have to be recognised by their key code.
        const char* text;
        const char* acts; // none: passed on
    } cases[] = {
        {Qt::Key_Return, {}, "\r", "="},
        {Qt::Key_Enter, Qt::KeypadModifier, "\r", "="},
        {Qt::Key_Equal, {}, "=", "="},
        {Qt::Key_Backspace, {}, "\b", "⌫"},
        {Qt::Key_Delete, {}, "", "C"},
        {Qt::Key_C, {}, "c", "C"},
        {Qt::Key_C, Qt::ShiftModifier, "C", "C"},
        {Qt::Key_Plus, Qt::KeypadModifier, "", "+"},
        {Qt::Key_Plus, {}, "+", "+"},
        {Qt::Key_Minus, Qt::KeypadModifier, "", "−"},
        {Qt::Key_Minus, {}, "-", "−"},
        {Qt::Key_Asterisk, Qt::KeypadModifier, "", "×"},
        {Qt::Key_Asterisk, {}, "*", "×"},
        {Qt::Key_X, {}, "x", "×"},
        {Qt::Key_X, Qt::ShiftModifier, "X", "×"},
        {Qt::Key_Slash, Qt::KeypadModifier, "", "÷"},
        {Qt::Key_Slash, {}, "/", "÷"},
        {Qt::Key_Percent, {}, "%", "%"},
        {Qt::Key_Period, Qt::KeypadModifier, "", ","},
        {Qt::Key_Comma, Qt::KeypadModifier, "", ","},
        {Qt::Key_Comma, {}, ",", ","},
        {Qt::Key_Period, {}, ".", ","},
        {Qt::Key_7, {}, "7", "7"},
        {Qt::Key_4, Qt::KeypadModifier, "4", "4"},
        {Qt::Key_0, Qt::KeypadModifier, "", "0"},
        {Qt::Key_A, {}, "a", nullptr},
        {Qt::Key_F10, {}, "", nullptr},
        {Qt::Key_Tab, {}, "\t", nullptr},
        {Qt::Key_5, Qt::ControlModifier, "5", nullptr},
    };
    for (const auto& c : cases) {
        const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, QString::fromUtf8(c.text));
        const std::optional<QString> acts = calculatorKeyFor(event);
        if (c.acts)
            EXPECT_EQ(acts, QString::fromUtf8(c.acts)) << c.text << " " << c.key;
        else
            EXPECT_EQ(acts, std::nullopt) << c.text << " " << c.key;
    }
}

TEST(CalculatorPanel, KeysTypedAndTappedReachTheDisplay) {
    Panel p;
    for (const char* key :
         {"C", "⌫", "%", "÷", "7", "8", "9", "×", "4", "5", "6", "−", "1", "2", "3", "+", "0", ",", "="}) {
        // The object name ends in the label itself, so the same text finds the button here, taps
        // it in tap() and is what the key translation returns.
        auto* button = p.ui.find<QPushButton>(QStringLiteral("calculator-key-") + QString::fromUtf8(key));
        ASSERT_TRUE(button) << key;
        EXPECT_EQ(button->height(), 60) << key;
    }
    // The symbols on these two keys say little when read aloud, so they carry a word as their
    // accessible name.
    EXPECT_EQ(p.ui.find<QPushButton>(QStringLiteral("calculator-key-⌫"))->accessibleName(),
              QStringLiteral("Borrar"));
    EXPECT_EQ(p.ui.find<QPushButton>(QStringLiteral("calculator-key-−"))->accessibleName(),
              QStringLiteral("Restar"));
    EXPECT_EQ(p.panel->width(), 360);
    EXPECT_EQ(p.display(), QStringLiteral("0"));

    // One sum entered by both routes: 1 is tapped, + and 2 are typed and × is tapped. The × first
    // completes 1 + 2, hence 3 × in the expression.
    p.tap(QStringLiteral("1"));
    EXPECT_TRUE(p.send(QEvent::KeyPress, Qt::Key_Plus, Qt::KeypadModifier));
    EXPECT_TRUE(p.send(QEvent::KeyPress, Qt::Key_2, {}, QStringLiteral("2")));
    p.tap(QStringLiteral("×"));
    EXPECT_EQ(p.label("calculator-expression"), QStringLiteral("3 ×"));
    p.send(QEvent::KeyRelease, Qt::Key_5, {}, QStringLiteral("5"));
    EXPECT_EQ(p.display(), QStringLiteral("3")) << "key-up does nothing";
    // Enter comes with no second operand, so the 3 on display is multiplied by itself.
    EXPECT_TRUE(p.send(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier, QStringLiteral("\r")));
    EXPECT_EQ(p.display(), QStringLiteral("9"));
    EXPECT_EQ(p.label("calculator-expression"), QStringLiteral("3 × 3 ="));
    EXPECT_FALSE(p.send(QEvent::KeyPress, Qt::Key_A, {}, QStringLiteral("a"))) << "passed on";

    p.tap(QStringLiteral("÷"));
    p.tap(QStringLiteral("0"));
    p.tap(QStringLiteral("="));
    EXPECT_EQ(p.display(), QStringLiteral("No se puede dividir entre 0"));
    // The error is also shown by colour, looked for in the style sheet. The next digit clears the
    // error, and the colour has to go with it.
    EXPECT_THAT(p.ui.find<QLabel>(QStringLiteral("calculator-display"))->styleSheet().toStdString(),
                testing::HasSubstr("#ba1a1a"));
    p.tap(QStringLiteral("4"));
    EXPECT_THAT(p.ui.find<QLabel>(QStringLiteral("calculator-display"))->styleSheet().toStdString(),
                testing::Not(testing::HasSubstr("#ba1a1a")));

    // Nothing typed or tapped so far has asked to close. Escape and the button then add one each.
    EXPECT_EQ(p.closes, 0);
    EXPECT_TRUE(p.send(QEvent::KeyPress, Qt::Key_Escape));
    EXPECT_EQ(p.closes, 1);
    p.ui.tap(QStringLiteral("calculator-close"));
    EXPECT_EQ(p.closes, 2);
    EXPECT_EQ(p.ui.find(QStringLiteral("calculator-close"))->accessibleName(), QStringLiteral("Cerrar"));
}

TEST(CalculatorPanel, TakesTheFocusAndGivesItBackToAnEntryThatStillExists) {
    // This flag is shared by the whole program, so it is set back at the end of the test.
    terminalUsesPhysicalKeyboard().set(true);
    test::TestWindow top;
    auto* column = new QVBoxLayout(&top.window);
    TouchTextEntryOptions options;
    options.label = QStringLiteral("Nota");
    auto* entry = new TouchTextEntry(std::move(options), &top.window);
    column->addWidget(entry);
    top.show(800, 700);
    entry->field()->setFocus();
    ASSERT_EVENTUALLY(entry->field()->hasFocus());

    // No close callback is needed, because the test deletes the panel itself.
    auto* panel = new CalculatorPanel({}, &top.window);
    panel->show();
    // The focus may arrive only after some events, so the test waits. Deleting the panel too early
    // would prove nothing about giving it back.
    ASSERT_EVENTUALLY(panel->hasFocus());
    delete panel;
    // Checked without a wait: the focus has to be back by the time the delete returns.
    EXPECT_TRUE(entry->field()->hasFocus());

    panel = new CalculatorPanel({}, &top.window);
    panel->show();
    ASSERT_EVENTUALLY(panel->hasFocus());
    // The order matters: the entry goes while the panel still remembers it as the place to return
    // to, so the panel has to notice that it no longer exists.
    delete entry;
    delete panel; // the entry it came from is gone: nothing to give the focus back to
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
    terminalUsesPhysicalKeyboard().set(false);
}
