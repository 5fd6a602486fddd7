#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace norvan {

class DraftExitGuard;
class ServiceHost;
class ServiceNotes;
class ServiceNotesPageModel;

// The full-screen page of the service notes: read, mark read, remove old ones, write to the
// terminal, a colleague or a kitchen screen, quick notes. It draws its model and forwards input.
class ServiceNotesPage : public QWidget {
    Q_OBJECT

public:
    // `trailing` ends the top bar (the terminal's gap under its fixed buttons).
    ServiceNotesPage(ServiceNotes& notes, ServiceHost& host, QWidget* trailing, QWidget* parent = nullptr);
    ~ServiceNotesPage() override;

    // The page inside its leave guard, which is the route to push.
    static DraftExitGuard* guarded(ServiceNotes& notes, ServiceHost& host, QWidget* trailing);

    ServiceNotesPageModel& model() const { return *m_model; }
    QCoro::Task<void> quickNote();
    QCoro::Task<void> clearOld();
    QCoro::Task<void> editTemplates();
    // "Para": the recipients as big rows over the page.
    QCoro::Task<void> chooseRecipient();

Q_SIGNALS:
    void backRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void redraw();
    void scheduleRedraw();
    QWidget* route();

    ServiceHost& m_host;
    ServiceNotesPageModel* m_model;
    QPushButton* m_templatesButton;
    QPushButton* m_refreshButton;
    QWidget* m_body;
    QLabel* m_error;
    QWidget* m_pendingRow;
    QLabel* m_pendingText;
    QPushButton* m_retry;
    QPushButton* m_clear;
    QLabel* m_disconnected;
    QVBoxLayout* m_cards;
    QPointer<QWidget> m_cardList;
    QPushButton* m_recipient;
    QPushButton* m_quick;
    QPlainTextEdit* m_text;
    QLabel* m_counter;
    QPushButton* m_send;
    bool m_redrawQueued = false;
    bool m_started = false;
};

} // namespace norvan
