#include "domain/json.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>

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

// Bytes gathered in a buffer on the stack and handed to the text in blocks: a charge writes some
// thousands of quotes, commas and colons, and a call into the string for each one weighed more
// than the copying.
class Writer {
public:
    explicit Writer(std::string& out) : m_out(out) {}
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    ~Writer() { flush(); }

    void put(char c) {
        if (m_used == sizeof m_buffer)
            flush();
        m_buffer[m_used++] = c;
    }
    void write(const char* bytes, std::size_t count) {
        if (count > sizeof m_buffer - m_used) {
            flush();
            if (count > sizeof m_buffer) {
                m_out.append(bytes, count);
                return;
            }
        }
        std::memcpy(m_buffer + m_used, bytes, count);
        m_used += count;
    }
    template <std::size_t N> void write(const char (&literal)[N]) { write(literal, N - 1); }
    void flush() {
        m_out.append(m_buffer, m_used);
        m_used = 0;
    }

private:
    std::string& m_out;
    char m_buffer[4096];
    std::size_t m_used = 0;
};

// False on ill-formed UTF-8, which the caller leaves to the library (it throws).
bool appendString(Writer& out, const std::string& text) {
    static constexpr char hex[] = "0123456789abcdef";
    const auto* at = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = at + text.size();
    out.put('"');
    while (at < end) {
        // The plain run is copied whole.
        const unsigned char* run = at;
        while (at < end && kPlainByte[*at])
            ++at;
        out.write(reinterpret_cast<const char*>(run), std::size_t(at - run));
        if (at == end)
            break;
        const unsigned char c = *at;
        if (c >= 0x80) {
            const std::size_t length = utf8Sequence(at, end);
            if (length == 0)
                return false;
            out.write(reinterpret_cast<const char*>(at), length);
            at += length;
            continue;
        }
        switch (c) {
        case '"':
            out.write("\\\"");
            break;
        case '\\':
            out.write("\\\\");
            break;
        case '\b':
            out.write("\\b");
            break;
        case '\t':
            out.write("\\t");
            break;
        case '\n':
            out.write("\\n");
            break;
        case '\f':
            out.write("\\f");
            break;
        case '\r':
            out.write("\\r");
            break;
        default:
            out.write("\\u00");
            out.put(hex[c >> 4]);
            out.put(hex[c & 0xF]);
        }
        ++at;
    }
    out.put('"');
    return true;
}

template <typename Integer> void appendInteger(Writer& out, Integer value) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.write(digits, std::size_t(result.ptr - digits));
}

// False where the library must write the value itself.
bool append(Writer& out, const Json& value) {
    switch (value.type()) {
    case Json::value_t::null:
        out.write("null");
        return true;
    case Json::value_t::boolean:
        if (value.get<bool>())
            out.write("true");
        else
            out.write("false");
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
        out.put('[');
        bool first = true;
        for (const Json& item : value.get_ref<const Json::array_t&>()) {
            if (!first)
                out.put(',');
            first = false;
            if (!append(out, item))
                return false;
        }
        out.put(']');
        return true;
    }
    case Json::value_t::object: {
        out.put('{');
        bool first = true;
        for (const auto& [key, item] : value.get_ref<const Json::object_t&>()) {
            if (!first)
                out.put(',');
            first = false;
            if (!appendString(out, key))
                return false;
            out.put(':');
            if (!append(out, item))
                return false;
        }
        out.put('}');
        return true;
    }
    case Json::value_t::number_float: {
        // Rare in what the terminal writes (money is whole cents); the library's shortest form.
        const std::string number = value.dump();
        out.write(number.data(), number.size());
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
    bool written = false;
    {
        json_dump::Writer writer(out);
        written = json_dump::append(writer, value);
    }
    if (!written)
        return value.dump(); // throws where the text is not UTF-8, as before
    return out;
}

} // namespace norvan
