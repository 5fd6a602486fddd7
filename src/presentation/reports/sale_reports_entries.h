#pragma once

#include <QCoro/QCoroTask>

namespace norvan {

class ActionRegistry;
class MainContext;

// The report pages of the actions catalogue over the main screen; each closes itself.
QCoro::Task<void> openDeletedLinesReport(MainContext& context);
QCoro::Task<void> openStaffConsumptionReport(MainContext& context);
void registerSaleReportActions(ActionRegistry& registry);

} // namespace norvan
