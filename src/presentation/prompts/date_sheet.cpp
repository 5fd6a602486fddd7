/*
 * Lets a person pick one day or a span of days on a month calendar in a sheet, and hands the
 * result to an awaiting caller. The two show functions create the sheet, await its answer through
 * the navigator and turn an invalid one into nullopt. Taps go into m_range, which showRange paints
 * and puts into words, while page changes reach showPage through the calendar's own signal,
 * whichever button or list caused them. Both lists go through ask, which allows one at a time; as
 * the sheet may be gone when a list answers, the coroutines check a QPointer before touching
 * members.
 */
#include "presentation/prompts/date_sheet.h"

#include "presentation/prompts/choice_picker.h"
#include "presentation/prompts/choose_sheet.h"
#include "presentation/shell/main_flow.h"
#include "presentation/shell/sheet_parts.h"
#include "presentation/shell/symbol_icons.h"

#include <QCalendarWidget>
#include <QCoro/QCoroFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QTextCharFormat>
#include <QVBoxLayout>
#include <algorithm>

namespace norvan {

namespace {

QString dayMonthYear(const QDate& date) {
    return date.toString(QStringLiteral("dd/MM/yyyy"));
}

QPushButton* turnButton(Symbol symbol, const QString& tip, const QString& id, QWidget* parent) {
    // Not a sheet button: those are at least 96 wide, and the month's name needs the room.
    auto* button = new QPushButton(parent);
    button->setObjectName(id);
    button->setIcon(symbolIcon(symbol, button->palette().color(QPalette::ButtonText)));
    button->setIconSize(QSize(24, 24));
    button->setToolTip(tip);
    // The button shows only an icon, so the tip is also the name a screen reader gets.
    button->setAccessibleName(tip);
    button->setStyleSheet(QStringLiteral("QPushButton { min-width: 56px; max-width: 56px; min-height: 56px; "
                                         "padding: 0px; }"));
    return button;
}

} // namespace

// Qt gives Spanish month names in lower case, so the first letter is raised by hand: "enero"
// becomes "Enero".
QString monthName(int month) {
    const QString name = QLocale(QLocale::Spanish, QLocale::Spain).standaloneMonthName(month);
    return name.left(1).toUpper() + name.mid(1);
}

// Only the first and last years are cut short. From 15/03/2024 to 10/02/2026, 2024 gives 3 to 12,
// 2025 gives 1 to 12 and 2026 gives 1 and 2. The year has to lie within the span, as one outside
// it is not caught and gives all twelve.
QList<int> monthsWithin(int year, const QDate& first, const QDate& last) {
    const int from = year == first.year() ? first.month() : 1;
    const int to = year == last.year() ? last.month() : 12;
    QList<int> months;
    for (int month = from; month <= to; ++month)
        months.append(month);
    return months;
}

DateSheet::DateSheet(const DateRequest& request, QPointer<Navigator> navigator, QWidget* parent)
    : Sheet(parent), m_navigator(std::move(navigator)) {
    m_range = {request.initial, request.initial};
    build(request.title, request.first, request.last, request.initial);
}

// The ends may come in either order: they are swapped here, because marking and wording both run
// from start to end. The calendar opens on the later one.
DateSheet::DateSheet(const DateRangeRequest& request, QPointer<Navigator> navigator, QWidget* parent)
    : Sheet(parent), m_navigator(std::move(navigator)), m_isRange(true) {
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
    // Its own bar has a month menu and a year spin box of desktop size.
    m_calendar->setNavigationBarVisible(false);
    m_calendar->setDateRange(first, last);
    m_calendar->setSelectedDate(shown);
    m_calendar->setMinimumHeight(320);
    connect(m_calendar, &QCalendarWidget::clicked, this, &DateSheet::tap);
    connect(m_calendar, &QCalendarWidget::activated, this, &DateSheet::tap);
    // Connected after the first date is set, so that showPage does not run while the month and
    // year buttons it writes to are still null.
    connect(m_calendar, &QCalendarWidget::currentPageChanged, this, &DateSheet::showPage);

    auto* bar = new QHBoxLayout;
    bar->setSpacing(8);
    m_previous =
        turnButton(Symbol::back, QStringLiteral("Mes anterior"), QStringLiteral("date-previous"), this);
    m_month = pickerButton(QStringLiteral("date-month"), this);
    m_year = pickerButton(QStringLiteral("date-year"), this);
    m_next = turnButton(Symbol::forward, QStringLiteral("Mes siguiente"), QStringLiteral("date-next"), this);
    m_month->setAccessibleName(QStringLiteral("Mes"));
    m_year->setAccessibleName(QStringLiteral("Año"));
    bar->addWidget(m_previous);
    bar->addWidget(m_month, 3);
    bar->addWidget(m_year, 2);
    bar->addWidget(m_next);
    connect(m_previous, &QPushButton::clicked, this, [this] { turn(-1); });
    connect(m_next, &QPushButton::clicked, this, [this] { turn(1); });
    connect(m_month, &QPushButton::clicked, this, [this] { startMainFlow(chooseMonth(), QString()); });
    connect(m_year, &QPushButton::clicked, this, [this] { startMainFlow(chooseYear(), QString()); });
    layout->addLayout(bar);
    layout->addWidget(m_calendar, 1);
    // A range is answered from m_range, a single day from the calendar's own selection. When only
    // the start has been tapped, m_range already holds that day at both ends, so accepting gives a
    // one-day range.
    layout->addLayout(answerButtons(this, QStringLiteral("Aceptar"), [this] {
        if (m_isRange)
            finish(QVariant::fromValue(m_range));
        else
            finish(m_calendar->selectedDate());
    }));
    showRange();
    showPage();
}

void DateSheet::showPage() {
    const int year = m_calendar->yearShown();
    const int month = m_calendar->monthShown();
    m_month->setText(monthName(month));
    m_year->setText(QString::number(year));
    const QDate first = m_calendar->minimumDate();
    const QDate last = m_calendar->maximumDate();
    // Months are compared by their first day, as the limits can fall mid-month. With a last date
    // of 10/05/2026 and May 2026 shown, testing 01/05 against 10/05 would leave the next button
    // enabled; 01/05 against 01/05 disables it.
    m_previous->setEnabled(QDate(year, month, 1) > QDate(first.year(), first.month(), 1));
    m_next->setEnabled(QDate(year, month, 1) < QDate(last.year(), last.month(), 1));
}

void DateSheet::turn(int months) {
    const QDate page = QDate(m_calendar->yearShown(), m_calendar->monthShown(), 1).addMonths(months);
    const QDate first = m_calendar->minimumDate();
    const QDate last = m_calendar->maximumDate();
    // A jump past a limit stops at the limit's month: 24 months on from November 2024 is November
    // 2026, which a last date of 10/05/2026 pulls back to May 2026. The labels follow by
    // themselves, since a changed page runs showPage.
    const QDate bounded =
        std::clamp(page, QDate(first.year(), first.month(), 1), QDate(last.year(), last.month(), 1));
    m_calendar->setCurrentPage(bounded.year(), bounded.month());
}

QCoro::Task<std::optional<int>> DateSheet::ask(QString title, QStringList options, int current) {
    // A second tap while a list is up would stack another one.
    if (!m_navigator || m_asking)
        co_return std::nullopt;
    const QPointer<DateSheet> self(this);
    m_asking = true;
    ChooseRequest request;
    request.title = std::move(title);
    request.options = std::move(options);
    request.current = current;
    auto* list = new ChooseSheet(request);
    QFuture<QVariant> answered = m_navigator->showSheet(list);
    const QVariant answer = co_await answered;
    if (!self)
        co_return std::nullopt;
    m_asking = false;
    if (!answer.isValid() || answer.toInt() == current)
        co_return std::nullopt;
    co_return answer.toInt();
}

QCoro::Task<void> DateSheet::chooseMonth() {
    const QPointer<DateSheet> self(this);
    const int year = m_calendar->yearShown();
    // Only the months of the year shown that hold a selectable date.
    const QList<int> months = monthsWithin(year, m_calendar->minimumDate(), m_calendar->maximumDate());
    QStringList names;
    for (const int month : months)
        names.append(monthName(month));
    // ask works with positions: with months 3 to 12 listed, May is row 2, and choosing row 4 turns
    // to month 7. The list and the year were both taken before the wait, so they still belong
    // together after it.
    const std::optional<int> chosen =
        co_await ask(QStringLiteral("Mes"), names, int(months.indexOf(m_calendar->monthShown())));
    if (self && chosen)
        m_calendar->setCurrentPage(year, months.at(*chosen));
}

QCoro::Task<void> DateSheet::chooseYear() {
    const QPointer<DateSheet> self(this);
    const int first = m_calendar->minimumDate().year();
    const int last = m_calendar->maximumDate().year();
    QStringList years;
    for (int year = first; year <= last; ++year)
        years.append(QString::number(year));
    const std::optional<int> chosen =
        co_await ask(QStringLiteral("Año"), years, m_calendar->yearShown() - first);
    // Whole years keep the month: from 2024 to 2026 is 24 months. turn then bounds the result,
    // because that month can lie outside the limits in the first or last year.
    if (self && chosen)
        turn(12 * (first + *chosen - m_calendar->yearShown()));
}

void DateSheet::tap(const QDate& date) {
    if (!date.isValid())
        return;
    // m_endNext says which end a tap sets. After a start on 10/05, a tap on 12/05 ends the range
    // and a further one on 20/05 starts a new one; a tap on 08/05 instead of 12/05 also starts
    // anew. Tapping the start again gives a one-day range.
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
    // The validity test matters for null dates: two null QDates compare equal and adding a day to
    // one gives null again, so the loop would not end without it.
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
    const QVariant answer = co_await navigator->showSheet(new DateSheet(request, navigator));
    if (!answer.isValid())
        co_return std::nullopt;
    co_return std::optional<QDate>(answer.toDate());
}

QCoro::Task<std::optional<DateRange>> showDateRangeSheet(QPointer<Navigator> navigator,
                                                         DateRangeRequest request) {
    if (!navigator)
        co_return std::nullopt;
    const QVariant answer = co_await navigator->showSheet(new DateSheet(request, navigator));
    if (!answer.isValid())
        co_return std::nullopt;
    co_return std::optional<DateRange>(answer.value<DateRange>());
}

} // namespace norvan
