// The canonical JSON text shared with the account service and the handhelds.
#include "domain/canonical_json.h"

#include "domain/format_error.h"

#include <QByteArray>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <openssl/sha.h>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace norvan {

namespace {

// Marked noreturn so that callers can end a branch with it and need no value or break afterwards.
[[noreturn]] void typeFailure() {
    throw std::invalid_argument("value outside canonical JSON");
}

// Appends one code point in one to four bytes, for example U+00E9 as C3 A9. It does not reject
// surrogates: D800 to DFFF take the three-byte branch, which jsonText relies on to keep a lone
// one.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// UTF-8 in which surrogates may stand as three bytes each, back to UTF-16 code units.
bool ascii(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Decodes strictly and fails on a bad lead byte, a cut sequence, a wrong continuation byte, an
// overlong form or a value above U+10FFFF. Three-byte surrogates pass as single units, so two that
// form a pair are joined later by writeText.
std::u16string utf16Of(const std::string& text) {
    std::u16string units;
    units.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char lead = *p;
        int length = 0;
        char32_t c = 0;
        char32_t minimum = 0;
        if (lead < 0x80) {
            length = 1;
            c = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            c = lead & 0x1F;
            minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            c = lead & 0x0F;
            minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            c = lead & 0x07;
            minimum = 0x10000;
        } else {
            typeFailure();
        }
        // Must come before the continuation bytes are read, or a text cut in mid-sequence would be
        // read past its end.
        if (end - p < length)
            typeFailure();
        for (int i = 1; i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                typeFailure();
            c = (c << 6) | (p[i] & 0x3F);
        }
        // The minimum catches overlong forms: C0 80 decodes to 0, below the 0x80 that two bytes
        // must reach. Without it one character could have several encodings.
        if (c < minimum || c > 0x10FFFF)
            typeFailure();
        if (c >= 0x10000) {
            // Splits into a surrogate pair: U+1F600 leaves F600, whose upper ten bits give D83D
            // and lower ten DE00.
            c -= 0x10000;
            units += char16_t(0xD800 + (c >> 10));
            units += char16_t(0xDC00 + (c & 0x3FF));
        } else {
            units += char16_t(c);
        }
        p += length;
    }
    return units;
}

bool isHigh(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLow(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

void writeEscaped(std::string& out, char16_t unit) {
    static const char hex[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += hex[(unit >> shift) & 0xF];
}

// Writes the quoted string. The short escapes leave through continue, which goes to the next unit
// of the loop; the rest is decided below the switch.
void writeText(std::string& out, std::u16string_view units) {
    out += '"';
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        switch (unit) {
        case u'"':
            out += "\\\"";
            continue;
        case u'\\':
            out += "\\\\";
            continue;
        case u'\b':
            out += "\\b";
            continue;
        case u'\t':
            out += "\\t";
            continue;
        case u'\n':
            out += "\\n";
            continue;
        case u'\f':
            out += "\\f";
            continue;
        case u'\r':
            out += "\\r";
            continue;
        default:
            break;
        }
        if (unit < 0x20) {
            writeEscaped(out, unit);
        } else if (isHigh(unit) && i + 1 < units.size() && isLow(units[i + 1])) {
            appendUtf8(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00));
            // The low half has been written together with the high one, so it is skipped.
            ++i;
        } else if (isHigh(unit) || isLow(unit)) {
            // A lone surrogate has no valid UTF-8 form, so it goes out as an ASCII escape and the
            // canonical text stays well-formed.
            writeEscaped(out, unit);
        } else if (unit < 0x80) {
            out += char(unit);
        } else {
            appendUtf8(out, unit);
        }
    }
    out += '"';
}

// Texts of the tree are UTF-8; plain ASCII, the usual case, needs no detour through UTF-16.
void writeUtf8Text(std::string& out, const std::string& text) {
    if (!ascii(text)) {
        writeText(out, utf16Of(text));
        return;
    }
    // Counts the characters that need no escape; if that covers the whole text, it is copied in
    // one piece.
    std::size_t plain = 0;
    for (const char c : text) {
        if (c >= 0x20 && c != '"' && c != '\\')
            ++plain;
    }
    if (plain == text.size()) {
        out += '"';
        out += text;
        out += '"';
        return;
    }
    // Widening char by char is correct here because the text was found to be ASCII above.
    writeText(out, std::u16string(text.begin(), text.end()));
}

// Takes the shortest digits that read back as the same double and lays them out again by the
// position of the decimal point.
std::string geometryNumber(double x) {
    if (!std::isfinite(x))
        throw FormatError(QStringLiteral("Número de geometría no válido."));
    // Negative zero compares equal to 0 as well, so it loses its sign here.
    if (x == 0)
        return "0";
    char buffer[64];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, std::fabs(x), std::chars_format::scientific);
    if (error != std::errc())
        throw FormatError(QStringLiteral("Número de geometría no válido."));
    // d.ddde±XX: the digits and the exponent of the first one.
    const std::string text(buffer, end);
    const std::size_t e = text.find('e');
    std::string digits = text.substr(0, e);
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    const int k = int(digits.size());
    // With k digits, n is the place of the decimal point counted from the first digit. 1500
    // arrives as 1.5e+03, giving digits "15", k = 2 and n = 4, and is written as "15" plus two
    // zeros.
    const int n = std::stoi(text.substr(e + 1)) + 1;

    std::string out = x < 0 ? "-" : "";
    if (k <= n && n <= 21) {
        out += digits + std::string(std::size_t(n - k), '0');
    } else if (0 < n && n <= 21) {
        // The point falls inside the digits: 12.5 has digits "125" and n = 2.
        out += digits.substr(0, std::size_t(n)) + '.' + digits.substr(std::size_t(n));
    } else if (-6 < n && n <= 0) {
        // 0.025 has digits "25" and n = -1, so one zero goes between the point and the digits.
        out += "0." + std::string(std::size_t(-n), '0') + digits;
    } else {
        // Exponent form for what remains: 1e21 has n = 22 and becomes "1e+21", 1e-7 has n = -6 and
        // becomes "1e-7".
        out += digits.substr(0, 1);
        if (k > 1)
            out += '.' + digits.substr(1);
        out += 'e';
        out += n - 1 >= 0 ? '+' : '-';
        out += std::to_string(std::abs(n - 1));
    }
    return out;
}

// Appends one value and recurses into members and items. If a nested value fails, what was written
// before it stays in the buffer, so a caller that catches the exception must discard the text.
void write(std::string& out, const Json& value) {
    switch (value.type()) {
    case Json::value_t::object: {
        // Holds pointers into the value, so sorting moves no keys or subtrees; the value must stay
        // unchanged meanwhile.
        std::vector<std::pair<const std::string*, const Json*>> entries;
        entries.reserve(value.size());
        bool asciiKeys = true;
        for (auto member = value.begin(); member != value.end(); ++member) {
            entries.emplace_back(&member.key(), &member.value());
            asciiKeys = asciiKeys && ascii(member.key());
        }
        if (asciiKeys) {
            // For ASCII keys, byte order and UTF-16 order agree, so the conversion can be skipped.
            std::sort(entries.begin(), entries.end(),
                      [](const auto& a, const auto& b) { return *a.first < *b.first; });
        } else {
            // UTF-8 byte order is code point order, which UTF-16 order is not above U+FFFF.
            std::vector<std::pair<std::u16string, std::size_t>> keys;
            keys.reserve(entries.size());
            for (std::size_t i = 0; i < entries.size(); ++i)
                keys.emplace_back(utf16Of(*entries[i].first), i);
            // U+1F600 sorts before U+FF01 here because D83D is less than FF01, while their UTF-8
            // bytes, F0 and EF, would order them the other way. The index carried along finds the
            // entry again.
            std::sort(keys.begin(), keys.end());
            std::vector<std::pair<const std::string*, const Json*>> sorted;
            sorted.reserve(entries.size());
            for (const auto& key : keys)
                sorted.push_back(entries[key.second]);
            entries = std::move(sorted);
        }
        out += '{';
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (i)
                out += ',';
            writeUtf8Text(out, *entries[i].first);
            out += ':';
            write(out, *entries[i].second);
        }
        out += '}';
        return;
    }
    case Json::value_t::array: {
        out += '[';
        bool first = true;
        for (const Json& item : value) {
            if (!first)
                out += ',';
            first = false;
            write(out, item);
        }
        out += ']';
        return;
    }
    case Json::value_t::string:
        writeUtf8Text(out, value.get_ref<const std::string&>());
        return;
    case Json::value_t::number_integer:
        out += std::to_string(value.get<std::int64_t>());
        return;
    case Json::value_t::number_unsigned: {
        const auto number = value.get<std::uint64_t>();
        // The largest signed value, 9223372036854775807, still passes; one more fails.
        if (number > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            typeFailure();
        out += std::to_string(number);
        return;
    }
    case Json::value_t::number_float:
        // A whole float loses its point, so 1.0 and the integer 1 give the same text.
        out += geometryNumber(value.get<double>());
        return;
    case Json::value_t::boolean:
        out += value.get<bool>() ? "true" : "false";
        return;
    case Json::value_t::null:
        out += "null";
        return;
    default:
        // Reached by the library's remaining kinds, binary and discarded values.
        typeFailure();
    }
}

std::string canonicalUtf8(const Json& value) {
    std::string out;
    write(out, value);
    return out;
}

} // namespace

