#pragma once

#include "data/store/sqlite_fwd.h"
#include "domain/json.h"

#include <QString>
#include <optional>

namespace norvan {

class PosStore;

// The settings rows "pda.device.<id>" that pair a handheld with the terminal.
namespace pairing {

inline const QString kPrefix = QStringLiteral("pda.device.");

// The record of a device id as an object; none when there is no row or its value is not an object.
std::optional<Json> record(SQLite::Database& executor, const QString& deviceId);
// The stored record to change, an empty object when its value is not one; a device id without a
// row refuses.
Json requireStored(SQLite::Database& transaction, const QString& deviceId);
// Writes the record back in place, so that it keeps its position among the records.
void rewrite(SQLite::Database& transaction, const QString& deviceId, const Json& record);
// Paired and not revoked, for every reader.
bool live(const Json& record);
// The live record of a kitchen screen, refusing anything else (and every kitchen screen in a
// public demo).
Json requireKitchen(const PosStore& store, SQLite::Database& transaction, const QString& deviceId);

} // namespace pairing

} // namespace norvan
