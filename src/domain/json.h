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

// The compact text of a value, byte for byte what `value.dump()` gives (stored texts are compared
// and hashed), written several times faster: a charge writes about 30 KB of it. Throws where
// `dump()` throws.
std::string jsonDump(const Json& value);

// The same, as the journal stores and compares it.
inline QString compactJson(const Json& value) {
    return QString::fromStdString(jsonDump(value));
}

// Parses text; a text that is not JSON gives a discarded value instead of throwing.
inline Json parseJson(const QString& text) {
    return Json::parse(text.toStdString(), nullptr, /*allow_exceptions=*/false);
}

} // namespace norvan

// QString travels as a JSON string.
namespace nlohmann {
template <> struct adl_serializer<QString> {
    static void to_json(ordered_json& j, const QString& s) { j = s.toStdString(); }
    static void to_json(json& j, const QString& s) { j = s.toStdString(); }
    static void from_json(const ordered_json& j, QString& s) {
        s = QString::fromStdString(j.get<std::string>());
    }
    static void from_json(const json& j, QString& s) { s = QString::fromStdString(j.get<std::string>()); }
};
} // namespace nlohmann
