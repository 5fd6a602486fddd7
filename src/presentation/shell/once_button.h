#pragma once

#include <QCoro/QCoroTask>
#include <QIcon>
#include <QPushButton>
#include <functional>

namespace norvan {

// A filled button whose action never runs twice at once: a slow printer must not get the same
// paper from repeated taps. It stays disabled from the press until the action ends.
class OnceButton : public QPushButton {
    Q_OBJECT

public:
    using Action = std::function<QCoro::Task<void>()>;
    // Takes the task a press started; what it throws is the starter's. By default it is dropped.
    using Starter = std::function<void(QCoro::Task<void>)>;

    OnceButton(Action action, const QIcon& icon, const QString& label, QWidget* parent = nullptr);

    bool busy() const { return m_busy; }
    void setStarter(Starter starter) { m_starter = std::move(starter); }
    // One press: nothing while busy; a failure passes on unchanged after the button is enabled again.
    QCoro::Task<void> run();

private:
    Action m_action;
    Starter m_starter;
    bool m_busy = false;
};

} // namespace norvan
