#pragma once

#include "domain/tab_order.h"
#include "presentation/sale/classic_order_model.h"

#include <QCoro/QCoroTask>

#include <QFrame>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace norvan {

class ClassicOrderModel;
class SaleModel;

// The classic sale's account card: header with the account's options and round buttons, the
// lines with their own buttons, the pending amount and Enviar, Cobrar and Pre-cuenta. It draws a
// `ClassicOrderModel` and starts the sale's flows; it is built again only when what it shows
// changed.
class ClassicOrderPanel : public QFrame {
public:
    ClassicOrderPanel(SaleModel& sale, QWidget* parent = nullptr);

    void redraw();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Brings the selected line whole into the list's view while a change of selection asks it.
    void revealSelected();
    void rebuild(const ClassicOrderModel& model);
    QWidget* header(const ClassicOrderModel& model);
    QWidget* lineEntry(const ClassicOrderModel& model, const ClassicLineEntry& entry);
    QWidget* footer(const ClassicOrderModel& model);
    // Starts a flow of the sale on the account shown.
    void run(QCoro::Task<void> task);
    // The selected line's other controls, as a menu.
    QCoro::Task<void> lineMenu(TabOrder account, OrderLine line, QList<AccountMenuEntry> entries);

    SaleModel& m_sale;
    QVBoxLayout* m_column;
    QScrollArea* m_lines = nullptr;
    std::optional<TabOrder> m_shownAccount;
    ClassicPanelInputs m_shownInputs;
    int m_followed = -1;
    QString m_shownSelection; // the account and line last brought into view
    bool m_reveal = false;
    bool m_builtWide = false;
};

} // namespace norvan
