#pragma once

#include "app/boot_attempts.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class QStackedLayout;
class QProgressBar;

namespace norvan {

// The first page of normal service: opens the database behind its lock, explains a failure by
// kind with "Reintentar", and on success shows the main screen in its own place. It stays the
// root page for the rest of the run, holding the lock and the store.
class BootPage : public QWidget {
    Q_OBJECT

public:
    using MainFactory = std::function<QWidget*(PosStore& store, QWidget* parent)>;

    // The first attempt starts after `startDelayMs` (a restart waits for the old process).
    BootPage(BootAttempts::Opener opener, MainFactory mainScreen, int startDelayMs = 0,
             QWidget* parent = nullptr);
    ~BootPage() override;

    BootAttempts& attempts() { return *m_attempts; }
    PosStore* store() const { return m_opened.store.get(); }
    QWidget* mainScreen() const { return m_main; }

Q_SIGNALS:
    void storeDelivered();

private:
    void redraw();
    void deliver();

    BootAttempts* m_attempts;
    MainFactory m_mainFactory;
    LockedStore m_opened;
    QStackedLayout* m_stack;
    QWidget* m_opening;
    QProgressBar* m_progress;
    QLabel* m_openingText;
    QLabel* m_keepOn;
    QWidget* m_failed;
    QLabel* m_title;
    QLabel* m_advice;
    QLabel* m_diagnostic;
    QPushButton* m_retry;
    QPointer<QWidget> m_main;
};

} // namespace norvan
