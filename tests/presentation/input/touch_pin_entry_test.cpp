#include "presentation/input/pin_entry_model.h"
#include "presentation/input/touch_pin_entry.h"
#include "presentation/shell/theme.h"
#include "support/eventually.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gmock/gmock.h>

using namespace norvan;

namespace {

struct KeyCase {
    const char* name;
    QString text;
    int start;
    int end;
    QString key;
    std::optional<QString> after; // none: the key is ignored
    int caret;
};

} // namespace

TEST(PinEntryModel, PadKeysEditAtTheSelection) {
    const QString twelve = QStringLiteral("123456789012");
    const std::vector<KeyCase> cases{
        {"digit at the end", QStringLiteral("12"), -1, -1, QStringLiteral("3"), QStringLiteral("123"), 3},
        {"digit at the caret", QStringLiteral("1234"), 2, 2, QStringLiteral("9"), QStringLiteral("12934"), 3},
        {"thirteenth digit ignored", twelve, -1, -1, QStringLiteral("5"), std::nullopt, 0},
        {"digit replaces two selected of twelve", twelve, 3, 5, QStringLiteral("0"), QStringLiteral("12306789012"), 4},
        {"backspace at 0 changes nothing", QStringLiteral("123"), 0, 0, QStringLiteral("backspace"),
         QStringLiteral("123"), 0},
        {"backspace before the caret", QStringLiteral("123"), 2, 2, QStringLiteral("backspace"), QStringLiteral("13"), 1},
        {"backspace deletes the selection", QStringLiteral("123456"), 4, 1, QStringLiteral("backspace"),
         QStringLiteral("156"), 1},
        {"clear", QStringLiteral("123"), 1, 1, QStringLiteral("clear"), QString(), 0},
        {"not a pad key", QStringLiteral("1"), -1, -1, QStringLiteral("a"), std::nullopt, 0},
    };
    for (const auto& c : cases) {
        const auto edit = applyPinKey(c.text, c.start, c.end, c.key);
        ASSERT_EQ(edit.has_value(), c.after.has_value()) << c.name;
        if (edit) {
            EXPECT_EQ(edit->text, *c.after) << c.name;
            EXPECT_EQ(edit->caret, c.caret) << c.name;
        }
    }
}

TEST(PinEntryModel, Validators) {
    const QString lengthError = QStringLiteral("Usa entre 6 y 12 cifras.");
    for (const char* bad : {"", "12345", "1234567890123", "12345a", " 123456", "１２３４５６"})
        EXPECT_EQ(pinError(QString::fromUtf8(bad)), lengthError) << bad;
    for (const char* good : {"123456", "123456789012"})
        EXPECT_EQ(pinError(QString::fromLatin1(good)), std::nullopt) << good;

    EXPECT_EQ(pinMismatchError(QStringLiteral("123456"), QStringLiteral("123457")), QStringLiteral("Los PIN no coinciden."));
    EXPECT_EQ(nonempty(QStringLiteral("  \t")), QStringLiteral("Completa este campo."));
    EXPECT_EQ(nonempty(QStringLiteral(" a ")), std::nullopt);
    EXPECT_EQ(amountError(QStringLiteral("12,345")), QStringLiteral("Usa un importe válido, por ejemplo 12,50."));
    EXPECT_EQ(amountError(QStringLiteral("12.5")), std::nullopt);
}

namespace {

struct Entry {
    QWidget window;
    TouchPinEntry* entry;
    int submits = 0;

    explicit Entry(bool confirmation) {
        // Sizes are those under the terminal's own style sheet.
        applyTheme(ThemeMode::light);
        TouchPinEntryOptions options;
        options.label = QStringLiteral("PIN");
        options.withConfirmation = confirmation;
        entry = new TouchPinEntry(options, &window);
        QObject::connect(entry, &TouchPinEntry::submitted, &window, [this] { ++submits; });
        window.resize(420, 600);
        window.show();
        window.activateWindow();
        entry->field()->setFocus();
    }
    QLineEdit* field(const char* id) const { return window.findChild<QLineEdit*>(QString::fromLatin1(id)); }
    QString activeLine() const { return window.findChild<QLabel*>(QStringLiteral("pin-active-label"))->text(); }
    void tap(const QString& key) {
        auto* button = window.findChild<QPushButton*>(QStringLiteral("pin-key-") + key);
        ASSERT_TRUE(button) << qPrintable(key);
        QTest::mouseClick(button, Qt::LeftButton);
    }
};

} // namespace

TEST(TouchPinEntry, KeysAreTouchSizedNeverTakeTheFocusAndKeepTheFieldHidden) {
    Entry e(false);
    const QStringList keys{QStringLiteral("0"), QStringLiteral("5"), QStringLiteral("9"), QStringLiteral("clear"),
                           QStringLiteral("backspace")};
    for (const QString& key : keys) {
        auto* button = e.window.findChild<QPushButton*>(QStringLiteral("pin-key-") + key);
        ASSERT_TRUE(button) << qPrintable(key);
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus) << qPrintable(key);
        EXPECT_GE(button->width(), 56) << qPrintable(key);
        EXPECT_EQ(button->height(), 64) << qPrintable(key);
    }
    EXPECT_EQ(e.field("pin-entry-field")->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(e.field("pin-confirmation-field"));

    ASSERT_EVENTUALLY(e.field("pin-entry-field")->hasFocus());
    QTest::keyClicks(e.field("pin-entry-field"), QStringLiteral("12a3"));
    e.tap(QStringLiteral("4"));
    EXPECT_EQ(e.entry->text(), QStringLiteral("1234"));
    EXPECT_TRUE(e.field("pin-entry-field")->hasFocus()) << "a key leaves the caret in the field";

    QTest::keyClick(e.field("pin-entry-field"), Qt::Key_Return);
    EXPECT_EQ(e.submits, 1) << "without a second field Enter submits";
}

TEST(TouchPinEntry, PadWritesIntoTheActiveField) {
    Entry e(true);
    EXPECT_EQ(e.activeLine(), QStringLiteral("Escribiendo en: PIN"));
    e.tap(QStringLiteral("1"));

    QTest::mouseClick(e.field("pin-confirmation-field"), Qt::LeftButton);
    ASSERT_EVENTUALLY_EQ(e.activeLine(), QStringLiteral("Escribiendo en: Repite el PIN"));
    e.tap(QStringLiteral("2"));
    e.tap(QStringLiteral("3"));
    EXPECT_EQ(e.entry->text(), QStringLiteral("1"));
    EXPECT_EQ(e.entry->confirmation(), QStringLiteral("23"));

    QTest::mouseClick(e.field("pin-entry-field"), Qt::LeftButton);
    ASSERT_EVENTUALLY_EQ(e.activeLine(), QStringLiteral("Escribiendo en: PIN"));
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
    e.entry->press(QStringLiteral("7"));
    EXPECT_TRUE(e.entry->text().isEmpty());
    EXPECT_FALSE(e.window.findChild<QPushButton*>(QStringLiteral("pin-key-7"))->isEnabled());
}
