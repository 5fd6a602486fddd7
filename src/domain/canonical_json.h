#pragma once

#include "domain/json.h"

#include <QString>
#include <QStringView>
#include <string>

namespace norvan {

// One text per value, whoever writes it: keys sorted by UTF-16 code units, no white space, numbers
// in the ECMAScript form. Texts in the tree are UTF-8 in which a lone surrogate may stand as its
// own three bytes (see jsonText). A NaN or infinity fails with FormatError; a value no JSON of the
// terminal holds (an unsigned integer above 2^63 - 1, ill-formed UTF-8, binary) fails with
// std::invalid_argument.
QString platformCanonical(const Json& value);
// Lower-case hexadecimal SHA-256 of the canonical text's UTF-8.
QString platformDigest(const Json& value);
// The ECMAScript number-to-text form of a finite double.
QString platformGeometryNumber(double number);

// For a caller that lays out one fixed object itself, member names already in canonical order:
// a value, a text straight from UTF-16, and the digest of the finished UTF-8 text.
void appendCanonical(std::string& out, const Json& value);
void appendCanonicalText(std::string& out, QStringView text);
QString canonicalDigest(const std::string& canonicalUtf8);

// A UTF-16 text as a JSON string value, keeping a lone surrogate instead of replacing it.
std::string jsonText(QStringView text);

} // namespace norvan
