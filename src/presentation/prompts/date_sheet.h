#pragma once

#include "presentation/prompts.h"
#include "presentation/shell/navigator.h"
#include "presentation/shell/sheet.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QPointer>
#include <functional>
#include <optional>

class QCalendarWidget;
class QLabel;

namespace norvan {

// A month calendar in a sheet. With a range, the first tap starts it and the next one ends it (a
// date before the start starts it again); the line above the calendar says what is chosen.
class DateSheet : public Sheet {
    Q_OBJECT

public:
    DateSheet(const DateRequest& request, QWidget* parent = nullptr);
    DateSheet(const DateRangeRequest& request, QWidget* parent = nullptr);

    QCalendarWidget* calendar() const { return m_calendar; }
    const DateRange& range() const { return m_range; }
    // A tap on a date, as the calendar reports it.
    void tap(const QDate& date);

private:
    void build(const QString& title, const QDate& first, const QDate& last, const QDate& shown);
    void showRange();

    QCalendarWidget* m_calendar = nullptr;
    QLabel* m_summary = nullptr;
    bool m_isRange = false;
    bool m_endNext = false; // the next tap ends the range
    DateRange m_range;
};

QCoro::Task<std::optional<QDate>> showDateSheet(QPointer<Navigator> navigator, DateRequest request);
QCoro::Task<std::optional<DateRange>> showDateRangeSheet(QPointer<Navigator> navigator,
                                                         DateRangeRequest request);

} // namespace norvan
