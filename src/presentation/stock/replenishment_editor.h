#pragma once

#include "presentation/shell/navigator.h"
#include "presentation/stock/replenishment_editor_model.h"

#include <QCoro/QCoroTask>
#include <QPointer>

class QCheckBox;
class QLabel;
class QPushButton;

namespace norvan {

class TouchTextEntry;

// "Añadir a Por comprar" / "Editar compra pendiente": one entry of the shopping list, saved by the
// editor itself under the session it opened with. Answers true after a save; a tap outside does
// not close it.
class ReplenishmentEditor : public Sheet {
    Q_OBJECT

public:
    explicit ReplenishmentEditor(ReplenishmentEditorRequest request, QWidget* parent = nullptr);

    const ReplenishmentEditorModel& model() const { return m_model; }
    void submit();
    // Refused while a save runs.
    void dismiss() override;

private:
    // A field that writes what is typed into `target`, starting from its text.
    TouchTextEntry* entry(const QString& label, const QString& key, int maxLength, QString& target,
                          QWidget* parent);
    void render();

    ReplenishmentEditorModel m_model;
    QList<TouchTextEntry*> m_entries;
    QCheckBox* m_priority = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_cancel = nullptr;
};

// Shows the editor; true when it saved.
QCoro::Task<bool> showReplenishmentEditor(QPointer<Navigator> navigator, ReplenishmentEditorRequest request);

} // namespace norvan
