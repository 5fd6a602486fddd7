#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace norvan {

// A text field after a keyboard key, with the caret collapsed where the edit ended.
struct TextEdit {
    QString text;
    int caret = 0;
};

// User-perceived characters (grapheme clusters): "ñ" written as n + combining tilde is one.
int graphemeCount(const QString& text);
// The first `count` user-perceived characters of the text.
QString graphemeLeft(const QString& text, int count);

// The on-screen Spanish keyboard without its widgets: which page is shown, what each key shows and
// what a key does to a field. Keys are named by their character, or "shift", "symbols", "accents",
// "space", "clear" and "backspace".
class TextKeyboardModel {
public:
    bool shift() const { return m_shift; }
    bool symbolsPage() const { return m_symbols; }
    bool accentsPage() const { return m_accents; }

    // The four rows of the page shown, top to bottom.
    QList<QStringList> rows() const;
    QString face(const QString& key) const;
    static bool isCharacterKey(const QString& key);

    // Presses a key on a field whose selection runs from `selectionStart` to `selectionEnd` (a
    // negative end means no selection: both at the end). `maxLength` counts user-perceived
    // characters; 0 is no limit. Nothing when the key only changes the page or shift.
    std::optional<TextEdit> press(const QString& key, const QString& text, int selectionStart,
                                  int selectionEnd, int maxLength = 0);

private:
    bool m_shift = true; // the first letter of a new entry is a capital
    bool m_symbols = false;
    bool m_accents = false;
};

} // namespace norvan
