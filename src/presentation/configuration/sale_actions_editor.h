#pragma once

#include "presentation/configuration/sale_actions_model.h"

#include <QHash>
#include <QList>
#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace norvan {

// "Botones de venta": which sale actions each profile shows and in which order, saved together.
class SaleActionsEditor : public QWidget {
    Q_OBJECT

public:
    explicit SaleActionsEditor(PosStore& store, QWidget* parent = nullptr);

    SaleActionsModel& model() { return m_model; }

Q_SIGNALS:
    // The page's back button.
    void backRequested();
    // Both lists were stored: the page closes.
    void saved();

private:
    void redraw();
    void rebuildCards();
    QWidget* card(int index, const QString& key, QWidget* parent);

    SaleActionsModel m_model;
    QToolButton* m_back;
    QHash<SaleActionsProfile, QPushButton*> m_profiles;
    QLabel* m_error;
    QWidget* m_list;
    QVBoxLayout* m_cards;
    QList<QWidget*> m_cardWidgets;
    QPushButton* m_reset;
    QPushButton* m_save;
};

} // namespace norvan
