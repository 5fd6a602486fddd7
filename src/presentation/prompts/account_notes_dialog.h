#pragma once

#include "presentation/prompts/account_notes_model.h"
#include "presentation/prompts/sale_dialog_inputs.h"
#include "presentation/shell/navigator.h"

#include <QCoro/QCoroTask>
#include <QPointer>

class QGridLayout;
class QPushButton;

namespace norvan {

class TouchTextEntry;

// The notes of an open account, under the session it opened with. Answers the new list (as a
// QVariant holding a QStringList) or nothing. Enter in the free note accepts.
class AccountNotesDialog : public Sheet {
    Q_OBJECT

public:
    explicit AccountNotesDialog(AccountNotesRequest request, QWidget* parent = nullptr);

    const AccountNotesModel& model() const { return m_model; }
    void submit();

private:
    void render();

    AccountNotesModel m_model;
    TouchTextEntry* m_freeNote = nullptr;
    QList<QPair<QString, QPushButton*>> m_chips;
    QWidget* m_notesBox = nullptr;
    QGridLayout* m_notesGrid = nullptr;
};

QCoro::Task<std::optional<QStringList>> showAccountNotes(QPointer<Navigator> navigator,
                                                         AccountNotesRequest request);

} // namespace norvan
