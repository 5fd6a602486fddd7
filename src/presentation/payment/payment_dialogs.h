#pragma once

namespace norvan {

class DialogRegistry;

// Puts the payment dialogs in the registry under their keys (registerScreenDialogs).
void registerPaymentDialogs(DialogRegistry& registry);

} // namespace norvan
