#pragma once

#include "domain/json.h"

#include <QString>
#include <optional>

namespace norvan {

// What applying an import did; its JSON form is the stored result of the import's journal row.
struct CatalogueImportResult {
    int families = 0;
    int created = 0;
    int updated = 0;
    int unchanged = 0;
    // The verified copy taken before the import; none for a database in memory.
    std::optional<QString> backup;

    Json toJson() const;
    static CatalogueImportResult fromJson(const Json& json);

    // One line for the user and the audit detail.
    QString summary() const;

    bool operator==(const CatalogueImportResult&) const = default;
};

} // namespace norvan
