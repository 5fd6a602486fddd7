#pragma once

#include "domain/product.h"

#include <QCoro/QCoroTask>

namespace norvan {

class MainContext;

// The article's options dialog; the data is read again whatever it did.
QCoro::Task<void> productOptions(MainContext& context, Product product);
// The sale-button order page, on its families view or its articles view; reloads after it.
QCoro::Task<void> openCatalogueButtons(MainContext& context, bool families);
// The terminal's own catalogue CSV: imported after a preview, exported to a chosen file.
QCoro::Task<void> importCatalogue(MainContext& context);
QCoro::Task<void> exportCatalogue(MainContext& context);

} // namespace norvan
