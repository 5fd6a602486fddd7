#pragma once

#include <QCoro/QCoroTask>

namespace norvan {

class MainContext;
struct MainScreenData;

// The signed-in employee's own favourites among the articles on screen; the service data is read
// again after.
QCoro::Task<void> openMyFavorites(MainContext& context, const MainScreenData& data);

} // namespace norvan
