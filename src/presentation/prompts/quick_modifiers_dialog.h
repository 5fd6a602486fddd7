#pragma once

#include "presentation/prompts/quick_modifiers_model.h"
#include "presentation/shell/navigator.h"

#include <QCoro/QCoroTask>
#include <QPointer>

class QLabel;
class QPushButton;

namespace norvan {

class TouchTextEntry;

// The preparation note of one line with its quick modifiers as chips, under the session it opened
// with. Answers a QuickModsResult (as a QVariant) or nothing.
class QuickModifiersDialog : public Sheet {
    Q_OBJECT

public:
    explicit QuickModifiersDialog(QuickModifiersRequest request, QWidget* parent = nullptr);

    const QuickModifiersModel& model() const { return m_model; }
    void submit();

private:
    struct Chip {
        Json modifier;
        QPushButton* button;
    };
    struct ExtraRow {
        OrderLine extra;
        QWidget* row;
        QPushButton* less;
        QLabel* count;
        QPushButton* more;
    };
    QWidget* buildUnits(QWidget* parent);
    QWidget* buildExtras(QWidget* parent);
    void render();

    QuickModifiersModel m_model;
    QList<Chip> m_chips;
    TouchTextEntry* m_note = nullptr;
    QList<QPair<qint64, QPushButton*>> m_unitChips;
    QLabel* m_unitsValue = nullptr;
    QPushButton* m_fewerUnits = nullptr;
    QPushButton* m_moreUnits = nullptr;
    QList<ExtraRow> m_extraRows;
};

QCoro::Task<std::optional<QuickModsResult>> showQuickModifiers(QPointer<Navigator> navigator,
                                                               QuickModifiersRequest request);

} // namespace norvan
