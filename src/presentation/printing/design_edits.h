#pragma once

#include "domain/json.h"

#include <QString>

namespace norvan::design_edits {

// The edits the designer's sections make to a working design, in place. They keep whatever else
// the design holds; the save's normalisation judges the result.

constexpr int maxHeaderLines = 10;
constexpr int maxFooterMessages = 8;

// An element of a list field ("header", "footer") as an object; the list and the element are made
// when missing, so an editor never reads through a hole.
Json& listEntry(Json& design, const char* list, int index);
int listSize(const Json& design, const char* list);
// The element to read; an empty object when missing.
const Json& listEntryOf(const Json& design, const char* list, int index);

void addHeaderLine(Json& design);
// Takes the line out and puts it one place earlier; nothing for the first line.
void moveHeaderLineUp(Json& design, int index);
void removeListEntry(Json& design, const char* list, int index);
// False when the line was exactly true, else true.
void toggleBold(Json& design, int index);
void addFooterMessage(Json& design);
// The message's days as they were drawn with `day` added or taken away, ascending.
Json daysWith(const Json& daysAtDraw, int day, bool selected);
// The QR's type; its value, password and caption keep their texts.
void setQrType(Json& design, const QString& type);
// What "Copiar a" carries to another document: logo, header, format, footer and QR, as deep copies.
void copyFormat(const Json& source, Json& target);

// A text field of an object, empty when absent; a non-text value shown as its JSON text.
QString textOf(const Json& object, const char* key, const QString& fallback = QString());
// Whether the field is exactly true.
bool isOn(const Json& object, const char* key);

} // namespace norvan::design_edits
