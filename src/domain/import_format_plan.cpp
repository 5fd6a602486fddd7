/*
 * Writes a variant as JSON; a tariff listed twice keeps its first place in the object and takes
 * the last price.
 */
#include "domain/import_format_plan.h"

namespace norvan {

Json importPricesJson(const ImportPrices& prices) {
    Json object = Json::object();
    for (const auto& [tariff, cents] : prices)
        object[tariff.toStdString()] = cents;
    return object;
}

Json ImportFormatPlan::toJson() const {
    return Json{{"line", line}, {"name", name}, {"prices", importPricesJson(prices)}};
}

} // namespace norvan
