#pragma once

#include "domain/json.h"

#include <QString>
#include <SQLiteCpp/Column.h>

// Readers of one column of a statement's current row, for reads that build records straight from
// the statement. They follow the Row readers (domain/row.h) value for value: a required column that
// is null or of another type throws std::invalid_argument naming the column, the "Or" readers give
// the default for null, and a blob reads as text, as sql::rowOf does.
namespace norvan::sql {

QString columnText(const SQLite::Column& column);
QString columnTextOr(const SQLite::Column& column, const QString& fallback = {});
qint64 columnInteger(const SQLite::Column& column);
qint64 columnIntegerOr(const SQLite::Column& column, qint64 fallback);
bool columnFlag(const SQLite::Column& column); // exactly the integer 1
Json columnJsonObject(const SQLite::Column& column);
Json columnJsonObjectOr(const SQLite::Column& column, Json fallback = Json::object());

} // namespace norvan::sql
