/*
 * Gathers the dialog registrations of the separate features into one call that fills the shared
 * DialogRegistry. A function-local flag lets the first call through and turns later ones into
 * no-ops, so callers need not coordinate. A feature with new dialogs adds its own register call to
 * this list.
 */
#include "presentation/dialogs/screen_dialogs.h"

#include "presentation/cash/cash_dialogs.h"
#include "presentation/catalogue/catalogue_dialogs.h"
#include "presentation/configuration/configuration_dialogs.h"
#include "presentation/documents/documents_dialogs.h"
#include "presentation/floor/floor_dialogs.h"
#include "presentation/payment/payment_dialogs.h"
#include "presentation/prompts/dialog_registry.h"
#include "presentation/sale/sale_dialogs.h"
#include "presentation/stock/stock_dialogs.h"

namespace norvan {

void registerScreenDialogs() {
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    DialogRegistry& registry = DialogRegistry::instance();
    registerPaymentDialogs(registry);
    registerSaleDialogs(registry);
    registerFloorDialogs(registry);
    registerCashDialogs(registry);
    registerStockDialogs(registry);
    registerCatalogueDialogs(registry);
    registerConfigurationDialogs(registry);
    registerDocumentsDialogs(registry);
}

} // namespace norvan
