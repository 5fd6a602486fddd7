/*
 * Edits and checks typed entries without any widget. applyPinKey returns the new text and caret
 * for the caller to apply, while the checks return nothing for a valid entry and otherwise the
 * message to show.
 */
#include "presentation/input/pin_entry_model.h"

#include "domain/money.h"

#include <QRegularExpression>

namespace norvan {

std::optional<PinEdit> applyPinKey(const QString& text, int selectionStart, int selectionEnd,
                                   const QString& key) {
    const int length = int(text.size());
    // Clamping and then swapping gives 0 <= start <= end <= length, so stale or reversed
    // selections are harmless below.
    int start = selectionStart < 0 ? length : std::clamp(selectionStart, 0, length);
    int end = selectionStart < 0 ? length : std::clamp(selectionEnd, 0, length);
    if (start > end)
        std::swap(start, end);

    if (key == QLatin1String("clear"))
        return PinEdit{QString(), 0};
    if (key == QLatin1String("backspace")) {
        if (start != end)
            return PinEdit{text.left(start) + text.mid(end), start};
        // Nothing lies left of the caret, yet the key still counts as handled and the text comes
        // back unchanged.
        if (start == 0)
            return PinEdit{text, 0};
        return PinEdit{text.left(start - 1) + text.mid(start), start - 1};
    }
    // isDigit also accepts digits of other scripts; the upper bound leaves only ASCII 0 to 9.
    if (key.size() != 1 || !key.front().isDigit() || key.front().unicode() > '9')
        return std::nullopt;
    // Selected digits are about to be replaced, so they don't count: 12 digits with 2 selected
    // leave 10, and the key is accepted.
    if (length - (end - start) >= kPinMaxDigits)
        return std::nullopt;
    return PinEdit{text.left(start) + key + text.mid(end), start + 1};
}

std::optional<QString> pinError(const QString& text) {
    static const QRegularExpression digits(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{6,12}")));
    if (digits.match(text).hasMatch())
        return std::nullopt;
    return QStringLiteral("Usa entre 6 y 12 cifras.");
}

std::optional<QString> pinMismatchError(const QString& first, const QString& second) {
    if (first == second)
        return std::nullopt;
    return QStringLiteral("Los PIN no coinciden.");
}

std::optional<QString> nonempty(const QString& text) {
    if (!text.trimmed().isEmpty())
        return std::nullopt;
    return QStringLiteral("Completa este campo.");
}

std::optional<QString> amountError(const QString& text) {
    if (parseCents(text))
        return std::nullopt;
    return QStringLiteral("Usa un importe válido, por ejemplo 12,50.");
}

} // namespace norvan
