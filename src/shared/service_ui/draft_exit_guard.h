#pragma once

#include "shared/service_ui/service_host.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

namespace norvan {

// Wraps a full-screen editing page so that it is not left with unsaved work: a close of its route
// while the page is dirty asks "Cambios sin guardar" (once, however many backs arrive meanwhile);
// while a save runs the page simply stays. Nothing is saved on the way out.
class DraftExitGuard : public QWidget {
    Q_OBJECT

public:
    using Flag = std::function<bool()>;
    // The message of the editors of settings lists (sale buttons, quick modifiers).
    static const QString unsavedEditsMessage;
    DraftExitGuard(ServiceHost& host, Flag dirty, Flag saving, QString message, QWidget* child,
                   QWidget* parent = nullptr);

    QWidget* child() const { return m_child; }
    // The route as pushed, when that is not the guard itself (an access scope around it): its
    // close requests are answered here too.
    void guardRoute(QWidget* route);

    bool mayLeave() const;
    bool asking() const { return m_asking; }
    bool leaving() const { return m_leaving; }
    // Asks and, on "Descartar y salir", closes the route, unless a save started or another page
    // or dialog went over it meanwhile.
    QCoro::Task<void> requestExit();
    // The page's own back button or its end: the close request the navigator's back makes too.
    void leave();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Answers one close request of the route: true lets it go.
    bool allowClose();
    QWidget* route() const;

    ServiceHost& m_host;
    Flag m_dirty;
    Flag m_saving;
    QString m_message;
    QWidget* m_child;
    QPointer<QWidget> m_route;
    bool m_asking = false;
    bool m_leaving = false;
};

} // namespace norvan
