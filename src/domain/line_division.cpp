/*
 * Splits an order line's discount, its details and its extras when only some units are taken. The
 * portion is worked out first and the remainder by subtraction, so cents lost to rounding stay
 * with the rest.
 */
#include "domain/line_division.h"

#include "domain/json_fields.h"

namespace norvan {

namespace {

qint64 detailInteger(const Json& details, const char* key) {
    const Json* value = jsonField(details, key);
    return value && value->is_number_integer() ? value->get<qint64>() : 0;
}

} // namespace

qint64 discountShare(const OrderLine& line, qint64 units) {
    // Multiplies before dividing: 1 of 3 units with a discount of 100 gets 33.
    return line.quantity > 0 ? units * line.discount / line.quantity : 0;
}

Json portionDetails(const OrderLine& line, qint64 share) {
    Json portion = line.details;
    if (line.discount > 0) {
        const qint64 discount = line.discountDetail() * share / line.discount;
        portion["discount"] = discount;
        // Taken as the difference, so both parts add up to the share exactly.
        portion["invitation"] = share - discount;
    }
    return portion;
}

Json remainingDetails(const OrderLine& line, const Json& portion) {
    Json kept = line.details;
    kept["discount"] = line.discountDetail() - detailInteger(portion, "discount");
    kept["invitation"] = line.invitation() - detailInteger(portion, "invitation");
    return kept;
}

std::optional<qint64> extraShare(const OrderLine& dish, const OrderLine& extra, qint64 units) {
    if (units >= dish.quantity)
        return extra.quantity;
    // Extras must divide evenly among the dishes: 4 over 2 dishes gives 2 for one unit, 3 over 2
    // gives none.
    if (extra.quantity % dish.quantity != 0)
        return std::nullopt;
    return extra.quantity / dish.quantity * units;
}

} // namespace norvan
