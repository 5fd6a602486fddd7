/*
 * Shows a loader's rows as a table under a top bar and a row of range buttons. The page owns a
 * model: buttons change its range, the first show starts the first read, and each change signal
 * redraws everything from the model. Either the message or the table is visible, never both.
 * Column keys select and format the cells, while column headings only label them.
 */
#include "presentation/reports/simple_report_page.h"

#include "presentation/shell/editor_top_bar.h"
#include "presentation/shell/main_flow.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace norvan {

SimpleReportPage::SimpleReportPage(QString title, ReportLoader loader, ReportColumns columns,
                                   std::function<void()> close, SimpleReportModel::Clock clock,
                                   QWidget* parent)
    : QWidget(parent), m_model(new SimpleReportModel(std::move(loader), std::move(clock), this)),
      m_columns(std::move(columns)), m_close(std::move(close)) {
    setObjectName(QStringLiteral("simple-report-page"));
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QToolButton* back = nullptr;
    layout->addWidget(editorTopBar(QStringLiteral("report"), title, QString(), this, &back, nullptr));
    // The bar fills in `back` through the pointer passed above, so the connection has to come
    // after it. An empty close function is skipped, as calling one would throw.
    connect(back, &QToolButton::clicked, this, [this] {
        if (m_close)
            m_close();
    });

    auto* body = new QVBoxLayout;
    body->setContentsMargins(16, 8, 16, 16);
    // A compact segmented choice, below the bar: beside the fixed buttons it left the title
    // a few letters at 1024 px.
    auto* ranges = new QHBoxLayout;
    ranges->setSpacing(6);
    for (const auto& [days, label] : SimpleReportModel::ranges()) {
        auto* chip = new QToolButton(this);
        chip->setObjectName(QStringLiteral("report-range-") + QString::number(days));
        chip->setText(label);
        chip->setCheckable(true);
        // Exclusive among the buttons of the same parent, so pressing one releases the others and
        // pressing the active one leaves it checked.
        chip->setAutoExclusive(true);
        chip->setFocusPolicy(Qt::NoFocus);
        chip->setMinimumHeight(48);
        chip->setStyleSheet(QStringLiteral("QToolButton { padding: 0 12px; border: 1px solid palette(mid); "
                                           "border-radius: 10px; } QToolButton:checked { background: "
                                           "palette(highlight); color: palette(highlighted-text); }"));
        // The number of days is copied into each lambda, so every button keeps its own value after
        // the loop ends. Only a press by the user sends `clicked`; the `setChecked` in `redraw`
        // doesn't, so redrawing never starts a read.
        connect(chip, &QToolButton::clicked, this,
                [this, days = days] { startMainFlow(m_model->setDays(days), QString()); });
        ranges->addWidget(chip);
        m_ranges.insert(days, chip);
    }
    ranges->addStretch(1);
    body->addLayout(ranges);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("report-message"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    // Error texts come from exceptions, so any markup in them is shown literally.
    m_message->setTextFormat(Qt::PlainText);
    // Message and table have the same stretch; since one of them is hidden, the other takes the
    // whole body.
    body->addWidget(m_message, 1);
    m_table = new QTableWidget(this);
    m_table->setObjectName(QStringLiteral("report-table"));
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setColumnCount(int(m_columns.size()));
    QStringList headings;
    for (const auto& column : std::as_const(m_columns))
        headings.append(column.second);
    m_table->setHorizontalHeaderLabels(headings);
    body->addWidget(m_table, 1);
    layout->addLayout(body, 1);

    connect(m_model, &SimpleReportModel::changed, this, &SimpleReportPage::redraw);
    // Connecting doesn't draw anything, so this first call marks the default range and shows the
    // loading text before any read has begun.
    redraw();
}

void SimpleReportPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Show events come again whenever the page is hidden and brought back; only the first one
    // reads, and later ones keep the rows and the range chosen.
    if (m_started)
        return;
    m_started = true;
    startMainFlow(m_model->refresh(), QString());
}

void SimpleReportPage::redraw() {
    for (auto it = m_ranges.cbegin(); it != m_ranges.cend(); ++it)
        it.value()->setChecked(it.key() == m_model->days());
    const SimpleReportModel::Status status = m_model->status();
    // Every state but `rows` uses the message. While a new range is being read the status stays as
    // it was, so the previous table remains until the answer arrives.
    const bool table = status == SimpleReportModel::Status::rows;
    m_message->setVisible(!table);
    m_table->setVisible(table);
    switch (status) {
    case SimpleReportModel::Status::loading:
        m_message->setText(QStringLiteral("Cargando…"));
        break;
    case SimpleReportModel::Status::failed:
        m_message->setText(m_model->failure());
        break;
    case SimpleReportModel::Status::empty:
        m_message->setText(QStringLiteral("Nada en este periodo."));
        break;
    case SimpleReportModel::Status::rows:
        break;
    }
    const QList<ReportRow>& rows = m_model->rows();
    // With no table to show the count goes to 0, which also deletes the old items, so no stale
    // rows remain behind the message.
    m_table->setRowCount(table ? int(rows.size()) : 0);
    for (int r = 0; table && r < rows.size(); ++r) {
        for (int c = 0; c < m_columns.size(); ++c) {
            const QString& key = m_columns.at(c).first;
            // The table takes ownership of the item and deletes the one it replaces. A key absent
            // from the row gives an invalid value, which the formatter turns into an empty text,
            // or into a zero amount under "amount".
            m_table->setItem(r, c, new QTableWidgetItem(reportCell(key, rows.at(r).value(key))));
        }
    }
    // Done after filling, since the widths depend on the cell texts; the last column still
    // stretches to the edge.
    m_table->resizeColumnsToContents();
}

} // namespace norvan
