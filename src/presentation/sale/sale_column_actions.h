#pragma once

namespace norvan {

class ActionRegistry;

// The keys of the sale screen's action column (the configured ones, the charge and the employee),
// each with what its tap starts; "Acciones" comes last, from utilities/.
void registerSaleColumnActions(ActionRegistry& registry);

} // namespace norvan
