#pragma once

#include <QString>
#include <nlohmann/json.hpp>

namespace norvan {

// Member order and the difference between 1 and 1.0 matter (journal, wire envelopes), so one
// ordered JSON type serves every layer.
using Json = nlohmann::ordered_json;

inline QString toQString(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// The text's UTF-8 in one allocation where it is ASCII, as nearly every stored name and id is.
inline std::string utf8Of(const QString& text) {
    std::string out(std::size_t(text.size()), '\0');
    const QChar* from = text.constData();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = from[i].unicode();
        if (unit >= 0x80)
            return text.toStdString();
        out[std::size_t(i)] = char(unit);
    }
    return out;
}

// The compact text of a value, byte for byte what `value.dump()` gives (stored texts are compared
// and hashed), written several times faster: a charge writes about 30 KB of it. Throws where
// `dump()` throws.
std::string jsonDump(const Json& value);

// The same, as the journal stores and compares it.
inline QString compactJson(const Json& value) {
    return QString::fromStdString(jsonDump(value));
}

// An empty object with room for `members`. An object keeps its members in a vector whose pairs
// cannot move (the key is const), so each growth deep-copies every member already there.
inline Json jsonObject(std::size_t members) {
    Json object = Json::object();
    object.get_ref<Json::object_t&>().reserve(members);
    return object;
}

// Parses text; a text that is not JSON gives a discarded value instead of throwing.
inline Json parseJson(const QString& text) {
    return Json::parse(text.toStdString(), nullptr, /*allow_exceptions=*/false);
}

} // namespace norvan

// QString travels as a JSON string.
namespace nlohmann {
template <> struct adl_serializer<QString> {
    static void to_json(ordered_json& j, const QString& s) { j = norvan::utf8Of(s); }
    static void to_json(json& j, const QString& s) { j = norvan::utf8Of(s); }
    static void from_json(const ordered_json& j, QString& s) {
        s = QString::fromStdString(j.get<std::string>());
    }
    static void from_json(const json& j, QString& s) { s = QString::fromStdString(j.get<std::string>()); }
};
} // namespace nlohmann
