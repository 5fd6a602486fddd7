#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

class QPushButton;
class QScrollArea;

namespace norvan {

class SaleModel;
struct SaleActionButton;

// The actions column of the touch sale: Cobrar, the configured actions, the employee and Acciones.
// It scrolls rather than shrink its buttons on a short screen.
class ActionsPanel : public QWidget {
public:
    ActionsPanel(SaleModel& sale, QWidget* parent);

    void redraw();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void run(const QString& key);
    void place();

    SaleModel& m_sale;
    QScrollArea* m_scroll;
    QWidget* m_inner;
    QList<QPushButton*> m_buttons;
    QList<int> m_flex;
    QStringList m_texts;
    QString m_built;
};

} // namespace norvan
