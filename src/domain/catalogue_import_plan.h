#pragma once

#include "domain/import_family_plan.h"
#include "domain/import_product_plan.h"
#include "domain/json.h"

#include <QList>
#include <QString>

namespace norvan {

// The catalogue import that the user reviews and then applies.
struct CatalogueImportPlan {
    QList<ImportFamilyPlan> families;
    QList<ImportProductPlan> products;
    bool update = false;
    QString source;

    Json toJson() const;

    bool operator==(const CatalogueImportPlan&) const = default;
};

// SHA-256 of the plan's compact JSON, as 64 lower-case hex digits. It ties the applied plan to the
// reviewed one, so it covers the matches currently set.
QString importDigest(const CatalogueImportPlan& plan);

} // namespace norvan
