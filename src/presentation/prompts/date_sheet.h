#pragma once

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

// One calendar date, chosen between `first` and `last` (both selectable).
struct DateRequest {
    QString title;
    QDate first;
    QDate last;
    QDate initial;
};
// A first and a last date, both included; the last is never before the first.
struct DateRange {
    QDate start;
    QDate end;
    bool operator==(const DateRange&) const = default;
};
struct DateRangeRequest {
    QString title;
    QDate first;
    QDate last;
    DateRange initial;
};

// How a screen asks for dates: the terminal's sheets, or a script in tests. None when cancelled.
using DatePicker = std::function<QCoro::Task<std::optional<QDate>>(DateRequest request)>;
using DateRangePicker = std::function<QCoro::Task<std::optional<DateRange>>(DateRangeRequest request)>;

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

// The sheets over the navigator of the window `anchor` is shown in, found when asked.
DatePicker sheetDatePicker(QWidget* anchor);
DateRangePicker sheetDateRangePicker(QWidget* anchor);

} // namespace norvan

Q_DECLARE_METATYPE(norvan::DateRange)
