/*
 * Reads typed values out of a database row and refuses a wrong type instead of converting it. The
 * plain readers require a value and the `Or` readers replace only a null, so a wrong type still
 * throws there. Null is tested before the type in both, then the shared converters do the check
 * and name the column in the error.
 */
#include "domain/row.h"

#include <limits>
#include <stdexcept>

namespace norvan {

namespace {

[[noreturn]] void fail(const char* column, const char* expected) {
    throw std::invalid_argument(std::string("column '") + column + "' is not " + expected);
}

// An invalid QVariant, which a Qt map gives for a missing key, is treated like a null, so an
// absent column and an empty one read the same.
bool isNullValue(const QVariant& value) {
    return !value.isValid() || value.isNull();
}

// Bool, floating-point and text variants are not integers here, even where QVariant could convert
// them.
bool isIntegerType(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

qint64 toInteger(const QVariant& value, const char* column) {
    if (!isIntegerType(value))
        fail(column, "an integer");
    // Only the unsigned 64-bit type can exceed the signed range; without this check
    // 9223372036854775808 would come out negative.
    if (value.typeId() == QMetaType::ULongLong &&
        value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
        fail(column, "a 64-bit integer");
    return value.toLongLong();
}

QString toText(const QVariant& value, const char* column) {
    if (value.typeId() != QMetaType::QString)
        fail(column, "a text");
    return value.toString();
}

// Text that decodes to valid JSON but not to an object, such as `[]` or `3`, is refused as well.
Json toJsonObject(const QVariant& value, const char* column) {
    Json decoded = parseJson(toText(value, column));
    if (!decoded.is_object())
        fail(column, "a JSON object");
    return decoded;
}

} // namespace

bool rowIsNull(const Row& row, const char* column) {
    return isNullValue(row.value(QLatin1String(column)));
}

QString rowText(const Row& row, const char* column) {
    const QVariant value = row.value(QLatin1String(column));
    if (isNullValue(value))
        fail(column, "set");
    return toText(value, column);
}

// Empty text is a value and is returned as it is; the fallback replaces only a null.
QString rowTextOr(const Row& row, const char* column, const QString& fallback) {
    const QVariant value = row.value(QLatin1String(column));
    return isNullValue(value) ? fallback : toText(value, column);
}

qint64 rowInteger(const Row& row, const char* column) {
    const QVariant value = row.value(QLatin1String(column));
    if (isNullValue(value))
        fail(column, "set");
    return toInteger(value, column);
}

qint64 rowIntegerOr(const Row& row, const char* column, qint64 fallback) {
    const QVariant value = row.value(QLatin1String(column));
    return isNullValue(value) ? fallback : toInteger(value, column);
}

double rowReal(const Row& row, const char* column) {
    const QVariant value = row.value(QLatin1String(column));
    if (isNullValue(value))
        fail(column, "set");
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        return value.toDouble();
    // A whole number may arrive as an integer variant: 3 reads as 3.0, while the text "3" throws.
    return double(toInteger(value, column));
}

// Never throws: only an integer 1 is true, so null, text, 0 and 2 all read as false.
bool rowFlag(const Row& row, const char* column) {
    const QVariant value = row.value(QLatin1String(column));
    return isIntegerType(value) && value.toLongLong() == 1;
}

Json rowJsonObject(const Row& row, const char* column) {
    const QVariant value = row.value(QLatin1String(column));
    if (isNullValue(value))
        fail(column, "set");
    return toJsonObject(value, column);
}

// The fallback covers a null column only; malformed or non-object text is not hidden by it.
Json rowJsonObjectOr(const Row& row, const char* column, Json fallback) {
    const QVariant value = row.value(QLatin1String(column));
    return isNullValue(value) ? fallback : toJsonObject(value, column);
}

// Keeps every column, with nulls written as JSON null so that the key stays present.
Json rowJson(const Row& row) {
    Json json = Json::object();
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        const std::string column = it.key().toStdString();
        const QVariant& value = it.value();
        if (isNullValue(value))
            json[column] = nullptr;
        else if (isIntegerType(value))
            json[column] = toInteger(value, column.c_str());
        else if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
            json[column] = value.toDouble();
        else
            json[column] = value.toString();
    }
    return json;
}

} // namespace norvan
