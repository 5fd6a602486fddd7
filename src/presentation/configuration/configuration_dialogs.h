#pragma once

namespace norvan {

class DialogRegistry;

// Puts the configuration dialogs in the registry under their keys (registerScreenDialogs).
void registerConfigurationDialogs(DialogRegistry& registry);

} // namespace norvan
