#pragma once

#include "presentation/shell/sheet.h"
#include "presentation/staff/staff_panel_model.h"

#include <QHash>
#include <QList>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;

namespace norvan {

class ChoicePicker;
class StaffRecordDelegate;

// The dialog "Equipo y registro de jornada", inside the scope of the session it was opened under:
// a change of session replaces it by the notice, whose "Cerrar" closes it.
class StaffPanel : public Sheet {
    Q_OBJECT

public:
    StaffPanel(PosStore& store, Prompts& prompts, const QString& accessKey, QWidget* parent = nullptr);

    StaffPanelModel& model() { return *m_model; }
    QSize sizeHint() const override;

private:
    QWidget* registerTab();
    QWidget* permissionsTab();
    void start(QCoro::Task<void> task);
    void redraw();
    // The month and year lists at the month of the text.
    void showMonthChoice();
    void redrawRecords();
    void redrawPeople();

    StaffPanelModel* m_model;
    Prompts& m_prompts;
    QString m_path;
    QPushButton* m_registerChip;
    QPushButton* m_permissionsChip;
    QLabel* m_error;
    QLabel* m_saved;
    QStackedWidget* m_tabs;
    QList<QPushButton*> m_clockButtons;
    ChoicePicker* m_month;
    ChoicePicker* m_year;
    QLabel* m_hours;
    QListWidget* m_records;
    StaffRecordDelegate* m_delegate;
    QList<TimeEvent> m_listed;
    QWidget* m_people;
    QList<Employee> m_peopleShown;
    QLabel* m_heading;
    QWidget* m_personBox;
    QLineEdit* m_alias;
    QList<QPushButton*> m_colourButtons;
    QHash<QString, QAbstractButton*> m_permissionLines;
    QLineEdit* m_discount;
    QPushButton* m_save;
};

} // namespace norvan
