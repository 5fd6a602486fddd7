/*
 * Runs a report loader over a range of days ending today and keeps its outcome as loading, failed,
 * empty or rows. Each refresh takes a number, and only the latest one may store its answer, so
 * slow replies can't overwrite newer ones. The free functions work out the range and format cells
 * by column key.
 */
#include "presentation/reports/simple_report_model.h"

#include "domain/date_text.h"
#include "domain/money.h"
#include "domain/pos_exception.h"

#include <QPointer>

namespace norvan {

ReportRange reportRange(const QDateTime& now, int days) {
    // setDate and setTime keep the clock's time zone.
    QDateTime to = now;
    // With `days` at 7 on 15 March at 18:30, `to` becomes 16 March 00:00 and `from` 9 March 00:00,
    // which covers the seven days from 9 to 15 March.
    to.setTime(QTime(0, 0));
    to.setDate(now.date().addDays(1));
    QDateTime from = to;
    from.setDate(to.date().addDays(-days));
    return {from, to};
}

QString reportCell(const QString& key, const QVariant& value) {
    if (key == QStringLiteral("at"))
        return value.isNull() ? QString() : formatLocalDateTime(value.toString());
    if (key == QStringLiteral("amount"))
        return money(value.isNull() ? 0 : value.toLongLong());
    if (key == QStringLiteral("action")) {
        const QString code = value.toString();
        if (code == QStringLiteral("lineVoided"))
            return QStringLiteral("Anulada (enviada)");
        if (code == QStringLiteral("orderCancelled"))
            return QStringLiteral("Cuenta cancelada");
        if (code == QStringLiteral("quantityChanged"))
            return QStringLiteral("Quitada sin enviar");
        // An unknown code is shown as it is, so the row still says something.
        return code;
    }
    return value.isNull() ? QString() : value.toString();
}

SimpleReportModel::SimpleReportModel(ReportLoader loader, Clock clock, QObject* parent)
    : QObject(parent), m_loader(std::move(loader)), m_clock(std::move(clock)) {
    if (!m_clock)
        m_clock = [] { return QDateTime::currentDateTime(); };
}

const QList<std::pair<int, QString>>& SimpleReportModel::ranges() {
    static const QList<std::pair<int, QString>> all{
        {1, QStringLiteral("Hoy")}, {7, QStringLiteral("7 días")}, {31, QStringLiteral("31 días")}};
    return all;
}

QCoro::Task<void> SimpleReportModel::refresh() {
    const QPointer<SimpleReportModel> self(this);
    const quint64 asked = ++m_asked;
    const ReportRange range = reportRange(m_clock(), m_days);
    QList<ReportRow> rows;
    std::optional<QString> failure;
    try {
        rows = co_await m_loader(range.from, range.to);
    } catch (const PosException& refusal) {
        failure = refusal.message();
    } catch (...) {
        failure = QStringLiteral("No se pudo leer el informe.");
    }
    // If 7 days and then 31 are chosen quickly, the first read holds number 1 while the counter is
    // at 2, and its answer is dropped.
    if (!self || asked != m_asked)
        co_return;
    m_failure = failure.value_or(QString());
    m_status = failure ? Status::failed : rows.isEmpty() ? Status::empty : Status::rows;
    m_rows = failure ? QList<ReportRow>() : std::move(rows);
    Q_EMIT changed();
}

QCoro::Task<void> SimpleReportModel::setDays(int days) {
    if (days == m_days)
        co_return;
    m_days = days;
    // Sent before reading, so the selector moves at once while the old rows stay.
    Q_EMIT changed();
    co_await refresh();
}

} // namespace norvan
