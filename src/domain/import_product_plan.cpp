#include "domain/import_product_plan.h"

#include "domain/import_family_plan.h"

namespace norvan {

Json ImportProductPlan::toJson() const {
    Json json{{"line", line},
              {"name", name},
              {"family", family},
              {"vat", vat},
              {"prices", importPricesJson(prices)},
              {"code", code},
              {"barcode", barcode},
              {"cost", cost ? Json(*cost) : Json(nullptr)},
              {"position", position},
              {"existingId", optionalTextJson(existingId)}};
    // No key at all without variants, so that an empty list and none digest alike.
    if (!formats.isEmpty()) {
        Json list = Json::array();
        for (const ImportFormatPlan& format : formats)
            list.push_back(format.toJson());
        json["formats"] = std::move(list);
    }
    return json;
}

} // namespace norvan
