/*
 * Shows the current account as a header, a list of lines and a totals label, without offering a
 * way to edit it. The constructor builds the widgets and connects them to the state's changed
 * signal; redraw() then rebuilds the texts and lines from the state, so no account data is kept
 * here between two calls.
 */
#include "presentation/main/sale_preview.h"

#include "domain/money.h"
#include "presentation/floor/floor_tiles.h"
#include "presentation/main/pos_app_state.h"

#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace norvan {

SalePreview::SalePreview(PosAppState& state, QWidget* parent) : QWidget(parent), m_state(state) {
    setObjectName(QStringLiteral("sale-preview"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(8);
    m_header = new QLabel(this);
    m_header->setObjectName(QStringLiteral("sale-preview-header"));
    m_header->setWordWrap(true);
    m_header->setTextFormat(Qt::PlainText);
    QFont font = m_header->font();
    font.setBold(true);
    // Relative to the default font, so 10 points become 13. The totals label reuses the same font.
    font.setPointSizeF(font.pointSizeF() * 1.3);
    m_header->setFont(font);
    column->addWidget(m_header);
    m_lines = new QListWidget(this);
    m_lines->setObjectName(QStringLiteral("sale-preview-lines"));
    m_lines->setSelectionMode(QAbstractItemView::NoSelection);
    column->addWidget(m_lines, 1);
    m_totals = new QLabel(this);
    m_totals->setObjectName(QStringLiteral("sale-preview-totals"));
    m_totals->setAlignment(Qt::AlignRight);
    m_totals->setFont(font);
    column->addWidget(m_totals);
    connect(&m_state, &PosAppState::changed, this, &SalePreview::redraw);
    // Fills the widget at once, as the signal may not come until the next change.
    redraw();
}

void SalePreview::redraw() {
    const std::optional<TabOrder> order = m_state.current();
    // Emptied before the early returns, so lines of the previous account do not stay under a new
    // header.
    m_lines->clear();
    if (!order) {
        m_header->setText(QStringLiteral("Sin cuenta abierta"));
        m_totals->clear();
        return;
    }
    // A pending account has no id yet: its label is shown, without lines or totals.
    if (order->id.isEmpty()) {
        m_header->setText(order->label);
        m_totals->clear();
        return;
    }
    const MainScreenData& data = m_state.data();
    QStringList header{order->label};
    if (order->tableId) {
        const auto table = std::find_if(data.tables.begin(), data.tables.end(),
                                        [&order](const DiningTable& t) { return t.id == *order->tableId; });
        // The table may be missing from the loaded data, and a label equal to the table's name is
        // not repeated.
        if (table != data.tables.end() && table->name != order->label)
            header.append(table->name);
    }
    header.append(tariffDisplayName(order->effectiveTariff(), data.tariffs));
    m_header->setText(header.join(QStringLiteral(" · ")));
    for (const OrderLine& line : order->lines) {
        if (line.voided)
            continue;
        // A quantity of 2 of "Café" reads "2 × Café", followed by the line's total.
        m_lines->addItem(QString::number(line.quantity) + QStringLiteral(" × ") + line.name +
                         QStringLiteral("    ") + money(line.total()));
    }
    m_totals->setText(QStringLiteral("Total ") + money(order->total()) + QStringLiteral(" · Pendiente ") +
                      money(order->pending()));
}

} // namespace norvan
