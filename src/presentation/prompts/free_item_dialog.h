#pragma once

#include "presentation/prompts/dialog_registry.h"
#include "presentation/prompts/free_item_model.h"
#include "presentation/shell/navigator.h"

#include <QCoro/QCoroTask>
#include <QPointer>

class QLabel;
class QPushButton;

namespace norvan {

class ChoicePicker;
class Prompts;
class TouchTextEntry;

// An item that is not on the menu, under the session it opened with. Answers a FreeItemInput (as a
// QVariant) or nothing. Confirming the name on a keyboard submits the whole dialog.
class FreeItemDialog : public Sheet {
    Q_OBJECT

public:
    FreeItemDialog(FreeItemRequest request, Prompts& prompts, QWidget* parent = nullptr);

    const FreeItemModel& model() const { return m_model; }
    void submit();

private:
    QWidget* buildChoices(QWidget* parent);
    void render();

    Prompts& m_prompts;
    FreeItemModel m_model;
    TouchTextEntry* m_name = nullptr;
    TouchTextEntry* m_price = nullptr;
    QList<QPair<qint64, QPushButton*>> m_vatChips;
    QList<QPair<QString, QPushButton*>> m_destinationChips;
    ChoicePicker* m_family = nullptr;
    QLabel* m_error = nullptr;
};

QCoro::Task<std::optional<FreeItemInput>> showFreeItem(DialogScreen screen, FreeItemRequest request);

} // namespace norvan
