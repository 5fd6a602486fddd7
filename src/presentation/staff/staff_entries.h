#pragma once

#include <QCoro/QCoroTask>

namespace norvan {

class ActionRegistry;
class MainContext;

// The staff panel (time clock) as the fixed button starts it; the data is read again after it.
QCoro::Task<void> openStaffPanel(MainContext& context);

// "Registro de jornada" in the actions catalogue.
void registerStaffActions(ActionRegistry& registry);

} // namespace norvan
