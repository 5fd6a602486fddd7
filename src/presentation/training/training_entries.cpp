/*
 * Moves the terminal between the day's database and the training one by restarting it on another
 * file. Entering asks the owner whether to reuse or rebuild the training database, prepares it
 * through the context's `act`, then hands the path to `restartWith`; leaving confirms and hands
 * over the return path. `restartTerminal` works in a fixed order: start the program anew, stop
 * what runs, end this one. After a wait, the screen's lifetime is checked before the context is
 * used again.
 */
#include "presentation/training/training_entries.h"

#include "data/store/pos_store.h"
#include "data/training/training_operations.h"
#include "presentation/prompts.h"
#include "presentation/shell/action_registry.h"
#include "presentation/shell/main_context.h"

#include <QCoreApplication>
#include <QPointer>

namespace norvan {

const QString restartFailed =
    QStringLiteral("No se pudo reiniciar el TPV. Sigue abierto con la base actual; vuelve a intentarlo.");

QCoro::Task<void> restartTerminal(MainContext& context, QString path, ProcessStarter start,
                                  std::function<QCoro::Task<void>()> leave, std::function<void()> end) {
    const QPointer<QObject> self(context.lifetime());
    // Ending the terminal after a failed start would leave the host with a clean exit and no till.
    if (!startRestart(path, start)) {
        // Nothing has been awaited yet, so the context can still be used; a failed start stops
        // neither the running work nor the program.
        context.message(restartFailed, true);
        co_return;
    }
    // Requests, syncs and copies still running would resume on objects destroyed with the screen.
    co_await leave();
    if (self && end) {
        end();
        co_return;
    }
    QCoreApplication::exit(0);
}

QCoro::Task<void> enterTraining(MainContext& context) {
    const Session& session = context.store().session();
    // A service session is refused even when its actor is the owner.
    if (session.service || !session.actor || session.actor->role != StaffRole::owner) {
        context.message(
            QStringLiteral("El modo formación lo abre la propiedad: entra en Administración con el PIN "
                           "completo."),
            true);
        co_return;
    }
    const QPointer<QObject> self(context.lifetime());
    // A day's database kept where the training file goes is never entered as training.
    const bool exists = TrainingOperations(context.store()).trainingDatabaseExists();
    ChooseRequest request;
    request.title = QStringLiteral("Modo formación");
    request.subtitle = QStringLiteral("Es una base aparte con la carta, el salón, las impresoras y los "
                                      "empleados de hoy, sin ninguna venta. "
                                      "Todo lo impreso sale marcado «FORMACIÓN». El TPV se reiniciará; al "
                                      "salir se vuelve a la base del día "
                                      "sin tocarla.");
    // Added first, and only when there is something to enter, which shifts the rebuilding option
    // from index 0 to 1.
    if (exists)
        request.options << QStringLiteral("Entrar en la base de formación");
    request.options << (exists ? QStringLiteral("Reiniciarla con la carta y el salón de hoy, y entrar")
                               : QStringLiteral("Crearla con la carta y el salón de hoy, y entrar"));
    request.sessionKey = context.store().accessKey();
    const std::optional<int> chosen = co_await context.prompts().choose(std::move(request));
    if (!self || !chosen || *chosen < 0)
        co_return;
    // Without a database, choice 0 gives true; with one, 0 gives false and 1 gives true. Adding or
    // reordering options must be matched here.
    const bool reset = !exists || *chosen == 1;
    // Shared with the operation, which fills it in during `act`. It starts empty, so an operation
    // that did not run or threw leaves no path, and no restart follows.
    auto path = std::make_shared<QString>();
    PosStore* store = &context.store();
    MainContext::Operation open = [store, reset, path](const OneOffAuthorization*) -> QCoro::Task<void> {
        TrainingOperations training(*store);
        *path = reset ? training.createTrainingDatabase() : training.trainingDatabasePath();
        co_return;
    };
    ActOptions options;
    // No reload is asked for, as success leads to a restart on another database.
    options.reloadAfter = false;
    co_await context.act(std::move(open), std::move(options));
    if (self && !path->isEmpty())
        co_await context.restartWith(*path);
}

QCoro::Task<void> exitTraining(MainContext& context) {
    // Read before asking, so with no known return path the terminal stays in training and no
    // confirmation appears.
    const QString path = TrainingOperations(context.store()).trainingReturnPath();
    if (path.isEmpty()) {
        context.message(QStringLiteral("No sé cuál es la base del día de esta formación."), true);
        co_return;
    }
    const QPointer<QObject> self(context.lifetime());
    ConfirmRequest request;
    request.title = QStringLiteral("Salir de formación");
    request.text = QStringLiteral(
        "El TPV se reiniciará con la base del día. Lo hecho en formación se queda en su base aparte.");
    request.yesLabel = QStringLiteral("Confirmar");
    const bool confirmed = co_await context.prompts().confirm(std::move(request));
    if (self && confirmed)
        co_await context.restartWith(path);
}

void registerTrainingActions(ActionRegistry& registry) {
    // Designated fields must follow the order in which RegisteredAction declares them.
    registry.add({.id = QStringLiteral("training-exit"),
                  .order = 30,
                  .label = fixedText(QStringLiteral("Salir de formación")),
                  .symbol = Symbol::back,
                  .visible =
                      [](MainContext& context) {
                          const Session& session = context.store().session();
                          return session.training && !session.publicDemo;
                      },
                  .run = exitTraining,
                  .group = QStringLiteral("General"),
                  .detail = fixedText(QStringLiteral("Volver a la base del día"))});
}

} // namespace norvan
