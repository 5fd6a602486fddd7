#pragma once

#include <QCoro/QCoroTask>

namespace norvan {

class MainContext;

// "Botones de venta": the owner's editor of the sale buttons; the data is read again after it.
QCoro::Task<void> openSaleActionsEditor(MainContext& context);
// "Modificadores rápidos y comentarios", for staff who edit the catalogue.
QCoro::Task<void> openQuickModifiersEditor(MainContext& context);

} // namespace norvan
