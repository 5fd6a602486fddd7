#pragma once

namespace norvan {

class DialogRegistry;

// Puts the documents dialogs in the registry under their keys (registerScreenDialogs).
void registerDocumentsDialogs(DialogRegistry& registry);

} // namespace norvan
