#pragma once

#include <QWidget>

class QVBoxLayout;

namespace norvan {

class CashLedgerModel;
class PosAppState;
class ZReportListModel;

// Caja: the expected cash, the buttons the employee's cash permissions allow, the stored Z closures
// and the whole ledger, read a page at a time as it scrolls. Drawn again at every change of the state.
class CashSection : public QWidget {
    Q_OBJECT

public:
    explicit CashSection(PosAppState& state, QWidget* parent = nullptr);

    void redraw();

private:
    PosAppState& m_state;
    QVBoxLayout* m_top;
    QWidget* m_content = nullptr;
    CashLedgerModel* m_ledger;
    QWidget* m_ledgerView;
    QWidget* m_noHistory;
    ZReportListModel* m_zReports;
    QWidget* m_zHeading;
    QWidget* m_zView;
    QWidget* m_zMore;
};

} // namespace norvan
