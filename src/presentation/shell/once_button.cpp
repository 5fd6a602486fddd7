/*
 * Turns a click into a coroutine and hands its task to the starter, or drops it with its
 * std::exception failures swallowed. The busy flag and the disabled state are set and cleared
 * together around the awaited action.
 */
#include "presentation/shell/once_button.h"

#include <QPointer>
#include <exception>

namespace norvan {

OnceButton::OnceButton(Action action, const QIcon& icon, const QString& label, QWidget* parent)
    : QPushButton(icon, label, parent), m_action(std::move(action)) {
    setProperty("filled", true);
    setMinimumHeight(56);
    connect(this, &QPushButton::clicked, this, [this] {
        QCoro::Task<void> task = run();
        if (m_starter)
            m_starter(std::move(task));
        else
            task.then([] {}, [](const std::exception&) {});
    });
}

QCoro::Task<void> OnceButton::run() {
    // Disabling stops taps but not a direct call to run(), so the flag is checked too.
    if (m_busy || !m_action)
        co_return;
    const QPointer<OnceButton> self(this);
    m_busy = true;
    setEnabled(false);
    // The action is copied: the button may go while it runs, and the action with it.
    const Action action = m_action;
    std::exception_ptr failure;
    try {
        co_await action();
    } catch (...) {
        // Held until the button is usable again; self is null if it was destroyed during the wait.
        failure = std::current_exception();
    }
    if (self) {
        self->m_busy = false;
        self->setEnabled(true);
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace norvan
