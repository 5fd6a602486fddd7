#pragma once

#include "presentation/handheld/pda_page_model.h"
#include "presentation/shell/sheet.h"

#include <memory>
#include <optional>

class QCheckBox;

namespace norvan {

class ChoicePicker;
class PosStore;
class Prompts;

// "Asignación · <label>": who uses a waiter handheld and whether that person enters without PIN.
// "Guardar" leaves the choice in `answer`; "Cancelar" leaves it empty.
class PdaAssignmentSheet : public Sheet {
    Q_OBJECT

public:
    PdaAssignmentSheet(PosStore& store, Prompts& prompts, PdaAssignmentRequest request,
                       std::shared_ptr<std::optional<PdaAssignment>> answer, QWidget* parent = nullptr);

private:
    QWidget* form(QWidget* parent);
    void follow();

    Prompts& m_prompts;
    PdaAssignmentRequest m_request;
    std::shared_ptr<std::optional<PdaAssignment>> m_answer;
    ChoicePicker* m_employee = nullptr;
    QCheckBox* m_automatic = nullptr;
};

} // namespace norvan
