#pragma once

#include "domain/z_report_summary.h"

#include <QAbstractListModel>
#include <QList>

namespace norvan {

// The stored Z closures, newest first, a page at a time: a year holds one per day.
class ZReportListModel : public QAbstractListModel {
    Q_OBJECT

public:
    explicit ZReportListModel(QObject* parent = nullptr);

    // The newest page; the pages added after it stay while it is the same.
    void setReports(QList<ZReportSummary> firstPage, int pageSize);
    void appendReports(const QList<ZReportSummary>& page);
    // Whether the last page read was full, so another may follow.
    bool mayHaveMore() const { return m_mayHaveMore; }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    const ZReportSummary& report(int row) const { return m_reports.at(row); }

    static QString title(const ZReportSummary& report);
    static QString subtitle(const ZReportSummary& report);

private:
    QList<ZReportSummary> m_firstPage;
    QList<ZReportSummary> m_reports;
    int m_pageSize = 0;
    bool m_mayHaveMore = false;
};

} // namespace norvan
