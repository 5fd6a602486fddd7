/*
 * Holds the keypad's rules apart from its widgets: how a key changes the typed number, which hint
 * goes with it and how the keys are arranged. The functions keep no state, so the caller passes in
 * the current buffer and stores the result.
 */
#include "presentation/sale/keypad_rules.h"

namespace norvan {

// A refused key returns the buffer unchanged. From an empty buffer, ",", "5", "0" give "0,",
// "0,5", "0,50"; a further digit or comma then has no effect.
QString typedKey(const QString& buffer, const QString& key) {
    const qsizetype comma = buffer.indexOf(QLatin1Char(','));
    if (key == QStringLiteral(","))
        return comma >= 0 ? buffer : (buffer.isEmpty() ? QStringLiteral("0,") : buffer + QLatin1Char(','));
    if (key.size() != 1 || !key.at(0).isDigit() || buffer.size() >= 9)
        return buffer;
    // Counts the characters after the comma: in "12,55" that is 5 - 2 - 1 = 2, so another digit is
    // refused.
    if (comma >= 0 && buffer.size() - comma - 1 >= 2)
        return buffer;
    return buffer + key;
}

QString keypadHint(const QString& buffer, bool negativeMode) {
    // Negative mode takes precedence, even when a number has been typed.
    if (negativeMode)
        return QStringLiteral("NEGATIVO: toca el artículo que se resta");
    if (!buffer.isEmpty())
        return QStringLiteral("Ahora pulsa CANT, PREC, DTO o un artículo");
    return QStringLiteral("Número + función, o número + artículo");
}

// The phone layout swaps just the first and third digit rows; the rest is common to both.
QList<QList<KeypadKey>> keypadRows(bool phoneLayout) {
    const QStringList first =
        phoneLayout ? QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}
                    : QStringList{QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9")};
    const QStringList third =
        phoneLayout ? QStringList{QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9")}
                    : QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};
    const QList<QStringList> digits = {first,
                                       {QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6")},
                                       third,
                                       {QStringLiteral("0"), QStringLiteral(",")}};
    const QList<QList<KeypadKey>> functions = {{{QStringLiteral("CANT"), QStringLiteral("cantidad")},
                                                {QStringLiteral("PREC"), QStringLiteral("precio")}},
                                               {{QStringLiteral("DTO"), QStringLiteral("% descuento")},
                                                {QStringLiteral("NOTAS"), QStringLiteral("modificar")}},
                                               {{QStringLiteral("+1"), QStringLiteral("una más")},
                                                {QStringLiteral("−1"), QStringLiteral("una menos")}},
                                               {{QStringLiteral("DESC"), QStringLiteral("descripción")},
                                                {QStringLiteral("VARIOS"), QStringLiteral("art. libre")}}};
    QList<QList<KeypadKey>> rows;
    for (int row = 0; row < 4; ++row) {
        QList<KeypadKey> keys;
        for (const QString& digit : digits.at(row))
            keys.append({digit, {}});
        // The last row has two digit keys, so "C" fills the third place and keeps the row at five.
        // Its caption makes it a function key.
        if (row == 3)
            keys.append({QStringLiteral("C"), QStringLiteral("borrar")});
        keys += functions.at(row);
        rows.append(keys);
    }
    return rows;
}

} // namespace norvan
