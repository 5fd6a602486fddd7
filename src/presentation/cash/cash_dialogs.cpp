/*
 * Binds the keys of the amount, count and report dialogs to the functions that show them, so a
 * prompt can open one through the registry alone.
 */
#include "presentation/cash/cash_dialogs.h"

#include "presentation/cash/cash_amount_entry.h"
#include "presentation/cash/cash_count_dialog.h"
#include "presentation/cash/cash_report_dialog.h"
#include "presentation/prompts/dialog_registry.h"

namespace norvan {

void registerCashDialogs(DialogRegistry& registry) {
    registry.add(dialogKey::cashAmount, showCashAmountEntry);
    registry.add(dialogKey::cashCount, showCashCountDialog);
    registry.add(dialogKey::cashReport, showCashReportDialog);
}

} // namespace norvan
