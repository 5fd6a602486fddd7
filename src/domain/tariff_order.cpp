/*
 * Sorts a copy of the list by rank, using a stable sort so tariffs of equal rank keep their listed
 * order.
 */
#include "domain/tariff_order.h"

#include "domain/json_fields.h"
#include "domain/tariff.h"

#include <algorithm>

namespace norvan {
namespace {

// 0, 1, 2 for barra, salon, terraza, 3 for any other.
int shownRank(const Json& tariff) {
    // The object check comes first because value() throws on anything else; such entries rank
    // last.
    const std::optional<Tariff> base =
        findTariff(tariff.is_object() ? jsonTextForm(tariff.value("id", Json())) : QString());
    return base ? int(*base) : int(kTariffs.size());
}

} // namespace

QList<Json> tariffsAsShown(QList<Json> tariffs) {
    std::stable_sort(tariffs.begin(), tariffs.end(),
                     [](const Json& a, const Json& b) { return shownRank(a) < shownRank(b); });
    return tariffs;
}

} // namespace norvan
