#pragma once

#include "presentation/configuration/setup_wizard_model.h"

#include <QWidget>

class QHBoxLayout;

namespace norvan {

// "Puesta en marcha": the six steps at the left, the current one's content at the right.
class SetupWizardPage : public QWidget {
    Q_OBJECT

public:
    SetupWizardPage(PosStore& store, PosPrintService& printer, Prompts& prompts,
                    SetupWizardModel::Openers openers, std::function<void(QCoro::Task<void>)> start,
                    std::function<void()> close, QWidget* parent = nullptr);

    SetupWizardModel& model() { return m_model; }

private:
    void redraw();
    QWidget* stepContent(QWidget* parent);

    SetupWizardModel m_model;
    std::function<void(QCoro::Task<void>)> m_start;
    std::function<void()> m_close;
    QHBoxLayout* m_body;
    QWidget* m_content = nullptr;
    QWidget* m_finish = nullptr;
};

} // namespace norvan
