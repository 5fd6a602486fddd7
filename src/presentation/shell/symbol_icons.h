#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace norvan {

// Every named symbol the screens show: most from the icon set bundled as resources, the rest drawn
// in code (drawn_icons.cpp), so every platform draws the same.
enum class Symbol {
    floor,
    sale,
    articles,
    cash,
    printing,
    tickets,
    reports,
    settings,
    add,
    expand, // a side panel's, sideways
    collapse,
    unfold, // a folded section's header: it opens below
    fold,   // an open section's header
    search,
    calculator,
    back,
    save,
    remove,
    moveUp,
    moveDown,
    edit,
    more,
    archive,
    photo,
    clear,
    administration,
    service,
    forward,
    confirm,
    reload,
    fullScreen,
    windowed,
    minimize,
    close,
    storage,
    warning,
    // The configuration's groups and entries.
    business,
    people,
    devices,
    cloud,
    clock,
    shield,
    personAdd,
    lock,
    priceTag,
    importFile,
    buttons,
    comments,
    design,
    numbering,
    restore,
    update,
    checklist,
    training,
    history,
    help,
    // Drawn in code, since neither the set nor a font on the terminal is sure to carry them.
    backspace,
    print, // a printer with a ticket coming out
    wallet,
    keyboard,
    hideKeyboard, // a keyboard with a chevron under it
    minus,        // zooming out, one less
    plus,         // zooming in, one more
    fitScreen,    // "show all of it": four corners around a frame
    pencil,
    boxedPlus,        // adding a whole new thing
    padlock,          // locked: no tap changes it
    info,             // an "i" in a ring, for a help text
    onScreenKeyboard, // the button that shows the on-screen keyboard
    done,             // a tick in a ring: saved
    updateBadge,      // an update arrow with a count badge
    // The replenishment page's.
    stockBlocked, // a circle with a bar across: cannot be sold
    stockBasket,  // the shopping list
    stockBox,     // stock
    stockRefresh, // "Actualizar lista"
    stockUndo,    // back to how it was
    stockCartAdd, // "Añadir a Por comprar"
    stockAdd,     // "Añadir"
    stockPriority,
    stockTick, // bought
    // The document types.
    documentSale, // a long receipt with a torn foot
    documentWriteOff,
    documentRefund,
    invoice,
    deliveryNote
};
inline constexpr int kSymbolCount = int(Symbol::deliveryNote) + 1;

// The symbol in the given ink; `checkedInk`, when valid, is the ink of a checked button.
QIcon symbolIcon(Symbol symbol, const QColor& ink, const QColor& checkedInk = QColor());
// The section's symbol by its name; settings for a name it does not know.
Symbol sectionSymbol(const QString& section);
// A document type's symbol ("sale", "writeOff", "refund", "factura", "albaran"); a receipt for any other.
Symbol documentSymbol(const QString& type);

} // namespace norvan
