/*
 * Drives TextKeyboardModel by key names and checks both the edits it returns and the state it
 * keeps. The caller owns the text and the selection and passes them to press, while shift and the
 * open page live in the model, so the order of the presses matters. The first test replays
 * sequences, feeding each returned text and caret into the next press; the second checks which
 * keys a page lays out and what face they show.
 */
#include "presentation/input/text_keyboard_model.h"

#include <gmock/gmock.h>

using namespace norvan;

namespace {

// The blank is the separator, so the space key has to be written by its name, "space". The source
// text is UTF-8, which keys such as ñ and € need.
QStringList keys(const char* spaced) {
    return QString::fromUtf8(spaced).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

struct PressCase {
    const char* name;
    QString text;
    int start; // negative: no selection
    int end;
    QStringList keys; // pressed one after the other, each at the caret the previous one left
    // 0 sets no limit: the rows with 0 grow freely, those about the maximum pass 80.
    int maxLength;
    QString after;
    int caret;
    // A new model starts with shift on. Writing a letter turns it off, while space and backspace
    // leave it as it was.
    bool shift; // afterwards
    bool symbols;
    bool accents;
};

} // namespace

TEST(TextKeyboardModel, KeysEditAtTheSelectionAndTurnThePages) {
    const QString full = QString(80, QLatin1Char('x'));
    // 80 user-perceived characters in 81 code units: the "é" is e + combining acute.
    const QString fullDecomposed = QString(79, QLatin1Char('x')) + QStringLiteral("e\u0301");
    // clang-format off
    const std::vector<PressCase> cases{
        {"a new entry starts with a capital", {}, -1, -1, keys("h o l a"), 0, QStringLiteral("Hola"), 4, false, false, false},
        {"shift writes ñ as Ñ, once", {}, -1, -1, keys("ñ a"), 0, QStringLiteral("Ña"), 2, false, false, false},
        {"shift toggles", {}, -1, -1, keys("shift b shift c"), 0, QStringLiteral("bC"), 2, false, false, false},
        {"accents page closes after one letter", {}, -1, -1, keys("shift accents á e"), 0, QStringLiteral("áe"), 2, false, false, false},
        {"symbols page stays and turns shift off", {}, -1, -1, keys("symbols 1 €"), 0, QStringLiteral("1€"), 2, false, true, false},
        {"symbols and accents close each other", {}, -1, -1, keys("symbols accents"), 0, {}, 0, true, false, true},
        {"space keeps shift", QStringLiteral("ab"), -1, -1, keys("space"), 0, QStringLiteral("ab "), 3, true, false, false},
        {"backspace at 0 changes nothing", QStringLiteral("abc"), 0, 0, keys("backspace"), 0, QStringLiteral("abc"), 0, true, false, false},
        {"backspace before the caret", QStringLiteral("abc"), 2, 2, keys("backspace"), 0, QStringLiteral("ac"), 1, true, false, false},
        {"backspace deletes exactly the selection", QStringLiteral("abcdef"), 4, 1, keys("backspace"), 0, QStringLiteral("aef"), 1, true, false, false},
        {"backspace takes both halves of an emoji", QStringLiteral("a😀"), -1, -1, keys("backspace"), 0, QStringLiteral("a"), 1, true, false, false},
        {"a key replaces the selection", QStringLiteral("hola mundo"), 5, 10, keys("shift g"), 0, QStringLiteral("hola g"), 6, false, false, false},
        {"clear empties whatever was selected; shift stays off", QStringLiteral("abc"), 1, 2, keys("shift clear"), 0, {}, 0, false, false, false},
        {"full text: a key in the middle drops the last character", full, 10, 10, keys("shift y"), 80,
         QString(10, QLatin1Char('x')) + QLatin1Char('y') + QString(69, QLatin1Char('x')), 80, false, false, false},
        {"the maximum counts what the user sees", fullDecomposed, -1, -1, keys("a"), 80, fullDecomposed, 81, false, false, false},
    };
    // clang-format on
    for (const auto& c : cases) {
        // One model for each row, so that shift and the open page do not carry over into the next
        // case.
        TextKeyboardModel model;
        // The caret starts at 0 and changes when an edit comes back. The row that expects 81
        // therefore shows that press returned an edit, caret at the end, although the full text
        // stayed the same.
        TextEdit state{c.text, 0};
        int start = c.start;
        int end = c.end;
        for (const QString& key : c.keys) {
            // A key that only turns shift or a page returns no edit, so the selection survives it:
            // in "shift g" the range 5..10, "mundo", is still selected when g arrives and gives
            // "hola g".
            if (const auto edit = model.press(key, state.text, start, end, c.maxLength)) {
                state = *edit;
                // The range collapses to the new caret. With the old range kept, the second key
                // would replace text around the first one instead of following it.
                start = end = edit->caret;
            }
        }
        EXPECT_EQ(state.text, c.after) << c.name;
        EXPECT_EQ(state.caret, c.caret) << c.name;
        EXPECT_EQ(model.shift(), c.shift) << c.name;
        EXPECT_EQ(model.symbolsPage(), c.symbols) << c.name;
        EXPECT_EQ(model.accentsPage(), c.accents) << c.name;
    }
}

TEST(TextKeyboardModel, PagesAndFaces) {
    TextKeyboardModel model;
    // rows() names the keys in small letters even with shift on; what a key displays comes from
    // face(), which gives Ñ here.
    EXPECT_EQ(model.rows(), (QList<QStringList>{keys("q w e r t y u i o p"), keys("a s d f g h j k l ñ"),
                                                keys("shift z x c v b n m backspace"),
                                                keys("symbols accents space clear")}));
    EXPECT_EQ(model.face(QStringLiteral("ñ")), QStringLiteral("Ñ"));
    EXPECT_EQ(model.face(QStringLiteral("symbols")), QStringLiteral("123"));
    EXPECT_EQ(model.face(QStringLiteral("accents")), QStringLiteral("ÁÉÍ"));
    // Taken while shift is on. The face itself is not pinned down, just that it differs from the
    // one shown at the end, when shift is off.
    const QString capsLock = model.face(QStringLiteral("shift"));

    model.press(QStringLiteral("accents"), {}, -1, -1);
    EXPECT_EQ(model.rows().first(), keys("á é í ó ú ü à è ò ç"));
    EXPECT_EQ(model.face(QStringLiteral("á")), QStringLiteral("Á"));
    EXPECT_EQ(model.face(QStringLiteral("accents")), QStringLiteral("ABC"));

    model.press(QStringLiteral("symbols"), {}, -1, -1);
    // The checks below need shift off after this press: w keeps its small face and the shift key
    // no longer shows the one stored above.
    model.press(QStringLiteral("shift"), {}, -1, -1);
    EXPECT_EQ(model.rows(), (QList<QStringList>{keys("1 2 3 4 5 6 7 8 9 0"), keys("@ # € & - _ ( ) / ."),
                                                keys("shift : , ; ! ? + = ' backspace"),
                                                keys("symbols accents space clear")}));
    // The key of the open page offers the way back to the letters, and the other page's key shows
    // its own name again.
    EXPECT_EQ(model.face(QStringLiteral("symbols")), QStringLiteral("ABC"));
    EXPECT_EQ(model.face(QStringLiteral("accents")), QStringLiteral("ÁÉÍ"));
    EXPECT_EQ(model.face(QStringLiteral("w")), QStringLiteral("w"));
    EXPECT_NE(model.face(QStringLiteral("shift")), capsLock);
    EXPECT_EQ(model.face(QStringLiteral("clear")), QStringLiteral("Limpiar"));
    EXPECT_EQ(model.face(QStringLiteral("space")), QStringLiteral("Espacio"));
}
