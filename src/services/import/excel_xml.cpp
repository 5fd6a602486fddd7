/*
 * Reads cell references, text and attribute values out of raw UTF-8 worksheet bytes. Attribute
 * lookups return views into the caller's bytes, still undecoded, so those bytes must outlive the
 * result; the text functions build new strings, resolving XML references before "_x" escapes. A
 * lookup first tries one strict pass over the whole attribute text and falls back to a more
 * tolerant scan when the text does not fit it. In both, the first match of a name wins, and a null
 * view means absent while an empty one means written empty.
 */
#include "services/import/excel_xml.h"

#include "services/import/import_read_error.h"

#include <algorithm>
#include <array>

namespace norvan {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isNameStart(QChar c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
}

// The colon is left out: valueAt relies on that to find where a prefix ends, and plainAttributes
// stops at a prefixed name because of it.
bool isNameChar(char c) {
    return isNameStart(QChar::fromLatin1(c)) || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

int digitValue(QChar c, int radix) {
    // 36 is above every digit value, so a character that is no digit fails the radix test below.
    // "f" gives 15 in radix 16 and -1 in radix 10.
    int value = 36;
    if (c >= u'0' && c <= u'9')
        value = c.unicode() - u'0';
    else if (c >= u'a' && c <= u'z')
        value = c.unicode() - u'a' + 10;
    else if (c >= u'A' && c <= u'Z')
        value = c.unicode() - u'A' + 10;
    return value < radix ? value : -1;
}

bool isHexDigit(QChar c) {
    return digitValue(c, 16) >= 0;
}

// A character reference "&#…;" or "&#x…;" at `at`: its length, or 0 when there is none.
qsizetype characterReference(QStringView text, qsizetype at, QString& out) {
    // The caller has already matched "&#" at this position, so skipping two characters stays
    // inside the text.
    qsizetype i = at + 2;
    const bool hex = i < text.size() && text[i] == u'x';
    if (hex)
        ++i;
    const qsizetype digits = i;
    // Hex digits are accepted here even for a decimal reference, so "&#1A;" is taken as a whole
    // and refused below rather than left as text.
    while (i < text.size() && isHexDigit(text[i]))
        ++i;
    // With no digits or no semicolon nothing has been appended yet, and the caller keeps the
    // ampersand as written.
    if (i == digits || i >= text.size() || text[i] != u';')
        return 0;
    const int radix = hex ? 16 : 10;
    char32_t code = 0;
    for (qsizetype d = digits; d < i; ++d) {
        const int value = digitValue(text[d], radix);
        if (value < 0)
            throw ImportReadError("a character reference does not read as a number");
        code = code * radix + char32_t(value);
        // Checked after each digit, so the code is at most 0x10FFFF before the next multiplication
        // and a long run of digits cannot wrap around to a valid character.
        if (code > 0x10FFFF)
            throw ImportReadError("a character reference names no character");
    }
    if (code >= 0xD800 && code <= 0xDFFF)
        throw ImportReadError("a character reference names no character");
    const char32_t one[] = {code};
    // Goes through UCS-4 because a code above 0xFFFF takes two UTF-16 units.
    out.append(QString::fromUcs4(one, 1));
    return i + 1 - at;
}

} // namespace

// Reads the leading letters as a base 26 number whose digits run from 1 to 26, and stops at the
// row number: "XFD12" is 24*676 + 6*26 + 4 = 16384, so index 16383. A reference without letters
// gives 0, the same as "A".
int ExcelXml::columnIndex(QByteArrayView reference) {
    int number = 0;
    for (const char c : reference) {
        const char upper = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
        if (upper < 'A' || upper > 'Z')
            break;
        // The cap makes the largest result kMaxColumn + 1, one past the last valid index, and
        // keeps many letters from overflowing the int.
        number = std::min(number * 26 + (upper - 'A' + 1), kMaxColumn + 2);
    }
    return std::max(number - 1, 0);
}

QString ExcelXml::xmlText(QByteArrayView bytes) {
    if (!bytes.contains('&'))
        return QString::fromUtf8(bytes);
    const QString text = QString::fromUtf8(bytes);
    static const std::array<std::pair<QStringView, QChar>, 5> entities = {
        {{u"&lt;", u'<'}, {u"&gt;", u'>'}, {u"&quot;", u'"'}, {u"&apos;", u'\''}, {u"&amp;", u'&'}}};
    QString out;
    out.reserve(text.size());
    const QStringView view(text);
    qsizetype i = 0;
    while (i < view.size()) {
        const qsizetype amp = view.indexOf(u'&', i);
        if (amp < 0) {
            out.append(view.sliced(i));
            break;
        }
        out.append(view.sliced(i, amp - i));
        i = amp;
        // Must come before the named entities; a length of 0 falls through to them, where "&#"
        // matches none.
        if (view.sliced(i).startsWith(u"&#")) {
            if (const qsizetype length = characterReference(view, i, out)) {
                i += length;
                continue;
            }
        }
        bool named = false;
        for (const auto& [entity, character] : entities) {
            if (view.sliced(i).startsWith(entity)) {
                out.append(character);
                // Moving past the whole entity means decoded output is not read again: "&amp;lt;"
                // becomes "&lt;", not "<".
                i += entity.size();
                named = true;
                break;
            }
        }
        if (!named) {
            // An ampersand that starts no known reference is ordinary text, and stepping over it
            // keeps the loop moving.
            out.append(u'&');
            ++i;
        }
    }
    return out;
}

QString ExcelXml::stringText(QByteArrayView bytes) {
    QString text = xmlText(bytes);
    qsizetype at = text.indexOf(u"_x");
    if (at < 0)
        return text;
    QString out;
    out.reserve(text.size());
    // Everything before this index is already in the output; skipped escapes stay behind it and
    // are copied with the next slice.
    qsizetype copied = 0;
    while (at >= 0) {
        const QStringView escape = QStringView(text).sliced(at);
        // An escape is seven characters, "_x", four hex digits and "_"; the size test has to come
        // first, as it guards the indexing after it.
        const bool whole = escape.size() >= 7 && escape[6] == u'_' &&
                           std::all_of(escape.begin() + 2, escape.begin() + 6, isHexDigit);
        const char16_t unit = whole ? char16_t(escape.sliced(2, 4).toUShort(nullptr, 16)) : 0;
        // A surrogate alone is no character: its escape stays as written.
        if (!whole || QChar::isSurrogate(unit)) {
            // Advances by one, not seven, since a real escape may begin inside the failed one, as
            // in "_x_x000D_".
            at = text.indexOf(u"_x", at + 1);
            continue;
        }
        out.append(QStringView(text).sliced(copied, at - copied));
        out.append(QChar(unit));
        copied = at + 7;
        // The search resumes after the closing underscore, so that underscore cannot also open
        // another escape.
        at = text.indexOf(u"_x", copied);
    }
    out.append(QStringView(text).sliced(copied));
    return out;
}

namespace {

// Unclosed quotes stay unclosed further on: remembering them keeps a scan linear.
struct QuotesLeft {
    bool doubleQuote = true;
    bool singleQuote = true;
};

// The quoted value when the name `local` starts at `start` (past any prefix when `anyPrefix`),
// followed by "=" and a closed quote; null otherwise.
QByteArrayView valueAt(const char* data, qsizetype size, qsizetype start, QByteArrayView local,
                       bool anyPrefix, QuotesLeft& quotesLeft) {
    qsizetype i = start;
    // Reads a byte before any size check, so start must be below size; the loop in attrs
    // guarantees it.
    if (anyPrefix && isNameStart(QChar::fromLatin1(data[i]))) {
        qsizetype end = i + 1;
        while (end < size && isNameChar(data[end]))
            ++end;
        // Without a colon the index stays at the start, which lets a bare "id" match as well as
        // "r:id".
        if (end < size && data[end] == ':')
            i = end + 1;
    }
    // By hand: most attributes differ in their first letter, and a library call per position
    // costs more than the comparison.
    if (size - i < local.size())
        return {};
    for (qsizetype same = 0; same < local.size(); ++same) {
        if (data[i + same] != local[same])
            return {};
    }
    i += local.size();
    while (i < size && isSpace(data[i]))
        ++i;
    if (i >= size || data[i] != '=')
        return {};
    ++i;
    while (i < size && isSpace(data[i]))
        ++i;
    if (i >= size || (data[i] != '"' && data[i] != '\''))
        return {};
    const char quote = data[i];
    bool& left = quote == '"' ? quotesLeft.doubleQuote : quotesLeft.singleQuote;
    if (!left)
        return {};
    qsizetype close = i + 1;
    while (close < size && data[close] != quote)
        ++close;
    if (close >= size) {
        // Records that no closing quote of this kind lies ahead. It holds for later starts too,
        // because attrs moves forward through the text.
        left = false;
        return {};
    }
    // Never null (the data is not), so that a value found empty counts as found.
    return QByteArrayView(data + i + 1, close - i - 1);
}

// Attributes as spreadsheets write them: name="value" pairs, each after whitespace, with no
// whitespace around "=" nor inside a value. No name can then start inside a value, and the first
// pair of a name is what the general scan finds: read in one pass, without trying each name at
// each space. Sets the values found into null ones; false for anything else.
bool plainAttributes(const char* data, qsizetype size, std::span<const QByteArrayView> names,
                     std::span<QByteArrayView> values) {
    qsizetype i = 0;
    while (true) {
        const qsizetype pairStart = i;
        while (i < size && isSpace(data[i]))
            ++i;
        if (i == size)
            break;
        // Two pairs with no whitespace between them are left to the general scan; the first pair
        // needs none before it.
        if (i == pairStart && i > 0)
            return false;
        const qsizetype nameStart = i;
        if (!isNameStart(QChar::fromLatin1(data[i])))
            return false;
        while (i < size && isNameChar(data[i]))
            ++i;
        const QByteArrayView name(data + nameStart, i - nameStart);
        // The name must be followed directly by "=" and a quote. A prefixed name such as
        // "xml:space" ends at its colon and fails here, sending the whole text to the general
        // scan.
        if (i + 1 >= size || data[i] != '=' || (data[i + 1] != '"' && data[i + 1] != '\''))
            return false;
        const char quote = data[i + 1];
        i += 2;
        const qsizetype valueStart = i;
        while (i < size && data[i] != quote && !isSpace(data[i]))
            ++i;
        if (i >= size || data[i] != quote)
            return false;
        for (size_t n = 0; n < names.size(); ++n) {
            // The null test keeps the first of repeated attributes, and works for an empty value
            // because its view still has a non-null pointer.
            if (values[n].isNull() && ExcelXml::sameBytes(name, names[n]))
                values[n] = QByteArrayView(data + valueStart, i - valueStart);
        }
        ++i;
    }
    return true;
}

} // namespace

void ExcelXml::attrs(QByteArrayView attributes, std::span<const QByteArrayView> names,
                     std::span<QByteArrayView> values) {
    Q_ASSERT(names.size() == values.size() && names.size() <= kMaxAttrs);
    // Q_ASSERT vanishes in release builds, so the clamp keeps the fixed arrays within bounds
    // there; names past the limit are not looked up.
    const size_t count = std::min(names.size(), kMaxAttrs);
    std::array<QByteArrayView, kMaxAttrs> locals;
    std::array<bool, kMaxAttrs> anyPrefix{};
    std::array<QuotesLeft, kMaxAttrs> quotesLeft;
    bool plainNames = true;
    for (size_t n = 0; n < count; ++n) {
        values[n] = {};
        // "r:id" is searched as "id" after any prefix, which the strict pass cannot do, so asking
        // for it rules that pass out for all the names of the call.
        anyPrefix[n] = names[n].size() == 4 && names[n] == QByteArrayView("r:id", 4);
        locals[n] = anyPrefix[n] ? QByteArrayView("id", 2) : names[n];
        plainNames = plainNames && !anyPrefix[n] && !names[n].isEmpty() &&
                     std::all_of(names[n].begin(), names[n].end(), [](char c) { return isNameChar(c); });
    }
    const char* const data = attributes.data();
    const qsizetype size = attributes.size();
    if (plainNames && plainAttributes(data, size, names.first(count), values.first(count)))
        return;
    // The strict pass may have filled some values before giving up; they are cleared so that the
    // scan below starts afresh for every name.
    for (size_t n = 0; n < count; ++n)
        values[n] = {};
    size_t missing = count;
    // A name starts the text or follows a space.
    for (qsizetype start = 0; start < size; ++start) {
        for (size_t n = 0; n < count; ++n) {
            // Skips names already found, and those whose first letter differs, before paying for a
            // call. A name with any prefix cannot be judged by its first letter.
            if (!values[n].isNull() ||
                (!anyPrefix[n] && !locals[n].isEmpty() && data[start] != locals[n].front()))
                continue;
            values[n] = valueAt(data, size, start, locals[n], anyPrefix[n], quotesLeft[n]);
            if (!values[n].isNull() && --missing == 0)
                return;
        }
        // Stops on the next space, and the loop's increment then steps past it to the next
        // possible name.
        while (start < size && !isSpace(data[start]))
            ++start;
    }
}

QByteArrayView ExcelXml::attr(QByteArrayView attributes, QByteArrayView name) {
    QByteArrayView value;
    // Treats the single name and value as spans of one element, so both lookups share the same
    // matching rules.
    attrs(attributes, {&name, 1}, {&value, 1});
    return value;
}

} // namespace norvan
