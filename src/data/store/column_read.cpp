/*
 * Turns one column of a statement's current row into a QString, qint64, bool or Json. A public
 * reader asks for the storage type once and settles NULL itself (an exception, the fallback or,
 * for the flag, false), then passes the type to a helper that relies on NULL being out of the way.
 * Text and JSON both go through bytesOf, whose view points into memory SQLite owns, so the helpers
 * use it up before the statement can move on.
 */
#include "data/store/column_read.h"

#include <sqlite3.h>
#include <stdexcept>
#include <string>
#include <string_view>

namespace norvan::sql {
namespace {

// Every call into SQLite takes the connection's mutex: each reader asks the type once.

[[noreturn]] void fail(const SQLite::Column& column, const char* expected) {
    throw std::invalid_argument(std::string("column '") + column.getName() + "' is not " + expected);
}

std::string_view bytesOf(const SQLite::Column& column, int type) {
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT)
        fail(column, "a text");
    // The text is fetched before its length: the first call may convert the value to UTF-8, and
    // the byte count then belongs to that form, zero bytes inside the text included.
    const char* text = column.getText();
    return {text, std::size_t(column.getBytes())};
}

QString textOf(const SQLite::Column& column, int type) {
    const std::string_view bytes = bytesOf(column, type);
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

Json jsonObjectOf(const SQLite::Column& column, int type) {
    const std::string_view bytes = bytesOf(column, type);
    if (bytes == "{}")
        return Json::object();
    // Straight from the bytes; text that is not valid UTF-8 takes the way through QString, whose
    // replacement characters the Row readers would have parsed.
    Json decoded = Json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
    if (decoded.is_discarded())
        decoded = parseJson(QString::fromUtf8(bytes.data(), qsizetype(bytes.size())));
    // Well-formed JSON of another kind, such as [1] or 7, is refused here too.
    if (!decoded.is_object())
        fail(column, "a JSON object");
    return decoded;
}

qint64 integerOf(const SQLite::Column& column, int type) {
    if (type != SQLITE_INTEGER)
        fail(column, "an integer");
    return column.getInt64();
}

} // namespace

QString columnText(const SQLite::Column& column) {
    const int type = column.getType();
    if (type == SQLITE_NULL)
        fail(column, "set");
    return textOf(column, type);
}

QString columnTextOr(const SQLite::Column& column, const QString& fallback) {
    const int type = column.getType();
    return type == SQLITE_NULL ? fallback : textOf(column, type);
}

qint64 columnInteger(const SQLite::Column& column) {
    const int type = column.getType();
    if (type == SQLITE_NULL)
        fail(column, "set");
    return integerOf(column, type);
}

qint64 columnIntegerOr(const SQLite::Column& column, qint64 fallback) {
    const int type = column.getType();
    return type == SQLITE_NULL ? fallback : integerOf(column, type);
}

// NULL, 2, the text '1' and a real 1.0 read as false instead of throwing.
bool columnFlag(const SQLite::Column& column) {
    return column.getType() == SQLITE_INTEGER && column.getInt64() == 1;
}

Json columnJsonObject(const SQLite::Column& column) {
    const int type = column.getType();
    if (type == SQLITE_NULL)
        fail(column, "set");
    return jsonObjectOf(column, type);
}

Json columnJsonObjectOr(const SQLite::Column& column, Json fallback) {
    const int type = column.getType();
    return type == SQLITE_NULL ? fallback : jsonObjectOf(column, type);
}

} // namespace norvan::sql
