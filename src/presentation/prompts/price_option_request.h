#pragma once

#include "domain/json.h"

#include <QList>
#include <QString>
#include <optional>

namespace norvan {

// One priced option (a modifier option, a format, a variant, an article's or a happy-hour band's
// prices) handed to the price option dialog; the dialog stores nothing and answers the edited map.
struct PriceOptionRequest {
    QString title;
    QString saveLabel = QStringLiteral("Guardar opción"); // says what is saved
    // Off where the name is not this sheet's to change (a band's or an article's prices).
    bool askName = true;
    // `id`, `name` and, for a derived tariff, `rule`; one price row each, in this order.
    QList<Json> tariffs;
    // `id`, `name`, `prices`, `allergens`, `ownPrices`; other keys come back unchanged. None: a new one.
    std::optional<Json> option;
    bool showAllergens = false;
    bool useRules = false;
    bool forFormat = false; // a tariff whose rule skips formats prices this option like an own one
};

} // namespace norvan
