#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace norvan {

// The symbols the sections and the floor's actions show, from the icon set bundled as resources,
// so every platform draws the same.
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
    help
};

// The symbol in the given ink; `checkedInk`, when valid, is the ink of a checked button.
QIcon symbolIcon(Symbol symbol, const QColor& ink, const QColor& checkedInk = QColor());
// The section's symbol by its name; settings for a name it does not know.
Symbol sectionSymbol(const QString& section);

} // namespace norvan
