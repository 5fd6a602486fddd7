/*
 * Keeps each device's record as JSON text in a settings row: requireStored and rewrite are the two
 * halves of a change and belong in one transaction, while requireKitchen builds on record and
 * live.
 */
#include "data/store/pairing_records.h"

#include "data/store/pos_store.h"
#include "data/store/sql.h"

namespace norvan::pairing {

std::optional<Json> record(SQLite::Database& executor, const QString& deviceId) {
    const auto value = sql::text(executor, "SELECT value FROM settings WHERE key = ?", kPrefix + deviceId);
    if (!value)
        return std::nullopt;
    Json decoded = parseJson(*value);
    if (!decoded.is_object())
        return std::nullopt;
    return decoded;
}

Json requireStored(SQLite::Database& transaction, const QString& deviceId) {
    const auto value = sql::text(transaction, "SELECT value FROM settings WHERE key = ?", kPrefix + deviceId);
    if (!value)
        throw PosException(QStringLiteral("Dispositivo no disponible."));
    Json decoded = parseJson(*value);
    return decoded.is_object() ? decoded : Json::object();
}

// An UPDATE never creates a row, so the id must already have one, which requireStored checks.
void rewrite(SQLite::Database& transaction, const QString& deviceId, const Json& record) {
    sql::exec(transaction, "UPDATE settings SET value = ? WHERE key = ?", compactJson(record),
              kPrefix + deviceId);
}

// Only a boolean true revokes: a missing field or the text "true" leaves the record live.
bool live(const Json& record) {
    const auto revoked = record.find("revoked");
    return revoked == record.end() || !revoked->is_boolean() || !revoked->get<bool>();
}

Json requireKitchen(const PosStore& store, SQLite::Database& transaction, const QString& deviceId) {
    store.requireExternalEffects();
    auto found = record(transaction, deviceId);
    // A record without a kind gives null here, which differs from "kitchen", so it is refused too.
    if (!found || !live(*found) || found->value("kind", Json()) != "kitchen")
        throw PosException(QStringLiteral("Pantalla de cocina no autorizada."));
    return std::move(*found);
}

} // namespace norvan::pairing
