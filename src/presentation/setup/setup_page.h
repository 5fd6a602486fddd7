#pragma once

#include "presentation/setup/setup_model.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace norvan {

class TouchPinEntry;
class TouchTextEntry;

// What a terminal shows while its database holds nobody: the choice between a new bar and a copy
// when a restore is offered, then business name, owner, PIN and PIN again, then the creator's
// callback.
class SetupPage : public QWidget {
    Q_OBJECT

public:
    SetupPage(SetupModel::Create create, const QString& databasePath, SetupModel::Restore restore = {},
              QWidget* parent = nullptr);

    SetupModel& model() { return *m_model; }

private:
    void buildStep();
    void redraw();
    void proceed();
    void back();
    void keepText();

    SetupModel* m_model;
    QStackedLayout* m_views;
    QWidget* m_choice = nullptr;
    QWidget* m_form;
    int m_builtStep = -1;
    QLabel* m_title;
    QLabel* m_stepLabel;
    QScrollArea* m_scroll;
    QWidget* m_stepArea = nullptr;
    TouchTextEntry* m_textEntry = nullptr;
    TouchPinEntry* m_pinEntry = nullptr;
    QCheckBox* m_examples = nullptr;
    QPushButton* m_back;
    QPushButton* m_primary;
};

} // namespace norvan
