#pragma once

#include "domain/z_report_summary.h"

#include <QAbstractListModel>
#include <QList>

namespace norvan {

// The stored Z closures, newest first: a year holds one per day.
class ZReportListModel : public QAbstractListModel {
    Q_OBJECT

public:
    explicit ZReportListModel(QObject* parent = nullptr);

    void setReports(QList<ZReportSummary> reports);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    const ZReportSummary& report(int row) const { return m_reports.at(row); }

    static QString title(const ZReportSummary& report);
    static QString subtitle(const ZReportSummary& report);

private:
    QList<ZReportSummary> m_reports;
};

} // namespace norvan
