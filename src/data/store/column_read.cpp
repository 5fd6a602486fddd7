#include "data/store/column_read.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace norvan::sql {
namespace {

[[noreturn]] void fail(const SQLite::Column& column, const char* expected) {
    throw std::invalid_argument(std::string("column '") + column.getName() + "' is not " + expected);
}

QString textOf(const SQLite::Column& column) {
    if (column.isInteger() || column.isFloat())
        fail(column, "a text");
    const char* text = column.getText();
    return QString::fromUtf8(text, column.getBytes());
}

Json jsonObjectOf(const SQLite::Column& column) {
    if (column.isInteger() || column.isFloat())
        fail(column, "a text");
    const char* text = column.getText();
    const std::string_view bytes(text, std::size_t(column.getBytes()));
    if (bytes == "{}")
        return Json::object();
    // Straight from the bytes; text that is not valid UTF-8 takes the way through QString, whose
    // replacement characters the Row readers would have parsed.
    Json decoded = Json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
    if (decoded.is_discarded())
        decoded = parseJson(QString::fromUtf8(bytes.data(), qsizetype(bytes.size())));
    if (!decoded.is_object())
        fail(column, "a JSON object");
    return decoded;
}

} // namespace

QString columnText(const SQLite::Column& column) {
    if (column.isNull())
        fail(column, "set");
    return textOf(column);
}

QString columnTextOr(const SQLite::Column& column, const QString& fallback) {
    return column.isNull() ? fallback : textOf(column);
}

qint64 columnInteger(const SQLite::Column& column) {
    if (column.isNull())
        fail(column, "set");
    if (!column.isInteger())
        fail(column, "an integer");
    return column.getInt64();
}

qint64 columnIntegerOr(const SQLite::Column& column, qint64 fallback) {
    if (column.isNull())
        return fallback;
    if (!column.isInteger())
        fail(column, "an integer");
    return column.getInt64();
}

bool columnFlag(const SQLite::Column& column) {
    return column.isInteger() && column.getInt64() == 1;
}

Json columnJsonObject(const SQLite::Column& column) {
    if (column.isNull())
        fail(column, "set");
    return jsonObjectOf(column);
}

Json columnJsonObjectOr(const SQLite::Column& column, Json fallback) {
    return column.isNull() ? fallback : jsonObjectOf(column);
}

} // namespace norvan::sql
