#pragma once

#include "presentation/backups/backup_panel_model.h"

#include <QWidget>
#include <functional>

class QVBoxLayout;

class QLabel;
class QProgressBar;

namespace norvan {

// "Copias y restauración": the last copy, the folder and retention, a copy now, the listed copies
// and their restore. Drawn again from its model after every action.
class BackupPanel : public QWidget {
    Q_OBJECT

public:
    // `start` runs a flow from a tap; `close` ends the page.
    BackupPanel(PosStore& store, Prompts& prompts, BackupPanelModel::Restorer restore,
                BackupPanelModel::CopyNow copyNow, std::function<void(QCoro::Task<void>)> start,
                std::function<void()> close, QWidget* parent = nullptr);

    BackupPanelModel& model() { return m_model; }

private:
    void redraw();

    BackupPanelModel m_model;
    std::function<void(QCoro::Task<void>)> m_start;
    std::function<void()> m_close;
    QVBoxLayout* m_column;
    QWidget* m_content = nullptr;
    QProgressBar* m_progress;
    QLabel* m_message;
};

} // namespace norvan
