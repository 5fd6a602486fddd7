#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace norvan {

class MainContext;

// "Editar salón": the editor over the main screen on the zone shown; after it the data is read
// again, and "Plano guardado." follows a save.
QCoro::Task<void> openFloorEditor(MainContext& context, std::optional<QString> roomId);
bool mayEditFloor(const MainContext& context);

} // namespace norvan
