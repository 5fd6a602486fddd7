#pragma once

#include "domain/json.h"

#include <QString>
#include <optional>

namespace norvan {

// A family of an import plan; products name it by its key.
struct ImportFamilyPlan {
    QString key;
    QString name;
    QString destination;
    std::optional<QString> existingId;
    // Shown on the review screen only; left out of the JSON form and so of the digest.
    bool archived = false;

    Json toJson() const;

    bool operator==(const ImportFamilyPlan&) const = default;
};

// A text or null.
Json optionalTextJson(const std::optional<QString>& text);

} // namespace norvan
