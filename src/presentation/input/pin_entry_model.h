#pragma once

#include <QString>
#include <optional>

namespace norvan {

inline constexpr int kPinMaxDigits = 12;

// A field's text after a pad key, with the caret collapsed where the edit ended.
struct PinEdit {
    QString text;
    int caret = 0;
};

// A pad key ("0".."9", "clear", "backspace") applied to a field whose selection runs from
// `selectionStart` to `selectionEnd`; a negative start means no selection (both at the end).
// Nothing when the key is ignored: a thirteenth digit leaves the field as it was.
std::optional<PinEdit> applyPinKey(const QString& text, int selectionStart, int selectionEnd,
                                   const QString& key);

// 6 to 12 digits, nothing else.
std::optional<QString> pinError(const QString& text);
std::optional<QString> pinMismatchError(const QString& first, const QString& second);
// A field that must hold something other than blanks.
std::optional<QString> nonempty(const QString& text);
// A typed amount as cents, for the amount dialog.
std::optional<QString> amountError(const QString& text);

} // namespace norvan
