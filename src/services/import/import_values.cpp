/*
 * Turns the raw cell texts of an import into values: money into whole cents, VAT into one of four
 * rates, names into tidy text and a family name into a destination. parseImportVat builds on
 * parseImportCents, so both accept the same number notations. The functions keep no state and can
 * be called in any order. A number that cannot be read comes back as none, not as zero.
 */
#include "services/import/import_values.h"

#include "services/import/import_fields.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <algorithm>

namespace norvan {

namespace {

// An empty text passes, which lets an amount without decimals through. QChar::isDigit would also
// accept the digits of other scripts.
bool asciiDigits(QStringView text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Only the first code point matters, which may be a surrogate pair.
QString capitalised(const QString& piece) {
    if (piece.isEmpty())
        return piece;
    const qsizetype first = piece.at(0).isHighSurrogate() && piece.size() > 1 ? 2 : 1;
    return piece.left(first).toUpper() + piece.mid(first);
}

} // namespace

std::optional<qint64> parseImportCents(const QString& input) {
    static const QRegularExpression eur(QStringLiteral("EUR"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression exponent(QStringLiteral(R"([eE]([+-]?[0-9]{1,3})$)"));
    QString text = input.trimmed();
    // The currency goes before the sign and the exponent are looked for, so "€ -5" and "1e2 EUR"
    // both parse.
    text.removeIf([](QChar c) { return c == QChar(0x20AC) || c.isSpace() || c == QChar(0x00A0); });
    text.remove(eur);
    if (text.isEmpty())
        return std::nullopt;
    bool negative = false;
    if (text.startsWith(u'-')) {
        negative = true;
        text.remove(0, 1);
    } else if (text.startsWith(u'+')) {
        text.remove(0, 1);
    }
    int power = 0;
    if (const QRegularExpressionMatch match = exponent.match(text); match.hasMatch()) {
        // At most three exponent digits match, so the zero padding below stays under a thousand
        // characters; "1e1234" keeps its "e" and fails the digit check.
        power = match.captured(1).toInt();
        text.truncate(match.capturedStart());
    }
    QString whole = text;
    QString fraction;
    const bool dot = text.contains(u'.');
    const bool comma = text.contains(u',');
    // With both marks present the later one is the decimal mark: "1.234,56" and "1,234.56" both
    // give whole 1234 and fraction 56.
    if (dot && comma) {
        const qsizetype at = std::max(text.lastIndexOf(u'.'), text.lastIndexOf(u','));
        whole = text.left(at);
        whole.remove(u'.');
        whole.remove(u',');
        fraction = text.mid(at + 1);
    } else if (dot || comma) {
        const QChar separator = dot ? u'.' : u',';
        const QStringList parts = text.split(separator);
        // A lone separator is the decimal mark, so "1.234" gives 123 cents; a repeated one only
        // groups, so "1.234.567" is a whole number.
        if (parts.size() == 2) {
            whole = parts.at(0);
            fraction = parts.at(1);
        } else {
            whole = parts.join(QString());
        }
    }
    if (whole.isEmpty())
        whole = QStringLiteral("0");
    if (!asciiDigits(whole) || !asciiDigits(fraction))
        return std::nullopt;
    // Moving the decimal point by the exponent; a huge exponent ends in too many digits below.
    QString digits = whole + fraction;
    // "1.5E+3" has digits 15 and point 1 + 3 = 4, padded to 1500; "5E-3" has point -2, so two
    // zeros go in front and the decimals become 005.
    qsizetype point = whole.size() + power;
    if (point < 0) {
        digits.prepend(QString(-point, u'0'));
        point = 0;
    } else if (point > digits.size()) {
        digits.append(QString(point - digits.size(), u'0'));
    }
    QString integer = digits.left(point);
    const QString decimals = digits.mid(point);
    while (integer.startsWith(u'0'))
        integer.remove(0, 1);
    // Leading zeros are already gone and do not count. Nine digits times 100 fit easily in 64
    // bits.
    if (integer.size() > 9)
        return std::nullopt;
    qint64 cents = integer.isEmpty() ? 0 : integer.toLongLong() * 100;
    const QString paddedDecimals = decimals.leftJustified(3, u'0');
    cents += paddedDecimals.left(2).toLongLong();
    // The third decimal alone decides the rounding, and the sign comes last, so halves move away
    // from zero: "-0,005" gives -1.
    if (paddedDecimals.at(2) >= u'5')
        ++cents;
    return negative ? -cents : cents;
}

std::optional<int> parseImportVat(const QString& text) {
    const std::optional<qint64> value = parseImportCents(text);
    if (!value)
        return std::nullopt;
    const auto rate = [](qint64 v) { return v == 0 || v == 4 || v == 10 || v == 21; };
    // "21" arrives as 2100 cents and passes here; "0,21" arrives as 21 and passes the second test.
    if (*value % 100 == 0 && rate(*value / 100))
        return static_cast<int>(*value / 100);
    if (*value != 0 && rate(*value))
        return static_cast<int>(*value);
    return std::nullopt;
}

QString tidyImportName(const QString& text, bool titleCase) {
    // Control characters a spreadsheet kept in a cell ("_x0001_") part words as spaces do.
    const auto control = [](QChar c) { return c.category() == QChar::Other_Control; };
    QString spaced = text;
    if (std::any_of(text.begin(), text.end(), control))
        std::replace_if(spaced.begin(), spaced.end(), control, QChar(u' '));
    const QString tidy = spaced.simplified();
    if (!titleCase)
        return tidy;
    int letters = 0;
    bool allUpper = true;
    for (const QChar c : tidy) {
        const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
                            (c.unicode() >= 0xC0 && c.unicode() <= 0xFF);
        if (!letter)
            continue;
        ++letters;
        if (c.isLower())
            allUpper = false;
    }
    // One lower-case letter is enough to keep the name as written, and so is having fewer than two
    // letters.
    if (letters <= 1 || !allUpper)
        return tidy;
    static const QSet<QString> small{
        QStringLiteral("de"), QStringLiteral("del"), QStringLiteral("la"),   QStringLiteral("las"),
        QStringLiteral("el"), QStringLiteral("los"), QStringLiteral("con"),  QStringLiteral("sin"),
        QStringLiteral("y"),  QStringLiteral("e"),   QStringLiteral("a"),    QStringLiteral("al"),
        QStringLiteral("en"), QStringLiteral("o"),   QStringLiteral("para"), QStringLiteral("por")};
    QStringList words = tidy.toLower().split(u' ');
    for (qsizetype i = 0; i < words.size(); ++i) {
        QString& word = words[i];
        // Everything is lower case by now, so skipped words stay that way: "CAFÉ CON LECHE 33CL"
        // becomes "Café con Leche 33cl". The first word is capitalised even when it is in the
        // small list.
        if ((i > 0 && small.contains(word)) ||
            std::any_of(word.begin(), word.end(), [](QChar c) { return c.isDigit(); }))
            continue;
        QStringList pieces = word.split(u'-');
        for (QString& piece : pieces)
            piece = capitalised(piece);
        word = pieces.join(u'-');
    }
    return words.join(u' ');
}

QString guessDestination(const QString& familyName) {
    static const QStringList kitchen{
        QStringLiteral("COCINA"),    QStringLiteral("PLATO"),     QStringLiteral("TAPA"),
        QStringLiteral("RACION"),    QStringLiteral("BOCADILLO"), QStringLiteral("BOCATA"),
        QStringLiteral("MONTADITO"), QStringLiteral("PINCHO"),    QStringLiteral("CARNE"),
        QStringLiteral("PESCADO"),   QStringLiteral("MARISCO"),   QStringLiteral("ENTRANTE"),
        QStringLiteral("ENSALADA"),  QStringLiteral("POSTRE"),    QStringLiteral("HAMBURGUES"),
        QStringLiteral("PIZZA"),     QStringLiteral("MENU"),      QStringLiteral("SANDWICH"),
        QStringLiteral("TOSTADA"),   QStringLiteral("ARROZ"),     QStringLiteral("PAELLA"),
        QStringLiteral("PRIMERO"),   QStringLiteral("SEGUNDO"),   QStringLiteral("FRITURA"),
        QStringLiteral("FRITO"),     QStringLiteral("SOPA"),      QStringLiteral("GUISO"),
        QStringLiteral("HUEVO"),     QStringLiteral("TORTILLA"),  QStringLiteral("PASTA"),
        QStringLiteral("INFANTIL"),  QStringLiteral("COMIDA"),    QStringLiteral("CENA"),
        QStringLiteral("PLANCHA"),   QStringLiteral("BRASA")};
    const QString key = normalizeHeader(familyName);
    // A kitchen word counts anywhere in the key, so "TAPA" also finds "TAPAS".
    for (const QString& word : kitchen)
        if (key.contains(word))
            return QStringLiteral("cocina");
    return QStringLiteral("barra");
}

} // namespace norvan