QString platformCanonical(const Json& value) {
    return QString::fromStdString(canonicalUtf8(value));
}

QString platformDigest(const Json& value) {
    // Hashes the UTF-8 directly, without the detour through QString that platformCanonical makes.
    return canonicalDigest(canonicalUtf8(value));
}

void appendCanonical(std::string& out, const Json& value) {
    write(out, value);
}

void appendCanonicalText(std::string& out, QStringView text) {
    // Views the caller's units without copying them and adds quotes and escapes, so the caller
    // passes the bare text.
    writeText(out, std::u16string_view(text.utf16(), std::size_t(text.size())));
}

QString canonicalDigest(const std::string& canonicalUtf8) {
    // OpenSSL's SHA-256 uses the processor's hash instructions where Qt's does not.
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(canonicalUtf8.data()), canonicalUtf8.size(), digest);
    // The 32 bytes become 64 characters.
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), sizeof digest).toHex());
}

QString platformGeometryNumber(double number) {
    return QString::fromStdString(geometryNumber(number));
}

// The reverse of utf16Of: pairs become four bytes, while a lone D83D becomes ED A0 BD. The result
// is neither quoted nor escaped; that happens when it is written.
std::string jsonText(QStringView text) {
    std::string out;
    out.reserve(std::size_t(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (isHigh(unit) && i + 1 < text.size() && isLow(text[i + 1].unicode())) {
            appendUtf8(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) +
                                (char32_t(text[i + 1].unicode()) - 0xDC00));
            ++i;
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

} // namespace norvan
