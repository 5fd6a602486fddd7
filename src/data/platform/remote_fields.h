#pragma once

#include "domain/json.h"
#include "domain/json_whole_number.h"

#include <QRegularExpression>
#include <QString>
#include <algorithm>
#include <optional>
#include <string_view>

namespace norvan {

// Checked readers of what the online account sends: none of them throws on a value of another
// type, so malformed data ends in the caller's own refusal.

// The member of an object, or null when the value is no object or lacks it.
inline const Json& remoteField(const Json& object, std::string_view key) {
    static const Json absent;
    if (!object.is_object())
        return absent;
    const auto found = object.find(key);
    return found == object.end() ? absent : *found;
}

// The text of a JSON string, none for any other value.
inline std::optional<QString> remoteText(const Json& value) {
    if (!value.is_string())
        return std::nullopt;
    return toQString(value.get_ref<const std::string&>());
}

// A whole number within [minimum, maximum], none for anything else.
inline std::optional<qint64> remoteInteger(const Json& value, qint64 minimum, qint64 maximum) {
    const WholeNumber number = jsonWholeNumber(value);
    if (!number.whole || !number.fits || number.value < minimum || number.value > maximum)
        return std::nullopt;
    return number.value;
}

// The value with every whole double (within 2^53) written as the integer it is: what a remote
// record stores must read back as the terminal's own integers (1 and never 1.0).
inline Json withWholeNumbers(Json value) {
    if (value.is_number_float()) {
        const WholeNumber number = jsonWholeNumber(value);
        if (number.whole)
            return Json(number.value);
    } else if (value.is_structured()) {
        for (Json& member : value)
            member = withWholeNumbers(std::move(member));
    }
    return value;
}

// An object with no key outside `allowed` and every key of `required`.
template <typename Keys> bool hasRemoteShape(const Json& value, const Keys& allowed, const Keys& required) {
    if (!value.is_object())
        return false;
    for (const auto& [key, member] : value.items()) {
        if (std::find(allowed.begin(), allowed.end(), key) == allowed.end())
            return false;
    }
    return std::all_of(required.begin(), required.end(),
                       [&](std::string_view key) { return value.contains(key); });
}

// Ids of records made remotely: 1 to 128 letters, digits, "_" or "-".
inline bool isRemoteId(const Json& value) {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]{1,128}")));
    const std::optional<QString> text = remoteText(value);
    return text && pattern.match(*text).hasMatch();
}

// A name: text, not empty once trimmed, at most `maximum` UTF-16 code units before trimming.
inline bool isRemoteName(const Json& value, qsizetype maximum) {
    const std::optional<QString> text = remoteText(value);
    return text && text->size() <= maximum && !text->trimmed().isEmpty();
}

} // namespace norvan
