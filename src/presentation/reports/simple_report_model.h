#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <utility>

namespace norvan {

// One line of a report: column key → text, integer or nothing (an invalid value).
using ReportRow = QVariantMap;
// Reads the rows from `from` (included) to `to` (excluded).
using ReportLoader = std::function<QCoro::Task<QList<ReportRow>>(QDateTime from, QDateTime to)>;
// Column key → heading, in the table's order.
using ReportColumns = QList<std::pair<QString, QString>>;

struct ReportRange {
    QDateTime from;
    QDateTime to;
};

// `days` calendar days up to the end of today, in the clock's own time zone: from 00:00 of the
// first day to 00:00 of tomorrow. Midnight to midnight, so a change of daylight-saving time
// inside the range never moves its start off midnight.
ReportRange reportRange(const QDateTime& now, int days);
// The text of one cell: instants, amounts and removal kinds are formatted by their column key.
QString reportCell(const QString& key, const QVariant& value);

// A read-only report over one of three ranges back from today, without widgets.
class SimpleReportModel : public QObject {
    Q_OBJECT

public:
    enum class Status { loading, failed, empty, rows };
    using Clock = std::function<QDateTime()>;

    // Without a clock the local time now.
    explicit SimpleReportModel(ReportLoader loader, Clock clock = {}, QObject* parent = nullptr);

    // Days and labels of the range selector: 1 "Hoy", 7 "7 días", 31 "31 días".
    static const QList<std::pair<int, QString>>& ranges();
    int days() const { return m_days; }
    // What the body shows; it keeps the last answer while a new range is read.
    Status status() const { return m_status; }
    const QString& failure() const { return m_failure; }
    const QList<ReportRow>& rows() const { return m_rows; }

    // Reads the selected range; an answer for a range no longer selected is dropped.
    QCoro::Task<void> refresh();
    // Choosing the range already selected does nothing.
    QCoro::Task<void> setDays(int days);

Q_SIGNALS:
    void changed();

private:
    ReportLoader m_loader;
    Clock m_clock;
    int m_days = 1;
    quint64 m_asked = 0;
    Status m_status = Status::loading;
    QString m_failure;
    QList<ReportRow> m_rows;
};

} // namespace norvan
