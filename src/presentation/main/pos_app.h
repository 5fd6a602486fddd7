#pragma once

#include "presentation/main/pos_app_state.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QStackedLayout;

namespace norvan {

class AutomaticCopySchedule;
class MainFrame;
class PosStore;
class Prompts;
class TerminalServices;
class TerminalWindow;
class WaiterGridPage;

// The main screen of a terminal whose database is open: the first-run page, the sign-in grid or
// the signed-in frame, chosen from its state.
class PosApp : public QWidget {
    Q_OBJECT

public:
    PosApp(PosStore& store, Prompts& prompts, QWidget* parent = nullptr);
    ~PosApp() override;

    PosAppState& state() { return *m_state; }
    // The automatic copies of the open store, running once the screen has shown.
    AutomaticCopySchedule& copies() const { return *m_copies; }
    // What runs for the terminal's life beside the screen.
    TerminalServices& services() const { return *m_services; }
    // The restore the backups panel runs with the copy and the owner's PIN: a refusal that leaves
    // the database open is passed on; otherwise the program restarts.
    QCoro::Task<void> restoreBackup(QString path, QString pin);
    // The first-start restore page of an empty terminal; after the replacement has begun the
    // program restarts onto the database path, whatever the outcome.
    QCoro::Task<void> showInitialRestore();
    // Replaces the restart onto the database (tests).
    void setRestart(std::function<void(const QString& databasePath)> restart) {
        m_restart = std::move(restart);
    }

protected:
    void showEvent(QShowEvent* event) override;
    // Every key and pointer event of the window is activity; F10 changes the employee.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Page { none, error, progress, setup, grid, locked, frame };

    void scheduleRedraw();
    void redraw();
    QWidget* buildPage(Page page);
    void start();
    QCoro::Task<void> afterLogin();
    QCoro::Task<void> openGrid(AccessPurpose purpose, bool adminOnly, QList<Employee> employees);
    void connectWindow(TerminalWindow& window);
    void followLockWarning(bool shown);
    void followNoteAlert();
    QCoro::Task<void> createBusiness(QString business, QString owner, QString pin, bool examples);
    void showSnack(const Notice& notice);

    PosAppState* m_state;
    QStackedLayout* m_pages;
    AutomaticCopySchedule* m_copies;
    TerminalServices* m_services;
    QPointer<QWidget> m_page;
    Page m_shown = Page::none;
    QStringList m_gridEmployees;
    MainFrame* m_frame = nullptr;
    bool m_redrawScheduled = false;
    bool m_started = false;
    QPointer<TerminalWindow> m_window;
    std::function<void(const QString& databasePath)> m_restart;
};

} // namespace norvan
