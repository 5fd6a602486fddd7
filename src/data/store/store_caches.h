#pragma once

#include "data/store/tariff_rules.h"
#include "domain/json.h"
#include "domain/staff_role.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <optional>

namespace norvan {

// What the store's operations keep between calls on one store object. Only the data layer reaches
// it (PosStore::caches()); screens see its effects through store operations.
struct StoreCaches {
    // The terminal options as last loaded for this store object (TpvOperations fills it).
    Json tpvConfig = Json::object();
    Json permissionRules = Json::object();
    // The last effective permission map and what it was made from (role, personal values, rules):
    // every right checked and every session fingerprint reads it.
    struct KeptPermissions {
        StaffRole role;
        Json personal;
        Json rules;
        Json effective;
    };
    std::optional<KeptPermissions> effectivePermissions;
    TariffRuleMap tariffRules;
    // Product photos by product id, and the signature of the rows they were read from.
    QHash<QString, QByteArray> photos;
    QString photoKey;
    // The per-person access exceptions of the terminal options.
    QSet<QString> localPinlessManagers;
    QSet<QString> ownerManagerIds;
    // The stored logo text and, per design kind, the id last frozen for a design text, so a payment
    // neither reads nor hashes the logo again. Every write of the logo clears both.
    std::optional<QString> ticketLogoText;
    QHash<QString, std::pair<QString, QString>> frozenDesignIds; // kind -> (design text, id)
    // Per design kind, the design the loaded terminal options give and its compact text, so a
    // document neither copies the options nor prints the design again. Emptied each time the options
    // are loaded, which every write of a design is followed by.
    QHash<QString, std::pair<Json, QString>> ticketDesigns;
    // Units sold per product, and the state of the database they were counted in.
    QHash<QString, qint64> bestSellers;
    QString bestSellersKey;
};

} // namespace norvan
