/*
 * Turns presses on an on-screen Spanish keyboard into edits of a plain string, with no widget
 * involved. The press method either flips page or shift state and returns nothing, or returns the
 * whole new text with its caret and leaves writing it back to the caller. That state also decides
 * what rows and face return, so a caller has to read both again after a press, even after a typed
 * letter. Positions count UTF-16 units, while the length limit counts grapheme clusters.
 */
#include "presentation/input/text_keyboard_model.h"

#include <QTextBoundaryFinder>
#include <algorithm>

namespace norvan {
namespace {

QStringList keys(const char* spaced) {
    return QString::fromUtf8(spaced).split(QLatin1Char(' '));
}

const QStringList& bottomRow() {
    static const QStringList row = keys("symbols accents space clear");
    return row;
}

} // namespace

int graphemeCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    // The finder starts at 0 and returns -1 past the last boundary, so an empty text counts 0.
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QString graphemeLeft(const QString& text, int count) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        // A count beyond the text's length stops here with the whole text kept.
        if (next < 0)
            break;
        end = next;
    }
    return text.left(end);
}

QList<QStringList> TextKeyboardModel::rows() const {
    static const QStringList letters = keys("q w e r t y u i o p");
    static const QStringList accents = keys("á é í ó ú ü à è ò ç");
    static const QStringList home = keys("a s d f g h j k l ñ");
    static const QStringList lower = keys("shift z x c v b n m backspace");
    static const QStringList digits = keys("1 2 3 4 5 6 7 8 9 0");
    static const QStringList signs = keys("@ # € & - _ ( ) / .");
    static const QStringList punctuation = keys("shift : , ; ! ? + = ' backspace");
    // Symbols win over accents, and the accents page swaps the top row alone.
    if (m_symbols)
        return {digits, signs, punctuation, bottomRow()};
    return {m_accents ? accents : letters, home, lower, bottomRow()};
}

// Whatever is not a named special key counts as a character, unknown names included.
bool TextKeyboardModel::isCharacterKey(const QString& key) {
    static const QStringList special = keys("shift symbols accents space clear backspace");
    return !key.isEmpty() && !special.contains(key);
}

QString TextKeyboardModel::face(const QString& key) const {
    if (isCharacterKey(key))
        return m_shift ? key.toUpper() : key;
    if (key == QLatin1String("shift"))
        return m_shift ? QStringLiteral("⇪") : QStringLiteral("↑");
    if (key == QLatin1String("backspace"))
        return QStringLiteral("⌫");
    if (key == QLatin1String("clear"))
        return QStringLiteral("Limpiar");
    if (key == QLatin1String("space"))
        return QStringLiteral("Espacio");
    if (key == QLatin1String("symbols"))
        return m_symbols ? QStringLiteral("ABC") : QStringLiteral("123");
    if (key == QLatin1String("accents"))
        return m_accents ? QStringLiteral("ABC") : QStringLiteral("ÁÉÍ");
    return QString();
}

std::optional<TextEdit> TextKeyboardModel::press(const QString& key, const QString& text, int selectionStart,
                                                 int selectionEnd, int maxLength) {
    if (key == QLatin1String("shift")) {
        m_shift = !m_shift;
        return std::nullopt;
    }
    if (key == QLatin1String("symbols")) {
        m_symbols = !m_symbols;
        m_accents = false;
        return std::nullopt;
    }
    if (key == QLatin1String("accents")) {
        m_accents = !m_accents;
        m_symbols = false;
        return std::nullopt;
    }
    if (key.isEmpty())
        return std::nullopt;

    const int length = int(text.size());
    const bool noSelection = selectionStart < 0 || selectionEnd < 0;
    // Positions outside the text are pulled into it: with 3 units, a selection of 2 to 9 becomes 2
    // to 3.
    int start = noSelection ? length : std::clamp(selectionStart, 0, length);
    int end = noSelection ? length : std::clamp(selectionEnd, 0, length);
    if (start > end)
        std::swap(start, end);

    TextEdit edit;
    if (key == QLatin1String("clear")) {
        edit = {QString(), 0};
    } else if (key == QLatin1String("backspace")) {
        if (start != end) {
            edit = {text.left(start) + text.mid(end), start};
        } else if (start == 0) {
            // Nothing to delete still yields an edit, so the caller gets the same text back.
            edit = {text, 0};
        } else {
            // One code point: both halves of a surrogate pair go together.
            const bool pair =
                start >= 2 && text.at(start - 1).isLowSurrogate() && text.at(start - 2).isHighSurrogate();
            const int from = start - (pair ? 2 : 1);
            edit = {text.left(from) + text.mid(start), from};
        }
    } else {
        const QString typed =
            key == QLatin1String("space") ? QStringLiteral(" ") : (m_shift ? key.toUpper() : key);
        edit = {text.left(start) + typed + text.mid(end), start + int(typed.size())};
        // Shift and accents last for one character; a space leaves them on, so a capital can still
        // follow it. The symbols page stays through typing.
        if (key != QLatin1String("space")) {
            m_shift = false;
            m_accents = false;
        }
    }

    // The cut comes off the end: with a limit of 4, typing e after "abcd" gives "abcd" again,
    // caret 4.
    if (maxLength > 0 && graphemeCount(edit.text) > maxLength) {
        edit.text = graphemeLeft(edit.text, maxLength);
        edit.caret = int(edit.text.size());
    }
    return edit;
}

} // namespace norvan
