#pragma once

#include "domain/product.h"
#include "domain/replenishment_item.h"

#include <QString>
#include <optional>

namespace norvan {

class PosStore;

// What the shopping-list entry editor opens with: a pending entry to edit, or a new entry (free, or
// for a missing product with a proposed name). The editor saves through the store itself, so this
// one request carries the store it saves to.
struct ReplenishmentEditorRequest {
    PosStore* store = nullptr;
    std::optional<ReplenishmentItem> item{};
    std::optional<Product> product{};
    std::optional<QString> name{};
};

// "Editar compra pendiente" for a pending entry, else "Añadir a Por comprar".
QString replenishmentEditorTitle(const ReplenishmentEditorRequest& request);
// The name the editor starts with: the entry's, the proposed one, or the product's.
QString replenishmentEditorName(const ReplenishmentEditorRequest& request);

} // namespace norvan
