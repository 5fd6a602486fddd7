#pragma once

namespace norvan {

class DialogRegistry;

// Puts the floor dialogs in the registry under their keys (registerScreenDialogs).
void registerFloorDialogs(DialogRegistry& registry);

} // namespace norvan
