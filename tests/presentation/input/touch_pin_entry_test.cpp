/*
 * Builds TouchPinEntry in a small window and works it as a user would, with taps on the pad, typed
 * keys and clicks on the fields. The pad writes into whichever field is active, so the order of
 * focus changes and taps decides which text grows, and Enter either submits or moves on to the
 * second field. The last test sets texts and calls validate directly, to follow when the error
 * lines show and hide.
 */
#include "presentation/input/pin_entry_model.h"
#include "presentation/input/touch_pin_entry.h"
#include "presentation/shell/theme.h"
#include "support/eventually.h"
#include "support/test_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gmock/gmock.h>

using namespace norvan;

namespace {

// One entry in a shown window, with a count of its submitted signals. The second field exists when
// confirmation is asked for.
struct Entry : test::TestWindow {
    TouchPinEntry* entry;
    int submits = 0;

    explicit Entry(bool confirmation) {
        // Sizes are those under the terminal's own style sheet.
        applyTheme(ThemeMode::light);
        TouchPinEntryOptions options;
        options.label = QStringLiteral("PIN");
        options.withConfirmation = confirmation;
        entry = new TouchPinEntry(options, &window);
        // The window is the context object of the connection, so the lambda, which captures this,
        // is disconnected when the window is destroyed.
        QObject::connect(entry, &TouchPinEntry::submitted, &window, [this] { ++submits; });
        show(420, 600);
        entry->field()->setFocus();
    }
    // Gives null when no such field exists, which a test uses to show that a lone entry has no
    // confirmation field.
    QLineEdit* field(const char* id) const { return ui.find<QLineEdit>(QString::fromLatin1(id)); }
    QString activeLine() const { return ui.text(QStringLiteral("pin-active-label")); }
    void tap(const QString& key) { ui.tap(QStringLiteral("pin-key-") + key); }
};

} // namespace

TEST(TouchPinEntry, KeysAreTouchSizedNeverTakeTheFocusAndKeepTheFieldHidden) {
    Entry e(false);
    const QStringList keys{QStringLiteral("0"), QStringLiteral("5"), QStringLiteral("9"),
                           QStringLiteral("clear"), QStringLiteral("backspace")};
    for (const QString& key : keys) {
        auto* button = e.ui.find<QPushButton>(QStringLiteral("pin-key-") + key);
        ASSERT_TRUE(button) << qPrintable(key);
        // A tap on a button that took the focus would pull it out of the field, and the user would
        // lose the caret there.
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus) << qPrintable(key);
        EXPECT_GE(button->width(), 56) << qPrintable(key);
        EXPECT_EQ(button->height(), 64) << qPrintable(key);
    }
    EXPECT_EQ(e.field("pin-entry-field")->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(e.field("pin-confirmation-field"));
    EXPECT_FALSE(e.ui.find<QLabel>(QStringLiteral("pin-active-label"))->isVisible())
        << "a lone field's label is not repeated";

    // The focus asked for in the constructor arrives through the event loop, hence the wait before
    // typing.
    ASSERT_EVENTUALLY(e.field("pin-entry-field")->hasFocus());
    // The field drops the letter: "12a3" leaves 123, and the tapped 4 makes 1234.
    e.ui.typeInto("pin-entry-field", QStringLiteral("12a3"));
    e.tap(QStringLiteral("4"));
    EXPECT_EQ(e.entry->text(), QStringLiteral("1234"));
    EXPECT_TRUE(e.field("pin-entry-field")->hasFocus()) << "a key leaves the caret in the field";

    QTest::keyClick(e.field("pin-entry-field"), Qt::Key_Return);
    EXPECT_EQ(e.submits, 1) << "without a second field Enter submits";
}

