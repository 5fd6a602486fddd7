#pragma once

#include "domain/json.h"

#include <QString>
#include <QStringList>

namespace norvan {

// Readers of optional keys of a JSON object (the details of products and lines). A null value counts
// as absent. A value of the wrong kind is a broken record and throws std::invalid_argument.

// Only the JSON value true counts: 1, "true" and absence are all false.
bool isExactlyTrue(const Json& object, const char* key);

// The value under key when present and not null; none otherwise (also when object is no object).
const Json* jsonField(const Json& object, const char* key);

// The text under key; empty when absent or not a text (records written by others are read leniently).
QString jsonTextOrEmpty(const Json& object, const char* key);

// A list of texts; empty when absent.
QStringList jsonTextList(const Json& object, const char* key);

// A text as itself, any other value in its compact JSON form.
QString jsonTextForm(const Json& value);

} // namespace norvan
