#pragma once

#include <QHash>
#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;

namespace norvan {

class SaleModel;

// The keypad side of the touch sale: what the account owes, the typed number and the keys.
class KeypadPanel : public QWidget {
public:
    KeypadPanel(SaleModel& sale, QWidget* parent);

    void redraw();

private:
    void buildKeys(bool phoneLayout);

    SaleModel& m_sale;
    QLabel* m_units;
    QLabel* m_caption;
    QLabel* m_total;
    QToolButton* m_minus;
    QLabel* m_hint;
    QLabel* m_buffer;
    QWidget* m_keys;
    QList<QPushButton*> m_keyButtons;
    int m_builtLayout = -1;
};

} // namespace norvan
