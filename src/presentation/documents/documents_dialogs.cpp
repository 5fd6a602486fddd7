/*
 * Registers the functions that show the invoice dialog and the receipt sheet, each under its own
 * dialog key.
 */
#include "presentation/documents/documents_dialogs.h"

#include "presentation/documents/invoice_dialog.h"
#include "presentation/documents/receipt_sheet.h"
#include "presentation/prompts/dialog_registry.h"

namespace norvan {

void registerDocumentsDialogs(DialogRegistry& registry) {
    registry.add(dialogKey::invoice, showInvoiceDialog);
    registry.add(dialogKey::receipt, showReceiptSheet);
}

} // namespace norvan
