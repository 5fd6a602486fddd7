#pragma once

#include "services/launch.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>

namespace norvan {

class ActionRegistry;
class MainContext;

// The owner's choice of entering or re-creating the training database, then the restart.
QCoro::Task<void> enterTraining(MainContext& context);
// Back to the day's database after a confirmation.
QCoro::Task<void> exitTraining(MainContext& context);

// Told when the program could not start on another database: this one keeps running.
extern const QString restartFailed;
// Starts the program on the database at `path`, then `leave` stops what runs and `end` ends this
// one (the application's exit without it, or once the screen is gone).
QCoro::Task<void> restartTerminal(MainContext& context, QString path, ProcessStarter start,
                                  std::function<QCoro::Task<void>()> leave, std::function<void()> end);

// "Salir de formación" in the actions catalogue, in training outside the public demo.
void registerTrainingActions(ActionRegistry& registry);

} // namespace norvan
