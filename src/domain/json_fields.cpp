/*
 * Looks up optional members of a JSON object, with jsonField as the common step that treats null,
 * absence and a non-object alike. Flags and single texts fall back to a default on a wrong kind,
 * while a list throws.
 */
#include "domain/json_fields.h"

#include <stdexcept>

namespace norvan {

const Json* jsonField(const Json& object, const char* key) {
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return nullptr;
    // Points into the object, so it is valid only while the object lives and is not changed.
    return &*found;
}

bool isExactlyTrue(const Json& object, const char* key) {
    const Json* value = jsonField(object, key);
    return value && value->is_boolean() && value->get<bool>();
}

QString jsonTextOrEmpty(const Json& object, const char* key) {
    const Json* value = jsonField(object, key);
    return value && value->is_string() ? toQString(value->get<std::string>()) : QString();
}

QStringList jsonTextList(const Json& object, const char* key) {
    QStringList texts;
    const Json* value = jsonField(object, key);
    if (!value)
        return texts;
    if (!value->is_array())
        throw std::invalid_argument(std::string("'") + key + "' is not a list");
    for (const Json& element : *value) {
        if (!element.is_string())
            throw std::invalid_argument(std::string("'") + key + "' holds a value that is not a text");
        texts.append(QString::fromStdString(element.get<std::string>()));
    }
    return texts;
}

QString jsonTextForm(const Json& value) {
    // Unsigned values go first because is_number_integer is also true for them, and reading one
    // above the signed 64-bit maximum as qint64 would change its value.
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    // The same digits as the JSON form, without building it: layouts ask for many.
    if (value.is_number_unsigned())
        return QString::number(value.get<quint64>());
    if (value.is_number_integer())
        return QString::number(value.get<qint64>());
    return QString::fromStdString(value.dump());
}

} // namespace norvan
