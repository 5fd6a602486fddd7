/*
 * Ties the replenishment editor's key to the function that shows it, in the caller's registry.
 */
#include "presentation/stock/stock_dialogs.h"

#include "presentation/prompts/dialog_registry.h"
#include "presentation/stock/replenishment_editor.h"

namespace norvan {

void registerStockDialogs(DialogRegistry& registry) {
    registry.add(dialogKey::replenishmentEditor, showReplenishmentEditor);
}

} // namespace norvan
