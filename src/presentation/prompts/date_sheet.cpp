#include "presentation/prompts/date_sheet.h"

#include "presentation/shell/sheet_parts.h"

#include <QCalendarWidget>
#include <QCoro/QCoroFuture>
#include <QLabel>
#include <QTextCharFormat>
#include <QVBoxLayout>

namespace norvan {

namespace {

QString dayMonthYear(const QDate& date) {
    return date.toString(QStringLiteral("dd/MM/yyyy"));
}

} // namespace

DateSheet::DateSheet(const DateRequest& request, QWidget* parent) : Sheet(parent) {
    m_range = {request.initial, request.initial};
    build(request.title, request.first, request.last, request.initial);
}

DateSheet::DateSheet(const DateRangeRequest& request, QWidget* parent) : Sheet(parent), m_isRange(true) {
    m_range = request.initial;
    if (m_range.end < m_range.start)
        std::swap(m_range.start, m_range.end);
    build(request.title, request.first, request.last, m_range.end);
}

void DateSheet::build(const QString& title, const QDate& first, const QDate& last, const QDate& shown) {
    setObjectName(m_isRange ? QStringLiteral("dateRangeSheet") : QStringLiteral("dateSheet"));
    setFixedWidth(460);
    QVBoxLayout* layout = dialogLayout(this, title);
    m_summary = sheetText(QString(), QStringLiteral("date-summary"), this);
    layout->addWidget(m_summary);
    m_calendar = new QCalendarWidget(this);
    m_calendar->setObjectName(QStringLiteral("date-calendar"));
    m_calendar->setLocale(QLocale(QLocale::Spanish, QLocale::Spain));
    m_calendar->setFirstDayOfWeek(Qt::Monday);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendar->setDateRange(first, last);
    m_calendar->setSelectedDate(shown);
    m_calendar->setMinimumHeight(320);
    connect(m_calendar, &QCalendarWidget::clicked, this, &DateSheet::tap);
    connect(m_calendar, &QCalendarWidget::activated, this, &DateSheet::tap);
    layout->addWidget(m_calendar, 1);
    layout->addLayout(answerButtons(this, QStringLiteral("Aceptar"), [this] {
        if (m_isRange)
            finish(QVariant::fromValue(m_range));
        else
            finish(m_calendar->selectedDate());
    }));
    showRange();
}

void DateSheet::tap(const QDate& date) {
    if (!date.isValid())
        return;
    if (!m_isRange) {
        m_range = {date, date};
    } else if (m_endNext && date >= m_range.start) {
        m_range.end = date;
        m_endNext = false;
    } else {
        m_range = {date, date};
        m_endNext = true;
    }
    showRange();
}

void DateSheet::showRange() {
    if (!m_isRange) {
        m_summary->setText(dayMonthYear(m_range.start));
        return;
    }
    m_calendar->setDateTextFormat(QDate(), QTextCharFormat()); // clears every marked date
    QTextCharFormat marked;
    marked.setBackground(primaryContainer(palette()));
    for (QDate day = m_range.start; day.isValid() && day <= m_range.end; day = day.addDays(1))
        m_calendar->setDateTextFormat(day, marked);
    if (m_endNext)
        m_summary->setText(QStringLiteral("Desde ") + dayMonthYear(m_range.start) +
                           QStringLiteral(": toca el último día"));
    else
        m_summary->setText(QStringLiteral("Del ") + dayMonthYear(m_range.start) + QStringLiteral(" al ") +
                           dayMonthYear(m_range.end));
}

QCoro::Task<std::optional<QDate>> showDateSheet(QPointer<Navigator> navigator, DateRequest request) {
    if (!navigator)
        co_return std::nullopt;
    const QVariant answer = co_await navigator->showSheet(new DateSheet(request));
    co_return answer.isValid() ? std::optional<QDate>(answer.toDate()) : std::nullopt;
}

QCoro::Task<std::optional<DateRange>> showDateRangeSheet(QPointer<Navigator> navigator,
                                                         DateRangeRequest request) {
    if (!navigator)
        co_return std::nullopt;
    const QVariant answer = co_await navigator->showSheet(new DateSheet(request));
    co_return answer.isValid() ? std::optional<DateRange>(answer.value<DateRange>()) : std::nullopt;
}

} // namespace norvan
