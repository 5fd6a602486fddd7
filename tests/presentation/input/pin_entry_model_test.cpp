/*
 * Checks the plain functions behind PIN entry, with no widget involved. One table feeds
 * applyPinKey a text, a selection and a key and compares the returned text and caret; no result
 * means the key was ignored. The validators are then called directly: a returned sentence is the
 * refusal, std::nullopt accepts the value.
 */
#include "presentation/input/pin_entry_model.h"

#include <gmock/gmock.h>

using namespace norvan;

namespace {

struct KeyCase {
    const char* name;
    QString text;
    // -1, -1 means no caret is given and the digit goes to the end. Equal values are a bare caret,
    // and start may lie after end, as in the row with 4, 1.
    int start;
    int end;
    QString key;
    std::optional<QString> after; // none: the key is ignored
    int caret;
};

} // namespace

TEST(PinEntryModel, PadKeysEditAtTheSelection) {
    const QString twelve = QStringLiteral("123456789012");
    // The limit counts the result, not the text before the key: with twelve digits, replacing the
    // two at 3..5 leaves 12 - 2 + 1 = 11, so the key is taken and the caret ends at 3 + 1 = 4.
    const std::vector<KeyCase> cases{
        {"digit at the end", QStringLiteral("12"), -1, -1, QStringLiteral("3"), QStringLiteral("123"), 3},
        {"digit at the caret", QStringLiteral("1234"), 2, 2, QStringLiteral("9"), QStringLiteral("12934"), 3},
        {"thirteenth digit ignored", twelve, -1, -1, QStringLiteral("5"), std::nullopt, 0},
        {"digit replaces two selected of twelve", twelve, 3, 5, QStringLiteral("0"),
         QStringLiteral("12306789012"), 4},
        {"backspace at 0 changes nothing", QStringLiteral("123"), 0, 0, QStringLiteral("backspace"),
         QStringLiteral("123"), 0},
        {"backspace before the caret", QStringLiteral("123"), 2, 2, QStringLiteral("backspace"),
         QStringLiteral("13"), 1},
        {"backspace deletes the selection", QStringLiteral("123456"), 4, 1, QStringLiteral("backspace"),
         QStringLiteral("156"), 1},
        {"clear", QStringLiteral("123"), 1, 1, QStringLiteral("clear"), QString(), 0},
        {"not a pad key", QStringLiteral("1"), -1, -1, QStringLiteral("a"), std::nullopt, 0},
    };
    for (const auto& c : cases) {
        const auto edit = applyPinKey(c.text, c.start, c.end, c.key);
        // Must stay an ASSERT: past it both optionals are set or both are empty, so *c.after below
        // has a value to read.
        ASSERT_EQ(edit.has_value(), c.after.has_value()) << c.name;
        if (edit) {
            EXPECT_EQ(edit->text, *c.after) << c.name;
            EXPECT_EQ(edit->caret, c.caret) << c.name;
        }
    }
}

TEST(PinEntryModel, Validators) {
    const QString lengthError = QStringLiteral("Usa entre 6 y 12 cifras.");
    // The last row holds full-width digits, which QChar::isDigit accepts, and "123456\n" would
    // pass a pattern ending in $; both have to be refused.
    for (const char* bad : {"", "12345", "1234567890123", "12345a", " 123456", "123456\n", "１２３４５６"})
        EXPECT_EQ(pinError(QString::fromUtf8(bad)), lengthError) << bad;
    for (const char* good : {"123456", "123456789012"})
        EXPECT_EQ(pinError(QString::fromLatin1(good)), std::nullopt) << good;

    EXPECT_EQ(pinMismatchError(QStringLiteral("123456"), QStringLiteral("123457")),
              QStringLiteral("Los PIN no coinciden."));
    EXPECT_EQ(nonempty(QStringLiteral("  \t")), QStringLiteral("Completa este campo."));
    EXPECT_EQ(nonempty(QStringLiteral(" a ")), std::nullopt);
    // Three decimals are refused, while a point serves as well as a comma.
    EXPECT_EQ(amountError(QStringLiteral("12,345")),
              QStringLiteral("Usa un importe válido, por ejemplo 12,50."));
    EXPECT_EQ(amountError(QStringLiteral("12.5")), std::nullopt);
}
