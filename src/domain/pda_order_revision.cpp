#include "domain/pda_order_revision.h"

#include "domain/canonical_json.h"

namespace norvan {

QString pdaOrderRevision(const TabOrder& order) {
    Json lines = Json::array();
    for (const OrderLine& line : order.lines) {
        if (line.voided)
            continue;
        lines.push_back(Json{{"id", jsonText(line.id)},
                             {"quantity", line.quantity},
                             {"sent", line.sent},
                             {"price", line.unitCents},
                             {"discount", line.discount},
                             {"note", jsonText(line.note)},
                             {"details", line.details}});
    }
    return platformDigest(Json{{"id", jsonText(order.id)},
                               {"total", order.total()},
                               {"pending", order.pending()},
                               {"tariff", jsonText(order.effectiveTariff())},
                               {"lines", std::move(lines)}});
}

} // namespace norvan
