#pragma once

#include <QCoro/QCoroTask>

namespace norvan {

class MainContext;

// "Diseño de tickets": the owner's designer full screen; the data is read again after it.
QCoro::Task<void> openTicketDesigner(MainContext& context);

} // namespace norvan
