#pragma once

#include "presentation/configuration/permissions_model.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QWidget>
#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace norvan {

class ChoicePicker;
class Prompts;

// "Permisos del personal": what each role may do and one person's exceptions, saved together.
class PermissionsPage : public QWidget {
    Q_OBJECT

public:
    PermissionsPage(PosStore& store, Prompts& prompts, std::function<void()> close,
                    QWidget* parent = nullptr);

    PermissionsModel& model() { return *m_model; }
    // Leaving with unsaved changes asks first; while a save runs it does nothing. `host` is the
    // page as pushed (the access scope around this), whose close is guarded the same way.
    void guardClose(QWidget* host);
    QCoro::Task<void> leave();

private:
    void refresh();
    bool eventFilter(QObject* watched, QEvent* event) override;

    PermissionsModel* m_model;
    Prompts& m_prompts;
    std::function<void()> m_close;
    QString m_path;
    QPushButton* m_save;
    QLabel* m_message;
    ChoicePicker* m_person;
    QList<QLabel*> m_personHeadings;
    QHash<QString, QCheckBox*> m_managerBoxes;
    QHash<QString, QCheckBox*> m_waiterBoxes;
    QHash<QString, QPushButton*> m_personButtons;
    QHash<StaffRole, std::pair<QPushButton*, QPushButton*>> m_discountButtons;
    QHash<StaffRole, QLabel*> m_discountValues;
    bool m_leaving = false;
};

} // namespace norvan
