/*
 * Picks the editor's heading and starting name, both depending first on whether the request
 * carries a pending entry.
 */
#include "presentation/prompts/replenishment_editor_request.h"

namespace norvan {

QString replenishmentEditorTitle(const ReplenishmentEditorRequest& request) {
    return request.item ? QStringLiteral("Editar compra pendiente") : QStringLiteral("Añadir a Por comprar");
}

QString replenishmentEditorName(const ReplenishmentEditorRequest& request) {
    if (request.item)
        return request.item->name;
    // A proposed name wins over the product's even when it is empty.
    return request.name ? *request.name : request.product ? request.product->name : QString();
}

} // namespace norvan
