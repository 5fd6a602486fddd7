/*
 * Holds the one shared record that stands for a split request.
 */
#include "presentation/prompts/payment_input.h"

namespace norvan {

const PaymentInput& PaymentInput::splitRequest() {
    static const PaymentInput request(0, 0, 0, 0, true, QString(), false);
    return request;
}

} // namespace norvan
