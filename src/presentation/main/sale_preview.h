#pragma once

#include <QWidget>

class QLabel;
class QListWidget;

namespace norvan {

class PosAppState;

// Venta until the sale screen comes: the current account, read only.
class SalePreview : public QWidget {
    Q_OBJECT

public:
    explicit SalePreview(PosAppState& state, QWidget* parent = nullptr);

    void redraw();

private:
    PosAppState& m_state;
    QLabel* m_header;
    QListWidget* m_lines;
    QLabel* m_totals;
};

} // namespace norvan
