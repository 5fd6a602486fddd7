#include "domain/json.h"

#include <array>
#include <charconv>
#include <cstdint>

namespace norvan {

// Named inside: a unity build puts other files' helpers beside these.
namespace {
namespace json_dump {

// Well-formed UTF-8 as Unicode defines it: no overlong forms, no surrogates, nothing past U+10FFFF.
// Gives the length of the sequence at `at`, or 0.
std::size_t utf8Sequence(const unsigned char* at, const unsigned char* end) {
    const unsigned char lead = at[0];
    const auto continuation = [&](std::size_t i, unsigned char low = 0x80, unsigned char high = 0xBF) {
        return at + i < end && at[i] >= low && at[i] <= high;
    };
    if (lead >= 0xC2 && lead <= 0xDF)
        return continuation(1) ? 2 : 0;
    if (lead == 0xE0)
        return continuation(1, 0xA0) && continuation(2) ? 3 : 0;
    if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF)
        return continuation(1) && continuation(2) ? 3 : 0;
    if (lead == 0xED)
        return continuation(1, 0x80, 0x9F) && continuation(2) ? 3 : 0;
    if (lead == 0xF0)
        return continuation(1, 0x90) && continuation(2) && continuation(3) ? 4 : 0;
    if (lead >= 0xF1 && lead <= 0xF3)
        return continuation(1) && continuation(2) && continuation(3) ? 4 : 0;
    if (lead == 0xF4)
        return continuation(1, 0x80, 0x8F) && continuation(2) && continuation(3) ? 4 : 0;
    return 0;
}

// Bytes copied as they stand: printable ASCII but the quote and the backslash.
constexpr auto kPlainByte = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x80; ++c)
        plain[std::size_t(c)] = c != '"' && c != '\\';
    return plain;
}();

// False on ill-formed UTF-8, which the caller leaves to the library (it throws).
bool appendString(std::string& out, const std::string& text) {
    static constexpr char hex[] = "0123456789abcdef";
    const auto* at = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = at + text.size();
    out += '"';
    while (at < end) {
        // The plain run is copied whole.
        const unsigned char* run = at;
        while (at < end && kPlainByte[*at])
            ++at;
        out.append(reinterpret_cast<const char*>(run), std::size_t(at - run));
        if (at == end)
            break;
        const unsigned char c = *at;
        if (c >= 0x80) {
            const std::size_t length = utf8Sequence(at, end);
            if (length == 0)
                return false;
            out.append(reinterpret_cast<const char*>(at), length);
            at += length;
            continue;
        }
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
        ++at;
    }
    out += '"';
    return true;
}

template <typename Integer> void appendInteger(std::string& out, Integer value) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

// False where the library must write the value itself.
bool append(std::string& out, const Json& value) {
    switch (value.type()) {
    case Json::value_t::null:
        out += "null";
        return true;
    case Json::value_t::boolean:
        out += value.get<bool>() ? "true" : "false";
        return true;
    case Json::value_t::number_integer:
        appendInteger(out, *value.get_ptr<const Json::number_integer_t*>());
        return true;
    case Json::value_t::number_unsigned:
        appendInteger(out, *value.get_ptr<const Json::number_unsigned_t*>());
        return true;
    case Json::value_t::string:
        return appendString(out, *value.get_ptr<const Json::string_t*>());
    case Json::value_t::array: {
        out += '[';
        bool first = true;
        for (const Json& item : value.get_ref<const Json::array_t&>()) {
            if (!first)
                out += ',';
            first = false;
            if (!append(out, item))
                return false;
        }
        out += ']';
        return true;
    }
    case Json::value_t::object: {
        out += '{';
        bool first = true;
        for (const auto& [key, item] : value.get_ref<const Json::object_t&>()) {
            if (!first)
                out += ',';
            first = false;
            if (!appendString(out, key))
                return false;
            out += ':';
            if (!append(out, item))
                return false;
        }
        out += '}';
        return true;
    }
    case Json::value_t::number_float: {
        // Rare in what the terminal writes (money is whole cents); the library's shortest form.
        out += value.dump();
        return true;
    }
    default:
        return false;
    }
}

} // namespace json_dump
} // namespace

std::string jsonDump(const Json& value) {
    std::string out;
    out.reserve(256);
    if (!json_dump::append(out, value))
        return value.dump(); // throws where the text is not UTF-8, as before
    return out;
}

} // namespace norvan
