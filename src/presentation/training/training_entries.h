#pragma once

#include <QCoro/QCoroTask>

namespace norvan {

class ActionRegistry;
class MainContext;

// The owner's choice of entering or re-creating the training database, then the restart.
QCoro::Task<void> enterTraining(MainContext& context);
// Back to the day's database after a confirmation.
QCoro::Task<void> exitTraining(MainContext& context);

// "Salir de formación" in the actions catalogue, in training outside the public demo.
void registerTrainingActions(ActionRegistry& registry);

} // namespace norvan
