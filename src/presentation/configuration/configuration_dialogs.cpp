/*
 * Binds four dialog keys to the functions that show them; it opens nothing itself, so it must run
 * before a dialog is requested by key.
 */
#include "presentation/configuration/configuration_dialogs.h"

#include "presentation/configuration/configuration_sheets.h"
#include "presentation/prompts/dialog_registry.h"

namespace norvan {

void registerConfigurationDialogs(DialogRegistry& registry) {
    registry.add(dialogKey::paymentMethods, showPaymentMethods);
    registry.add(dialogKey::documentMode, showDocumentMode);
    registry.add(dialogKey::restoreCopy, showRestoreCopy);
    registry.add(dialogKey::setupEmployee, showSetupEmployee);
}

} // namespace norvan
