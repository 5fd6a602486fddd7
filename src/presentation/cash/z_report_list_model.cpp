/*
 * Feeds a list view with stored report summaries that its owner loads page by page, each row
 * showing a title line above a subtitle line. A first page resets the list, later pages are
 * appended to it, and a full page is the sign that another may follow.
 */
#include "presentation/cash/z_report_list_model.h"

#include "domain/money.h"

namespace norvan {

ZReportListModel::ZReportListModel(QObject* parent) : QAbstractListModel(parent) {}

void ZReportListModel::setReports(QList<ZReportSummary> firstPage, int pageSize) {
    // No reset on an unchanged first page, so the rows appended after it survive; a different one
    // drops them all.
    if (firstPage == m_firstPage && pageSize == m_pageSize)
        return;
    beginResetModel();
    m_pageSize = pageSize;
    m_mayHaveMore = pageSize > 0 && firstPage.size() >= pageSize;
    m_reports = firstPage;
    m_firstPage = std::move(firstPage);
    endResetModel();
}

void ZReportListModel::appendReports(const QList<ZReportSummary>& page) {
    // Set before the empty check, so that an empty page ends the paging: with a page size of 20,
    // 20 rows give true, 7 or 0 give false.
    m_mayHaveMore = m_pageSize > 0 && page.size() >= m_pageSize;
    if (page.isEmpty())
        return;
    // The last row is inclusive: 7 rows added to 20 are announced as 20 to 26.
    beginInsertRows(QModelIndex(), int(m_reports.size()), int(m_reports.size() + page.size() - 1));
    m_reports += page;
    endInsertRows();
}

int ZReportListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_reports.size());
}

QString ZReportListModel::title(const ZReportSummary& report) {
    return report.number + QStringLiteral(" · ") + report.date;
}

QString ZReportListModel::subtitle(const ZReportSummary& report) {
    return QStringLiteral("Ventas ") + money(report.grossSales) +
           QStringLiteral(" · Descuadre de la jornada ") + money(report.difference);
}

QVariant ZReportListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_reports.size())
        return {};
    if (role == Qt::DisplayRole) {
        const ZReportSummary& report = m_reports.at(index.row());
        return QString(title(report) + QLatin1Char('\n') + subtitle(report));
    }
    return {};
}

} // namespace norvan
