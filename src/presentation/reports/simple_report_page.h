#pragma once

#include "presentation/reports/simple_report_model.h"

#include <QMap>
#include <QWidget>
#include <functional>

class QAbstractButton;
class QLabel;
class QTableWidget;

namespace norvan {

// A full page with the rows a loader answers for "Hoy", "7 días" or "31 días", as a plain table.
class SimpleReportPage : public QWidget {
    Q_OBJECT

public:
    // `close` takes the page away ("Volver"); `clock` is for tests.
    SimpleReportPage(QString title, ReportLoader loader, ReportColumns columns, std::function<void()> close,
                     SimpleReportModel::Clock clock = {}, QWidget* parent = nullptr);

    SimpleReportModel& model() { return *m_model; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void redraw();

    SimpleReportModel* m_model;
    ReportColumns m_columns;
    std::function<void()> m_close;
    QMap<int, QAbstractButton*> m_ranges;
    QLabel* m_message;
    QTableWidget* m_table;
    bool m_started = false;
};

} // namespace norvan
