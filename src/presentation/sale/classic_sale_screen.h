#pragma once

#include <QWidget>

class QBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace norvan {

class ClassicOrderPanel;
class ClassicProductGrid;
class SaleModel;

// Where the order panel goes for the width the sale has: beside the grid at a fixed width, or
// below it.
struct ClassicSaleLayout {
    bool beside = true;
    int panelWidth = 0; // beside only
    int gap = 16;
};
ClassicSaleLayout classicSaleLayout(int width);

// Venta on a terminal set to the classic layout: the product grid with its search and filter
// chips beside the current account's order panel; without an account, a way to open one.
class ClassicSaleScreen : public QWidget {
public:
    explicit ClassicSaleScreen(SaleModel& sale, QWidget* parent = nullptr);

    void redraw();
    ClassicProductGrid& grid() { return *m_grid; }
    ClassicOrderPanel& panel() { return *m_panel; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* emptyState();
    void redrawChips();
    void applyLayout();

    SaleModel& m_sale;
    QStackedWidget* m_pages;
    QWidget* m_salePage;
    QBoxLayout* m_split;
    QWidget* m_gridColumn;
    QLineEdit* m_search;
    QWidget* m_chips;
    QString m_builtChips;
    QLabel* m_noProducts;
    ClassicProductGrid* m_grid;
    ClassicOrderPanel* m_panel;
};

} // namespace norvan
