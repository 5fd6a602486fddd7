#pragma once

#include "presentation/reports/report_panel_model.h"

#include <QWidget>
#include <functional>

class QVBoxLayout;

namespace norvan {

// "Informes de servicio": the range's buttons, the report and its breakdowns, and the export.
class ReportPanel : public QWidget {
    Q_OBJECT

public:
    ReportPanel(PosStore& store, Prompts& prompts, std::function<void()> close, QWidget* parent = nullptr);

    ReportPanelModel& model() const { return *m_model; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void redraw();
    QWidget* reportList(QWidget* parent);
    void start(QCoro::Task<void> task);

    QString m_databasePath;
    std::function<void()> m_close;
    ReportPanelModel* m_model;
    QVBoxLayout* m_column;
    QWidget* m_content = nullptr;
    bool m_loaded = false;
    bool m_summaryOpen = false;
};

} // namespace norvan
