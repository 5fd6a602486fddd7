#pragma once

namespace norvan {

class ActionRegistry;

// The keys of the sale screen's action column (the configured ones, the charge, the employee and
// "Acciones"), each with what its tap starts.
void registerSaleColumnActions(ActionRegistry& registry);

} // namespace norvan
