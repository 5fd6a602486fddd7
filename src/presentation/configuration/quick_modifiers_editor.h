#pragma once

#include "presentation/configuration/quick_modifiers_editor_model.h"

#include <QList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace norvan {

class FlowLayout;

// "Modificadores rápidos y comentarios de cocina": one scope's quick remarks and paid extras at a
// time, saved into the terminal's options with "Guardar".
class QuickModifiersEditor : public QWidget {
    Q_OBJECT

public:
    explicit QuickModifiersEditor(PosStore& store, QWidget* parent = nullptr);

    QuickModifiersEditorModel& model() { return m_model; }

Q_SIGNALS:
    void backRequested();

private:
    void save();
    void redraw();
    void rebuildScopes();
    void rebuildRows();

    QuickModifiersEditorModel m_model;
    QToolButton* m_back;
    QPushButton* m_save;
    QScrollArea* m_scroll;
    QWidget* m_body;
    FlowLayout* m_scopes;
    QList<QPushButton*> m_scopeChips;
    QVBoxLayout* m_rows;
    QList<QWidget*> m_rowWidgets;
    QLineEdit* m_text;
    QLineEdit* m_supplement;
    QPushButton* m_add;
    QLabel* m_error;
};

} // namespace norvan
