#include "data/store/pos_store.h"
#include "data/training/training_operations.h"
#include "presentation/main/pos_app_state.h"
#include "presentation/prompts.h"

#include <QCoreApplication>
#include <QPointer>

namespace norvan {

const QString PosAppState::restartFailed =
    QStringLiteral("No se pudo reiniciar el TPV. Sigue abierto con la base actual; vuelve a intentarlo.");

QCoro::Task<void> PosAppState::enterTraining() {
    const Session& session = m_store.session();
    if (session.service || !session.actor || session.actor->role != StaffRole::owner) {
        message(QStringLiteral("El modo formación lo abre la propiedad: entra en Administración con el PIN "
                               "completo."),
                true);
        co_return;
    }
    const QPointer<PosAppState> self(this);
    // A day's database kept where the training file goes is never entered as training.
    const bool exists = TrainingOperations(m_store).trainingDatabaseExists();
    ChooseRequest request;
    request.title = QStringLiteral("Modo formación");
    request.subtitle = QStringLiteral("Es una base aparte con la carta, el salón, las impresoras y los "
                                      "empleados de hoy, sin ninguna venta. "
                                      "Todo lo impreso sale marcado «FORMACIÓN». El TPV se reiniciará; al "
                                      "salir se vuelve a la base del día "
                                      "sin tocarla.");
    if (exists)
        request.options << QStringLiteral("Entrar en la base de formación");
    request.options << (exists ? QStringLiteral("Reiniciarla con la carta y el salón de hoy, y entrar")
                               : QStringLiteral("Crearla con la carta y el salón de hoy, y entrar"));
    request.sessionKey = m_store.accessKey();
    const std::optional<int> chosen = co_await m_prompts.choose(std::move(request));
    if (!self || !chosen || *chosen < 0)
        co_return;
    const bool reset = !exists || *chosen == 1;
    auto path = std::make_shared<QString>();
    PosStore* store = &m_store;
    Operation open = [store, reset, path](const OneOffAuthorization*) -> QCoro::Task<void> {
        TrainingOperations training(*store);
        *path = reset ? training.createTrainingDatabase() : training.trainingDatabasePath();
        co_return;
    };
    ActOptions options;
    options.reloadAfter = false;
    co_await act(std::move(open), std::move(options));
    if (self && !path->isEmpty())
        co_await restartWith(*path);
}

QCoro::Task<void> PosAppState::exitTraining() {
    const QString path = TrainingOperations(m_store).trainingReturnPath();
    if (path.isEmpty()) {
        message(QStringLiteral("No sé cuál es la base del día de esta formación."), true);
        co_return;
    }
    const QPointer<PosAppState> self(this);
    ConfirmRequest request;
    request.title = QStringLiteral("Salir de formación");
    request.text = QStringLiteral(
        "El TPV se reiniciará con la base del día. Lo hecho en formación se queda en su base aparte.");
    request.yesLabel = QStringLiteral("Confirmar");
    const bool confirmed = co_await m_prompts.confirm(std::move(request));
    if (self && confirmed)
        co_await restartWith(path);
}

QCoro::Task<void> PosAppState::restartWith(QString path) {
    const QPointer<PosAppState> self(this);
    // Ending the terminal after a failed start would leave the host with a clean exit and no till.
    if (!startRestart(path, m_processStarter)) {
        message(restartFailed, true);
        co_return;
    }
    // Requests, syncs and copies still running would resume on objects destroyed with the screen.
    co_await stopForRestore(true);
    if (self && m_programEnd) {
        m_programEnd();
        co_return;
    }
    QCoreApplication::exit(0);
}

} // namespace norvan
