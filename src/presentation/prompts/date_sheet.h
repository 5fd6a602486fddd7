#pragma once

#include "presentation/prompts.h"
#include "presentation/shell/navigator.h"
#include "presentation/shell/sheet.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QList>
#include <QPointer>
#include <functional>
#include <optional>

class QCalendarWidget;
class QLabel;
class QPushButton;

namespace norvan {

// A month calendar in a sheet. With a range, the first tap starts it and the next one ends it (a
// date before the start starts it again); the line above the calendar says what is chosen. The
// month and the year shown are chosen from lists of big rows over the sheet, through `navigator`.
class DateSheet : public Sheet {
    Q_OBJECT

public:
    DateSheet(const DateRequest& request, QPointer<Navigator> navigator, QWidget* parent = nullptr);
    DateSheet(const DateRangeRequest& request, QPointer<Navigator> navigator, QWidget* parent = nullptr);

    QCalendarWidget* calendar() const { return m_calendar; }
    const DateRange& range() const { return m_range; }
    // A tap on a date, as the calendar reports it.
    void tap(const QDate& date);
    // The month (or the year) shown, chosen from its list.
    QCoro::Task<void> chooseMonth();
    QCoro::Task<void> chooseYear();

private:
    void build(const QString& title, const QDate& first, const QDate& last, const QDate& shown);
    void showRange();
    void showPage();
    // Moves the page `months` months on, inside the selectable dates.
    void turn(int months);
    // Asks one of `options` over the sheet; none when it was closed or the current one was tapped.
    QCoro::Task<std::optional<int>> ask(QString title, QStringList options, int current);

    QPointer<Navigator> m_navigator;
    QCalendarWidget* m_calendar = nullptr;
    QLabel* m_summary = nullptr;
    QPushButton* m_previous = nullptr;
    QPushButton* m_month = nullptr;
    QPushButton* m_year = nullptr;
    QPushButton* m_next = nullptr;
    bool m_asking = false;
    bool m_isRange = false;
    bool m_endNext = false; // the next tap ends the range
    DateRange m_range;
};

// A month's name as the sheet's lists show it: "Enero" … "Diciembre".
QString monthName(int month);
// The months of `year` that hold a date from `first` to `last`, in order: what the month list offers
// for that year.
QList<int> monthsWithin(int year, const QDate& first, const QDate& last);

QCoro::Task<std::optional<QDate>> showDateSheet(QPointer<Navigator> navigator, DateRequest request);
QCoro::Task<std::optional<DateRange>> showDateRangeSheet(QPointer<Navigator> navigator,
                                                         DateRangeRequest request);

} // namespace norvan
