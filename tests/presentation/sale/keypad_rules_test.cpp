/*
 * Checks the functions behind the sale keypad: how one key changes the typed text, which hint goes
 * with it and how the keys are laid out. Each test passes plain values and compares the returned
 * text or rows, so no open account or order of calls is involved.
 */
#include "presentation/sale/keypad_rules.h"

#include <gmock/gmock.h>

using namespace norvan;

namespace {

TEST(KeypadRulesTest, TheTypedNumberKeepsOneCommaTwoDecimalsAndNineCharacters) {
    struct Case {
        const char* buffer;
        const char* key;
        const char* typed;
    };
    // A refused key gives back the buffer unchanged. The length limit counts a comma already typed
    // but holds back only digits: "12345678," takes no 5, while "123456789" still takes a comma
    // and grows to ten characters.
    const Case cases[] = {
        {"", ",", "0,"},
        {"3,", ",", "3,"},
        {"3,5", "0", "3,50"},
        {"3,50", "1", "3,50"},
        {"12", "7", "127"},
        {"123456789", "1", "123456789"},
        {"123456789", ",", "123456789,"},
        {"12345678,", "5", "12345678,"},
        {"", "x", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(typedKey(QString::fromLatin1(c.buffer), QString::fromLatin1(c.key)),
                  QString::fromLatin1(c.typed))
            << c.buffer << " + " << c.key;
}

TEST(KeypadRulesTest, TheHintFollowsTheNegativeModeAndTheTypedNumber) {
    EXPECT_EQ(keypadHint(QStringLiteral("2"), true),
              QStringLiteral("NEGATIVO: toca el artículo que se resta"));
    EXPECT_EQ(keypadHint(QStringLiteral("2"), false),
              QStringLiteral("Ahora pulsa CANT, PREC, DTO o un artículo"));
    EXPECT_EQ(keypadHint(QString(), false), QStringLiteral("Número + función, o número + artículo"));
}

TEST(KeypadRulesTest, ThePhoneLayoutStartsAtOneAndTheFunctionKeysStay) {
    const auto labels = [](bool phone) {
        QStringList all;
        for (const QList<KeypadKey>& row : keypadRows(phone)) {
            // The labels are joined into one string, which hides where a row ends, so the row
            // width is checked here.
            EXPECT_EQ(row.size(), 5);
            for (const KeypadKey& key : row)
                all.append(key.label);
        }
        return all.join(QLatin1Char(' '));
    };
    EXPECT_EQ(labels(true), QStringLiteral("1 2 3 CANT PREC 4 5 6 DTO NOTAS 7 8 9 +1 −1 0 , C DESC VARIOS"));
    EXPECT_EQ(labels(false), QStringLiteral("7 8 9 CANT PREC 4 5 6 DTO NOTAS 1 2 3 +1 −1 0 , C DESC VARIOS"));
    EXPECT_TRUE(keypadRows(false).at(3).at(2).function()); // "C" is drawn as a function key
}

} // namespace