TEST(TouchPinEntry, PadWritesIntoTheActiveField) {
    Entry e(true);
    EXPECT_EQ(e.activeLine(), QStringLiteral("Escribiendo en: PIN"));
    // Nothing has been clicked yet: the first field is the active one from the start.
    e.tap(QStringLiteral("1"));

    QTest::mouseClick(e.field("pin-confirmation-field"), Qt::LeftButton);
    // The active field follows the focus. Tapping before the line has changed could still write
    // into the first field.
    ASSERT_EVENTUALLY_EQ(e.activeLine(), QStringLiteral("Escribiendo en: Repite el PIN"));
    e.tap(QStringLiteral("2"));
    e.tap(QStringLiteral("3"));
    EXPECT_EQ(e.entry->text(), QStringLiteral("1"));
    EXPECT_EQ(e.entry->confirmation(), QStringLiteral("23"));

    QTest::mouseClick(e.field("pin-entry-field"), Qt::LeftButton);
    ASSERT_EVENTUALLY_EQ(e.activeLine(), QStringLiteral("Escribiendo en: PIN"));
    // Coming back to a field continues its text: the 1 from before is kept and becomes 14.
    e.tap(QStringLiteral("4"));
    EXPECT_EQ(e.entry->text(), QStringLiteral("14"));

    QTest::keyClick(e.field("pin-entry-field"), Qt::Key_Return);
    EXPECT_EQ(e.submits, 0) << "Enter on the first field moves to the second";
    ASSERT_EVENTUALLY(e.field("pin-confirmation-field")->hasFocus());
    EXPECT_EQ(e.activeLine(), QStringLiteral("Escribiendo en: Repite el PIN"));
    QTest::keyClick(e.field("pin-confirmation-field"), Qt::Key_Enter);
    EXPECT_EQ(e.submits, 1);
}

TEST(TouchPinEntry, DisabledEntryIgnoresTheKeys) {
    Entry e(false);
    e.entry->setEnabled(false);
    // A disabled button does not react to a tap, so press is called directly to show that the
    // entry refuses the key itself.
    e.entry->press(QStringLiteral("7"));
    EXPECT_TRUE(e.entry->text().isEmpty());
    EXPECT_FALSE(e.ui.find<QPushButton>(QStringLiteral("pin-key-7"))->isEnabled());
}

// «Los PIN no coinciden.» once stayed after both fields were put right, until the next submit.
TEST(TouchPinEntry, AnyChangeHidesBothRefusalsUntilTheNextCheck) {
    test::TestWindow w;
    TouchPinEntryOptions options;
    options.withConfirmation = true;
    TouchPinEntry* entry = nullptr;
    options.validator = [](const QString& pin) {
        return pin.size() < 4 ? std::optional(QStringLiteral("Mínimo 4 cifras.")) : std::nullopt;
    };
    // Captures the pointer by reference because the entry does not exist yet: it is built from
    // these options below. The validator reads the pointer when it runs, so it must not run before
    // that assignment.
    options.confirmationValidator = [&entry](const QString& pin) {
        return pin != entry->text() ? std::optional(QStringLiteral("Los PIN no coinciden.")) : std::nullopt;
    };
    entry = new TouchPinEntry(options, &w.window);
    w.show(420, 600);
    // Reads both lines in a fixed order and gives an empty text for a hidden one, whatever its
    // label still holds.
    const auto shown = [&w] {
        QStringList texts;
        for (const char* id : {"pin-entry-error", "pin-confirmation-error"}) {
            auto* label = w.ui.find<QLabel>(QString::fromLatin1(id));
            texts << (label->isVisible() ? label->text() : QString());
        }
        return texts;
    };
    const QStringList both{QStringLiteral("Mínimo 4 cifras."), QStringLiteral("Los PIN no coinciden.")};
    // Both values stay wrong after the change: "125" or "345" has three digits at most in the
    // first field, and the two still differ. So the lines vanish because of the edit, and the next
    // validate brings both back.
    for (QLineEdit* changed : {entry->field(), entry->confirmationField()}) {
        entry->field()->setText(QStringLiteral("12"));
        entry->confirmationField()->setText(QStringLiteral("34"));
        EXPECT_FALSE(entry->validate());
        EXPECT_EQ(shown(), both);
        changed->setText(changed->text() + QStringLiteral("5"));
        EXPECT_EQ(shown(), (QStringList{QString(), QString()})) << changed->objectName().toStdString();
        EXPECT_FALSE(entry->validate()) << "checked again on the next submit";
        // No empty text among the two means that both lines are visible again.
        EXPECT_EQ(shown().count(QString()), 0);
    }
    entry->field()->setText(QStringLiteral("1234"));
    entry->confirmationField()->setText(QStringLiteral("1234"));
    EXPECT_TRUE(entry->validate());
    EXPECT_EQ(shown(), (QStringList{QString(), QString()}));
}
