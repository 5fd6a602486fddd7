#pragma once

#include "domain/import_format_plan.h"
#include "domain/json.h"

#include <QList>
#include <QString>
#include <optional>

namespace norvan {

// A product of an import plan: created, or matched to an existing one by the matcher.
struct ImportProductPlan {
    int line = 0;
    QString name;
    QString code;
    QString barcode;
    QString family;
    int vat = 0;
    int position = 0;
    ImportPrices prices;
    std::optional<qint64> cost;
    QList<ImportFormatPlan> formats;
    std::optional<QString> existingId;
    // Shown on the review screen only; left out of the JSON form and so of the digest.
    bool archived = false;

    Json toJson() const;

    bool operator==(const ImportProductPlan&) const = default;
};

} // namespace norvan
