#pragma once

#include "domain/json.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace norvan {

// One result row of the database layer: column name to value (qint64, double, QString or null).
using Row = QVariantMap;

// Readers of row columns. A required column that is missing, null or of another type is a broken row,
// not a user error: they throw std::invalid_argument naming the column (never its value). The "Or"
// readers give the default for null, so rows written before a column existed still read.

QString rowText(const Row& row, const char* column);
QString rowTextOr(const Row& row, const char* column, const QString& fallback = {});
qint64 rowInteger(const Row& row, const char* column);
qint64 rowIntegerOr(const Row& row, const char* column, qint64 fallback);
double rowReal(const Row& row, const char* column); // integers are accepted too
bool rowFlag(const Row& row, const char* column);   // exactly the integer 1 is true, anything else false
bool rowIsNull(const Row& row, const char* column);

// A TEXT column holding a JSON object; any other JSON (or no JSON at all) throws.
Json rowJsonObject(const Row& row, const char* column);
Json rowJsonObjectOr(const Row& row, const char* column, Json fallback = Json::object());
// Every column as a JSON member (integers, reals, texts and nulls as they are), for maps that hand
// a whole row to screens.
Json rowJson(const Row& row);

} // namespace norvan
