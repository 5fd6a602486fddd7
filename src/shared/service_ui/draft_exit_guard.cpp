/*
 * Holds back close requests of an editing page while it has unsaved work. They arrive through
 * closeEvent when the guard is the route itself, or through the event filter when another widget
 * wraps it, and allowClose answers both. A refused close starts requestExit, which asks the user.
 * Agreeing sets m_leaving, and the close request that leave() then makes passes without a second
 * question.
 */
#include "shared/service_ui/draft_exit_guard.h"

#include <QCloseEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace norvan {

const QString DraftExitGuard::unsavedEditsMessage =
    QStringLiteral("Hay cambios sin guardar. Puedes seguir editando o descartarlos para salir.");

DraftExitGuard::DraftExitGuard(ServiceHost& host, Flag dirty, Flag saving, QString message, QWidget* child,
                               QWidget* parent)
    : QWidget(parent), m_host(host), m_dirty(std::move(dirty)), m_saving(std::move(saving)),
      m_message(std::move(message)), m_child(child) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    setFocusProxy(child);
}

// One route is watched at a time, so a new one replaces the old filter. The guard itself is
// ignored because its own closeEvent already answers.
void DraftExitGuard::guardRoute(QWidget* route) {
    if (!route || route == this)
        return;
    if (m_route)
        m_route->removeEventFilter(this);
    m_route = route;
    route->installEventFilter(this);
}

bool DraftExitGuard::mayLeave() const {
    return m_leaving || (!m_dirty() && !m_saving());
}

bool DraftExitGuard::allowClose() {
    // Hidden behind an access notice the page holds nothing to lose from here.
    if (mayLeave() || (m_route && !isVisibleTo(m_route)))
        return true;
    // The close is refused now while the question runs on by itself. The empty handler drops an
    // exception, since nobody awaits this task.
    if (!m_asking && !m_saving())
        requestExit().then([] {}, [](const std::exception&) {});
    return false;
}

void DraftExitGuard::closeEvent(QCloseEvent* event) {
    if (allowClose())
        event->accept();
    else
        event->ignore();
}

bool DraftExitGuard::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Close && watched == m_route) {
        if (allowClose()) {
            event->accept();
        } else {
            // Returning true keeps the refused event from the route's own closeEvent, which might
            // accept it.
            event->ignore();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QWidget* DraftExitGuard::route() const {
    return m_route ? m_route.data() : const_cast<DraftExitGuard*>(this);
}

void DraftExitGuard::leave() {
    if (m_host.isCurrent(route()))
        m_host.leave(route());
}

QCoro::Task<void> DraftExitGuard::requestExit() {
    if (m_asking || m_saving())
        co_return;
    m_asking = true;
    // The guard or its route may be destroyed while the question is open, so self is tested before
    // any member is touched again.
    const QPointer<DraftExitGuard> self(this);
    const QPointer<QWidget> asked(route());
    ServiceQuestion question{QStringLiteral("Cambios sin guardar"), m_message,
                             QStringLiteral("Descartar y salir"), QStringLiteral("Seguir editando")};
    question.safeNo = true;
    const bool discard = co_await m_host.ask(route(), std::move(question));
    if (!self)
        co_return;
    m_asking = false;
    // The answer counts only if the situation still holds: no save has started, and the same route
    // is alive and current. Otherwise the page stays, and a later close can ask again.
    if (!discard || m_saving() || !asked || asked != route() || !m_host.isCurrent(route()))
        co_return;
    m_leaving = true;
    // Once the dialog's frame is over, and only if nothing went over the page meanwhile.
    QTimer::singleShot(0, this, &DraftExitGuard::leave);
}

} // namespace norvan
