/*
 * Binds the payment key to showPaymentDialog, so the registry can reach it by key.
 */
#include "presentation/payment/payment_dialogs.h"

#include "presentation/payment/payment_dialog.h"
#include "presentation/prompts/dialog_registry.h"

namespace norvan {

void registerPaymentDialogs(DialogRegistry& registry) {
    registry.add(dialogKey::payment, showPaymentDialog);
}

} // namespace norvan
