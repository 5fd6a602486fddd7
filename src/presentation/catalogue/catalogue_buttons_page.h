#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace norvan {

class ButtonArrangementModel;
class PosStore;
class Prompts;

// "Familias" / "Organizar botonera": the sale screen's family or product buttons in their order,
// the order mode, arrows that move one button, and for families their dialog.
class CatalogueButtonsPage : public QWidget {
    Q_OBJECT

public:
    CatalogueButtonsPage(PosStore& store, Prompts& prompts, bool families, std::function<void()> close,
                         QWidget* parent = nullptr);

    ButtonArrangementModel& model() const { return *m_model; }

private:
    void redraw();
    QWidget* controls();
    QWidget* list();
    void editFamily(std::optional<QString> id);

    PosStore& m_store;
    Prompts& m_prompts;
    ButtonArrangementModel* m_model;
    QLabel* m_title;
    QPushButton* m_add;
    QLineEdit* m_search;
    QVBoxLayout* m_controlsColumn;
    QWidget* m_controls = nullptr;
    QVBoxLayout* m_listColumn;
    QWidget* m_list = nullptr;
};

} // namespace norvan
