#pragma once

namespace norvan {

class DialogRegistry;

// Puts the sale's dialogs in the registry under their keys (registerScreenDialogs).
void registerSaleDialogs(DialogRegistry& registry);

} // namespace norvan
