/*
 * Stores the outcome of an import as JSON, reads it back and words it for display. toJson() and
 * fromJson() must use the same keys, because a count not found is read as 0 without an error.
 */
#include "domain/catalogue_import_result.h"

#include "domain/import_family_plan.h"
#include "domain/json_fields.h"
#include "domain/plural.h"

#include <QStringList>

namespace norvan {

namespace {

// Only an absent count is tolerated: a text in its place makes get<int>() throw.
int countOf(const Json& json, const char* key) {
    const Json* value = jsonField(json, key);
    return value ? value->get<int>() : 0;
}

} // namespace

Json CatalogueImportResult::toJson() const {
    return Json{{"families", families},
                {"created", created},
                {"updated", updated},
                {"unchanged", unchanged},
                {"backup", optionalTextJson(backup)}};
}

CatalogueImportResult CatalogueImportResult::fromJson(const Json& json) {
    CatalogueImportResult result;
    result.families = countOf(json, "families");
    result.created = countOf(json, "created");
    result.updated = countOf(json, "updated");
    result.unchanged = countOf(json, "unchanged");
    if (const Json* backup = jsonField(json, "backup"))
        result.backup = backup->get<QString>();
    return result;
}

// The count of new products is added even at 0, so the line is never empty. With 0 families, 0
// created, 2 updated and 0 unchanged it has two parts.
QString CatalogueImportResult::summary() const {
    QStringList parts;
    if (families > 0)
        parts << countLabel(families, u"familia nueva", u"familias nuevas");
    parts << countLabel(created, u"artículo nuevo", u"artículos nuevos");
    if (updated > 0)
        parts << countLabel(updated, u"actualizado", u"actualizados");
    if (unchanged > 0)
        parts << QString::number(unchanged) + QStringLiteral(" sin tocar porque ya ") +
                     pluralForm(unchanged, u"existía", u"existían");
    return parts.join(QStringLiteral(" · "));
}

} // namespace norvan
