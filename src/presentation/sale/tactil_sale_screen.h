#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;

namespace norvan {

class ElidedLabel;
class FixedButtonsGap;

class ActionsPanel;
class CataloguePanel;
class KeypadPanel;
class LiveClock;
class MainContext;
class PrintWarningStrip;
class SaleHost;
class SaleModel;
class TerminalFeedback;
class TerminalWindowMenuAnchor;
class TicketPanel;
struct SaleTopBar;

// The touch sale: the whole window with its own top bar and status bar, the ticket, the keypad,
// the catalogue and the actions column. Its top bar draws the main screen's own notices (the last
// action's, the strips of unprinted documents and copies, the administrator's sign-in), so it
// takes the sale's host rather than the sale alone.
class TactilSaleScreen : public QWidget {
public:
    explicit TactilSaleScreen(SaleHost& host, QWidget* parent = nullptr);

    void redraw();
    TicketPanel& ticket() { return *m_ticket; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void redrawTopBar();
    void fitBusinessName(const SaleTopBar& layout);
    void layoutBody();
    void placePrintWarnings();

    SaleHost& m_host;
    MainContext& m_context;
    SaleModel& m_sale;
    QWidget* m_topBar;
    TerminalWindowMenuAnchor* m_anchor = nullptr;
    bool m_anchorLabel = false;
    QWidget* m_title;
    TerminalFeedback* m_feedback;
    ElidedLabel* m_business;
    QLabel* m_fiscal;
    QLabel* m_serviceChip;
    QToolButton* m_administration;
    LiveClock* m_clock;
    FixedButtonsGap* m_gap;
    QWidget* m_closedCash;
    QPushButton* m_openCash;
    PrintWarningStrip* m_printWarnings;
    QWidget* m_body;
    TicketPanel* m_ticket;
    KeypadPanel* m_keypad;
    CataloguePanel* m_catalogue;
    ActionsPanel* m_actions;
    ElidedLabel* m_status;
    QLabel* m_lastSale;
};

// Whether Venta is the touch sale on this terminal.
bool touchSaleLayout(MainContext& context);

} // namespace norvan
