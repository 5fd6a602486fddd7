#pragma once

#include "domain/import_family_plan.h"
#include "domain/import_product_plan.h"
#include "domain/json.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

namespace norvan {

// The catalogue import that the user reviews and then applies.
struct CatalogueImportPlan {
    QList<ImportFamilyPlan> families;
    QList<ImportProductPlan> products;
    bool update = false;
    QString source;

    Json toJson() const;

    // Moves the products (indexes into products) into the family of that name, made when missing;
    // families left without products leave the plan.
    void assignFamily(const QList<qsizetype>& productIndexes, const QString& destination, const QString& name,
                      const std::optional<QString>& existingId = std::nullopt);

    bool operator==(const CatalogueImportPlan&) const = default;
};

// SHA-256 of the plan's compact JSON, as 64 lower-case hex digits. It ties the applied plan to the
// reviewed one, so it covers the matches currently set.
QString importDigest(const CatalogueImportPlan& plan);

// Imported names are bounded and cut in code points, so a cut never splits a surrogate pair.
qsizetype codePointCount(QStringView text);
QString firstCodePoints(const QString& text, qsizetype count);

} // namespace norvan
