#pragma once

namespace norvan {

class DialogRegistry;

// Puts the stock dialogs in the registry under their keys (registerScreenDialogs).
void registerStockDialogs(DialogRegistry& registry);

} // namespace norvan
