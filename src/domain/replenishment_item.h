#pragma once

#include "domain/json.h"

#include <QString>
#include <optional>

namespace norvan {

// One entry of the shopping list as stored: what to buy, how much, and who wrote and ticked it.
struct ReplenishmentItem {
    QString id;
    QString name;
    std::optional<QString> productId;
    qint64 quantity = 0;
    QString unit;
    QString note;
    bool priority = false;
    bool done = false;
    qint64 revision = 0;
    QString createdAt;
    QString createdBy;
    QString createdByName;
    QString updatedAt;
    QString updatedBy;
    QString completedByName;

    // Members of another type than stored read as their defaults.
    static ReplenishmentItem fromJson(const Json& value);

    bool operator==(const ReplenishmentItem&) const = default;
};

} // namespace norvan
