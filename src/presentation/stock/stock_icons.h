#pragma once

#include <QColor>
#include <QIcon>

namespace norvan {

// The replenishment page's symbols, drawn in code on a 20-unit square.
enum class StockSymbol {
    blocked,  // a circle with a bar across: cannot be sold
    basket,   // the shopping list
    box,      // stock
    refresh,  // "Actualizar lista"
    undo,     // back to how it was
    cartAdd,  // "Añadir a Por comprar"
    add,      // "Añadir"
    priority, // an urgent entry
    tick,     // bought
};

QIcon stockIcon(StockSymbol symbol, const QColor& color);

} // namespace norvan
