#pragma once

namespace norvan {

class DialogRegistry;

// Puts the cash dialogs in the registry under their keys (registerScreenDialogs).
void registerCashDialogs(DialogRegistry& registry);

} // namespace norvan
