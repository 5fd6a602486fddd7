#include "data/store/pos_store.h"
#include "presentation/main/pos_app_state.h"

#include <QCoreApplication>
#include <QPointer>

namespace norvan {

const QString PosAppState::restartFailed =
    QStringLiteral("No se pudo reiniciar el TPV. Sigue abierto con la base actual; vuelve a intentarlo.");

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
