/*
 * Builds the cash page: on the left a card of cash buttons above the list of Z closures, on the
 * right the ledger. The constructor makes the lasting widgets and their models once and ties the
 * state's changed signal to redraw. Each redraw throws the card away, builds it anew from the
 * current screen data and permissions, and refills both models. Taps on buttons and rows start
 * flows through startMainFlow, which is given the database path with them.
 */
#include "presentation/main/cash_section.h"

#include "data/store/pos_store.h"
#include "data/store/staff_permission_keys.h"
#include "domain/money.h"
#include "presentation/cash/cash_entries.h"
#include "presentation/cash/cash_ledger_delegate.h"
#include "presentation/cash/cash_ledger_model.h"
#include "presentation/cash/z_report_list_model.h"
#include "presentation/main/pos_app_state.h"
#include "presentation/shell/main_flow.h"
#include "presentation/shell/section_heading.h"
#include "presentation/shell/sheet_parts.h"
#include "presentation/shell/theme.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScroller>
#include <QVBoxLayout>
#include <functional>

namespace norvan {
namespace {

// The scale multiplies the point size the label inherits: 10 pt becomes 11 by default and 18 at
// 1.8. The inherited font must be sized in points, since Qt reports -1 for one sized in pixels.
QLabel* boldText(const QString& text, QWidget* parent, qreal scale = 1.1) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * scale);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

} // namespace

