#pragma once

namespace norvan {

class DialogRegistry;

// Puts the catalogue dialogs in the registry under their keys (registerScreenDialogs).
void registerCatalogueDialogs(DialogRegistry& registry);

} // namespace norvan
