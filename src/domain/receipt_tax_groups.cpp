/*
 * Sums non-voided lines by VAT rate, then splits each sum into net and VAT.
 */
#include "domain/receipt_tax_groups.h"

#include "domain/money.h"

#include <string>

namespace norvan {

Json receiptTaxGroups(const QList<OrderLine>& lines) {
    Json groups = Json::object();
    for (const OrderLine& line : lines) {
        if (line.voided)
            continue;
        Json& group = groups[std::to_string(line.vat)];
        // Indexing a new rate has just created it as null, so its sum starts at 0.
        const qint64 before = group.is_null() ? 0 : group["gross"].get<qint64>();
        group["gross"] = before + line.total();
    }
    for (auto& [rate, group] : groups.items()) {
        const qint64 gross = group["gross"].get<qint64>();
        const qint64 net = netFromGross(gross, std::stoll(rate));
        group["net"] = net;
        // Taking VAT as the remainder keeps net plus VAT equal to gross.
        group["vat"] = gross - net;
    }
    return groups;
}

} // namespace norvan