CashSection::CashSection(PosAppState& state, QWidget* parent) : QWidget(parent), m_state(state) {
    setObjectName(QStringLiteral("cash-section"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(16, 12, 16, 12);
    outer->setSpacing(16);
    m_top = new QVBoxLayout;
    m_top->setSpacing(10);
    // This column and the history column both have stretch 1, so they share the spare width
    // evenly.
    outer->addLayout(m_top, 1);

    auto* history = new QVBoxLayout;
    history->addWidget(boldText(QStringLiteral("Historial completo de movimientos"), this));
    m_noHistory = new QLabel(QStringLiteral("Tu rol no permite consultar el historial."), this);
    m_noHistory->setObjectName(QStringLiteral("cash-no-history"));
    history->addWidget(m_noHistory);
    m_ledger = new CashLedgerModel(this);
    auto* view = new QListView(this);
    view->setObjectName(QStringLiteral("cash-ledger"));
    view->setModel(m_ledger);
    // Rows wrap to their width (long reasons), so each is measured again when the width changes.
    view->setWordWrap(true);
    view->setResizeMode(QListView::Adjust);
    view->setAlternatingRowColors(true);
    view->setSpacing(2);
    // The gesture is grabbed on the viewport, the widget that receives the mouse events of a
    // scroll area, so dragging the rows scrolls them.
    QScroller::grabGesture(view->viewport(), QScroller::LeftMouseButtonGesture);
    auto* delegate = new CashLedgerDelegate(view);
    view->setItemDelegate(delegate);
    // The delegate only reports a row number; the entry is looked up in the model when the signal
    // arrives, so the row must still belong to the list being shown.
    connect(delegate, &CashLedgerDelegate::printRequested, this, [this](int row) {
        startMainFlow(printCashVoucher(m_state, m_ledger->entry(row)), m_state.store().databasePath());
    });
    m_ledgerView = view;
    history->addWidget(view, 1);
    outer->addLayout(history, 1);

    m_zHeading = boldText(QStringLiteral("Cierres Z · inmutables"), this);
    m_zReports = new ZReportListModel(this);
    auto* zView = new QListView(this);
    zView->setObjectName(QStringLiteral("cash-z-list"));
    zView->setModel(m_zReports);
    // Qt measures one row and uses its size for the rest, so the closures must all have the same
    // height. The ledger cannot do this because its rows wrap.
    zView->setUniformItemSizes(true);
    zView->setSpacing(2);
    QScroller::grabGesture(zView->viewport(), QScroller::LeftMouseButtonGesture);
    connect(zView, &QListView::clicked, this, [this](const QModelIndex& index) {
        startMainFlow(openZReport(m_state, m_zReports->report(index.row()).id),
                      m_state.store().databasePath());
    });
    m_zView = zView;
    // Older closures only on request: the list would otherwise read a year of them at each visit.
    auto* more = sheetButton(QStringLiteral("Ver más"), QStringLiteral("cash-z-more"), this);
    // The last closure listed marks where the next page starts: with 30 rows, the id of row 29 is
    // passed. The row count is checked first because an empty list would ask for row -1. The
    // button then goes away once the model expects nothing more.
    connect(more, &QPushButton::clicked, this, [this] {
        if (m_zReports->rowCount() > 0)
            m_zReports->appendReports(
                moreZReports(m_state, m_zReports->report(m_zReports->rowCount() - 1).id));
        m_zMore->setVisible(m_zReports->mayHaveMore());
    });
    m_zMore = more;
    m_top->addWidget(m_zHeading);
    m_top->addWidget(zView, 1);
    m_top->addWidget(more);
    m_top->addStretch(); // takes the room while there is no closure to list
    connect(&m_state, &PosAppState::changed, this, &CashSection::redraw);
    // The first draw comes last because redraw uses the widgets and models made above.
    redraw();
}

void CashSection::redraw() {
    // With nobody signed in, the last drawing stays as it is; after construction that means no
    // card yet.
    if (!m_state.signedIn())
        return;
    if (m_content) {
        m_top->removeWidget(m_content);
        // Deleted later, not at once: if a button's flow changes the state straight away, redraw
        // runs inside that button's own click, and the button must outlive it.
        m_content->deleteLater();
    }
    m_content = new QWidget(this);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    const MainScreenData& data = m_state.data();
    const bool open = data.shift.has_value();
    column->addWidget(heading(QStringLiteral("Caja"),
                              open ? QStringLiteral("Caja abierta · el cierre Z es manual")
                                   : QStringLiteral("Caja cerrada · abre caja e indica el fondo inicial"),
                              {}, QStringLiteral("cash"), m_content));

    auto* card = new QFrame(m_content);
    card->setObjectName(QStringLiteral("cash-card"));
    // The selector names the card, so the background does not spread to the labels and buttons
    // inside it.
    card->setStyleSheet(
        themed(QStringLiteral("#cash-card { background: {cashCard}; border-radius: 14px; }")));
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(16, 12, 16, 12);
    PosStore& store = m_state.store();
    // The amount is put into a label only with the balance permission; otherwise a sentence takes
    // its place and the buttons still follow.
    if (store.can(permission::cashBalance)) {
        cardColumn->addWidget(new QLabel(QStringLiteral("Efectivo esperado en este turno"), card));
        auto* expected = boldText(money(data.expectedCash), card, 1.8);
        expected->setObjectName(QStringLiteral("cash-expected"));
        cardColumn->addWidget(expected);
    } else {
        auto* blind = new QLabel(
            QStringLiteral("Puedes operar la caja con tus permisos, sin consultar su saldo."), card);
        blind->setWordWrap(true);
        cardColumn->addWidget(blind);
    }
    const QStringList allowed = cashPermissions(m_state.store());
    // Looks up short words in the list from cashPermissions, unlike store.can above, which takes a
    // permission key.
    const auto can = [&allowed](const char* word) { return allowed.contains(QString::fromLatin1(word)); };
    auto* buttons = new QGridLayout;
    buttons->setSpacing(8);
    int placed = 0;
    // Fills a grid of two columns in the order of the calls: the third button, with placed at 2,
    // lands in row 1, column 0. Buttons left out leave no hole, as placed grows only when one is
    // added.
    const auto add = [&](const QString& label, const QString& id, bool filled, std::function<void()> run) {
        QPushButton* button = filled ? filledSheetButton(label, id, card) : sheetButton(label, id, card);
        connect(button, &QPushButton::clicked, this, std::move(run));
        buttons->addWidget(button, placed / 2, placed % 2);
        ++placed;
    };
    // The click handlers keep their own copy of the path, since they run after this method has
    // returned.
    const QString path = store.databasePath();
    if (!open && can("open"))
        add(QStringLiteral("Abrir caja"), QStringLiteral("cash-open"), true,
            [this, path] { startMainFlow(openCashDialog(m_state), path); });
    if (open && can("move")) {
        add(QStringLiteral("Entrada de efectivo"), QStringLiteral("cash-in"), false,
            [this, path] { startMainFlow(cashMovement(m_state, false), path); });
        add(QStringLiteral("Retirada de efectivo"), QStringLiteral("cash-out"), false,
            [this, path] { startMainFlow(cashMovement(m_state, true), path); });
    }
    // A handover closes one shift and leaves its cash to the next, so it takes both the open and
    // the close permission. It shares cashCount with the Z closure below, which passes true
    // instead of false.
    if (open && can("open") && can("close"))
        add(QStringLiteral("Relevo de turno"), QStringLiteral("cash-handover"), false,
            [this, path] { startMainFlow(cashCount(m_state, false), path); });
    if (open && can("reports"))
        add(QStringLiteral("Informe X · no cierra"), QStringLiteral("cash-x"), false,
            [this, path] { startMainFlow(xReport(m_state), path); });
    if (open && can("close") && can("reports"))
        add(QStringLiteral("Cierre Z de jornada"), QStringLiteral("cash-z"), true,
            [this, path] { startMainFlow(cashCount(m_state, true), path); });
    cardColumn->addLayout(buttons);
    column->addWidget(card);
    auto* note =
        new QLabel(QStringLiteral("El relevo conserva las cuentas y deja el dinero contado como fondo del "
                                  "siguiente turno. El Z exige cuentas resueltas o un traspaso explícito. La "
                                  "conexión fiscal no está disponible."),
                   m_content);
    note->setWordWrap(true);
    column->addWidget(note);

    const bool reports = can("reports");
    const bool closures = reports && !data.zReports.isEmpty();
    // Without the permission the model is given an empty list, besides the view being hidden, so
    // it is not handed closures this employee may not read.
    m_zReports->setReports(closures ? data.zReports : QList<ZReportSummary>(), zReportPage);
    m_zHeading->setVisible(closures);
    m_zView->setVisible(closures);
    m_zMore->setVisible(closures && m_zReports->mayHaveMore());
    // The old card left the layout above, so index 0 puts the new one back over the closures'
    // heading.
    m_top->insertWidget(0, m_content, 0, Qt::AlignTop);

    m_noHistory->setVisible(!reports);
    m_ledgerView->setVisible(reports);
    QHash<QString, QString> names;
    for (const Employee& employee : data.staff)
        names.insert(employee.id, employee.name);
    CashLedgerModel::Fetch fetch;
    // Without the reports permission fetch stays empty, so the model gets no way to read further
    // entries. With it, the last entry held tells moreCashLedger where to go on.
    if (reports)
        fetch = [this](const CashLedgerEntry& last) { return moreCashLedger(m_state, last); };
    m_ledger->setEntries(reports ? data.cashLedger : QList<CashLedgerEntry>(), std::move(names),
                         std::move(fetch), cashLedgerPage);
}

} // namespace norvan
