#pragma once

#include "data/staff/time_event.h"
#include "domain/employee.h"
#include "domain/json.h"
#include "domain/staff_role.h"
#include "presentation/staff/worked_time.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace norvan {

class PosStore;
class Prompts;

enum class StaffTab { timeRegister, permissions };

// One clock event kind with its button's label, in the order of the buttons.
struct ClockKind {
    QString kind;
    QString label;
};

// The period of one month in local time: from the first midnight up to, not including, the next
// month's.
struct MonthPeriod {
    QString month; // "2024-03"
    QDateTime from;
    QDateTime to;
};

// "Equipo y registro de jornada" without widgets: the month's time register, clocking with one's
// own PIN, the owner's corrections, the export and the owner's rules per role and per person. It
// keeps nothing of its own: every value shown is the result of the last load.
class StaffPanelModel : public QObject {
    Q_OBJECT

public:
    static const QString notice;
    static const QList<ClockKind>& clockKinds();
    // The button's label of a kind; an unknown kind as stored.
    static QString clockKindLabel(const QString& kind);
    static const QList<qint64>& colours();
    // "Mes no válido." for anything but a year, "-" and a month of 1 to 12.
    static MonthPeriod monthPeriod(const QString& text);

    StaffPanelModel(PosStore& store, Prompts& prompts, QObject* parent = nullptr);

    StaffTab tab() const { return m_tab; }
    void setTab(StaffTab tab);
    // The owner alone sees the permissions tab and corrects records.
    bool ownerSignedIn() const;
    const QList<Employee>& employees() const { return m_employees; }
    const QList<TimeEvent>& records() const { return m_records; }
    const QString& monthText() const { return m_monthText; }
    void setMonthText(const QString& text) { m_monthText = text; }
    // The months offered, as first days: from January four years back (the time a register is
    // kept) to this month.
    QDate earliestMonth() const;
    QDate latestMonth() const;
    // The month of the text as its first day; this month while the text is none.
    QDate chosenMonth() const;
    // The month of `day` into the text, and its register loaded.
    void showMonth(const QDate& day);
    // The month of the records shown, which an export names.
    const QString& shownMonth() const { return m_shownMonth; }
    bool busy() const { return m_busy; }
    const std::optional<QString>& error() const { return m_error; }
    // Where the last export was written, until the next operation.
    const std::optional<QString>& saved() const { return m_saved; }

    // The line of a record: "<name> · <event>", and the local time, a line break, whether it is an
    // original and the reason.
    QString recordTitle(const TimeEvent& record) const;
    QString recordSubtitle(const TimeEvent& record) const;
    // The days worked in the records shown.
    QList<WorkedDay> workedDays() const;
    // "Horas del mes · Olga 16:30 · Pepe 8:00", by name; empty when nobody worked.
    QString monthHoursLine() const;
    // The export's rows: the header and one row per record shown, people and events by name, the
    // column of the corrected original only when a record is a correction; then the hours worked
    // per person and day and each person's month.
    QList<QStringList> exportRows() const;

    void load();
    // The secret question shows the PIN pad; any other a text field. None when dismissed, or when
    // the panel or the session changed meanwhile.
    QCoro::Task<std::optional<QString>> ask(QString title, QString initial = {}, bool secret = false);
    QCoro::Task<void> clock(QString kind);
    QCoro::Task<void> correct(TimeEvent record);
    QCoro::Task<void> exportMonth(bool pdf);

    const std::optional<Employee>& selectedEmployee() const { return m_selected; }
    StaffRole role() const { return m_role; }
    const Json& permissionMap() const { return m_permissions; }
    // "Heredado del rol", "Permitido" or "Requiere autorización".
    QString permissionState(const QString& key) const;
    std::optional<bool> permissionValue(const QString& key) const;
    // Inherited → false → true → inherited.
    void cyclePermission(const QString& key);
    const QString& aliasText() const { return m_alias; }
    void setAliasText(const QString& text) { m_alias = text; }
    const QString& discountText() const { return m_discount; }
    void setDiscountText(const QString& text) { m_discount = text; }
    qint64 colour() const { return m_colour; }
    void setColour(qint64 colour);
    QString permissionsHeading() const;
    void chooseEmployee(const std::optional<Employee>& employee, StaffRole role = StaffRole::waiter);
    // Empties the map and the discount; alias and colour stay.
    void resetInheritance();
    void savePermissions();

Q_SIGNALS:
    void changed();

private:
    bool begin();
    void end(const std::optional<QString>& failure);
    QString employeeName(const QString& id, const QString& unknown) const;
    QString originalText(const TimeEvent& record) const;

    PosStore& m_store;
    Prompts& m_prompts;
    StaffTab m_tab = StaffTab::timeRegister;
    QList<Employee> m_employees;
    QList<TimeEvent> m_records;
    // The day after the month: only to end a shift begun on its last night.
    QList<TimeEvent> m_following;
    QString m_monthText;
    QString m_shownMonth;
    bool m_busy = false;
    std::optional<QString> m_error;
    std::optional<QString> m_saved;
    std::optional<Employee> m_selected;
    StaffRole m_role = StaffRole::waiter;
    Json m_permissions = Json::object();
    QString m_alias;
    QString m_discount;
    qint64 m_colour = Employee::kDefaultColor;
};

} // namespace norvan
