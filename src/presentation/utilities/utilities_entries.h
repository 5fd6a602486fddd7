#pragma once

#include "domain/tab_order.h"
#include "presentation/sale/utilities_model.h"

#include <QCoro/QCoroTask>
#include <optional>

namespace norvan {

class ActionRegistry;
class MainContext;

// "Acciones": the catalogue of the registry's utilities section for the signed-in employee and
// the account on the sale, as they are at opening. The entry chosen runs once the catalogue has
// left the screen, so what it opens is not refused for lying under a dialog.
QCoro::Task<void> openUtilities(MainContext& context, std::optional<TabOrder> account);
// The catalogue's entries, initial section and hint line, built now.
UtilitiesRequest utilitiesRequest(MainContext& context, std::optional<TabOrder> account);
// The sale column's "Acciones" key, after the sale's own keys: the catalogue on the account shown.
void registerUtilitiesSaleKey(ActionRegistry& registry);

} // namespace norvan
