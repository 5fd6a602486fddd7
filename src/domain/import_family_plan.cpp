/*
 * Writes a planned family as a JSON object in a fixed member order, with existingId null when none
 * is set.
 */
#include "domain/import_family_plan.h"

namespace norvan {

Json optionalTextJson(const std::optional<QString>& text) {
    return text ? Json(*text) : Json(nullptr);
}

Json ImportFamilyPlan::toJson() const {
    return Json{{"key", key},
                {"name", name},
                {"destination", destination},
                {"existingId", optionalTextJson(existingId)}};
}

} // namespace norvan
