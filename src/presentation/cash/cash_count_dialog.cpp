/*
 * Shows the denominations as tiles beside a keypad and answers the units counted of each. A tile
 * click or a key goes to CashDenominationsModel, which holds the state, and render() then copies
 * the model into the labels and tiles. layoutGrid() decides separately which tiles are visible:
 * the whole set when the grid is tall enough, otherwise the coins or the notes, picked with two
 * buttons. The confirm button and the physical enter key both reach submit(), whose answer travels
 * as a QVariant to showCashCountDialog().
 */
#include "presentation/cash/cash_count_dialog.h"

#include "domain/money.h"
#include "presentation/cash/cash_keypad.h"
#include "presentation/shell/sheet_parts.h"
#include "presentation/shell/symbol_icons.h"
#include "presentation/shell/terminal_access.h"
#include "presentation/shell/touch_key.h"

#include <QCoro/QCoroFuture>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

namespace norvan {
namespace {

// Grid height from which coins and notes are shown together; layoutGrid() and resizeEvent() must
// test it in the same way.
constexpr int kAllTilesHeight = 344;
// In cents: a denomination below 5,00 belongs to the coins, the rest to the notes.
constexpr qint64 kFirstNote = 500;

} // namespace

CashCountDialog::CashCountDialog(CashCountRequest request, QWidget* parent)
    : Sheet(parent), m_model(std::move(request), TerminalAccess::instance().value()) {
    setObjectName(QStringLiteral("cashCountDialog"));
    setDismissible(false);
    // The sheet itself takes the keyboard focus and the tiles and half buttons refuse it, so after
    // a tap on one of them physical keys still reach keyPressEvent().
    setFocusPolicy(Qt::StrongFocus);
    setMaximumWidth(1200);
    auto* form = new QWidget;
    QVBoxLayout* layout = dialogLayout(form, m_model.request().title);

    auto* summary = new QHBoxLayout;
    m_summary = sheetText(QString(), QStringLiteral("count-summary"), form);
    summary->addWidget(m_summary, 1);
    m_total = sheetText(QString(), QStringLiteral("count-total"), form);
    QFont large = m_total->font();
    large.setPointSize(20);
    large.setBold(true);
    m_total->setFont(large);
    m_total->setWordWrap(false);
    summary->addWidget(m_total);
    layout->addLayout(summary);

    auto* area = new QHBoxLayout;
    area->setSpacing(12);
    auto* gridColumn = new QVBoxLayout;
    auto* halves = new QHBoxLayout;
    m_coins = sheetButton(QStringLiteral("Monedas"), QStringLiteral("count-coins"), form);
    m_notes = sheetButton(QStringLiteral("Billetes"), QStringLiteral("count-notes"), form);
    for (QPushButton* half : {m_coins, m_notes}) {
        half->setFocusPolicy(Qt::NoFocus);
        halves->addWidget(half);
        connect(half, &QPushButton::clicked, this, [this, half] {
            // Switching halves changes only which tiles are visible. The selected denomination
            // stays, even when its tile is now hidden, and keys go on writing to it.
            m_model.setShowCoins(half == m_coins);
            layoutGrid();
        });
    }
    gridColumn->addLayout(halves);
    m_gridArea = new QWidget(form);
    m_grid = new QGridLayout(m_gridArea);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(6);
    QFont tileFont = font();
    tileFont.setPointSize(17);
    for (const qint64 denomination : cashDenominations()) {
        auto* tile = new QPushButton(m_gridArea);
        tile->setObjectName(QStringLiteral("denomination-") + QString::number(denomination));
        tile->setFont(tileFont);
        tile->setFocusPolicy(Qt::NoFocus);
        tile->setMinimumHeight(56);
        tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // Set before the first polish so that the style rule on "chosen" further down has a value
        // to match; render() keeps it up to date.
        tile->setProperty("chosen", false);
        connect(tile, &QPushButton::clicked, this, [this, denomination] {
            m_model.select(denomination);
            render();
        });
        m_tiles.insert(denomination, tile);
    }
    gridColumn->addWidget(m_gridArea, 1);
    area->addLayout(gridColumn, 1);
    area->addWidget(buildKeypad(form));
    layout->addLayout(area, 1);

    auto* bottom = new QHBoxLayout;
    m_hint = sheetText(QString(), QStringLiteral("count-hint"), form);
    bottom->addWidget(m_hint, 1);
    layout->addLayout(bottom);
    layout->addLayout(sheetActions(this, QStringLiteral("cash-count"), QStringLiteral("Confirmar arqueo"),
                                   [this] { submit(); }));
    form->setStyleSheet(QStringLiteral("QPushButton[chosen=\"true\"] { border: 4px solid palette(dark); }"));
    scopedForm(this, form, TerminalAccess::instance().value());
    // A full-size dialog: the grid shows all fifteen where the window allows it.
    setMinimumSize(760, 600);
    // Gives the tiles their first cells. From here on resizeEvent() calls it again only when the
    // choice between one half and the whole set changes.
    layoutGrid();
    render();
}

QWidget* CashCountDialog::buildKeypad(QWidget* parent) {
    QWidget* keypad = cashKeypad(parent, QStringLiteral("count-key-"), QStringLiteral("←"), 24,
                                 [this](const QString& key) { press(key); });
    keypad->setFixedWidth(280);
    return keypad;
}

void CashCountDialog::layoutGrid() {
    // While the half buttons are visible, 62 is added for the height the grid gains once they
    // hide. A grid of 282 with buttons counts as 344 and switches to the whole set; without the
    // allowance the layout could flip back and forth around the limit.
    const bool all = m_gridArea->height() + (m_allShown ? 0 : 62) >= kAllTilesHeight;
    m_allShown = all;
    // Tiles are taken out and hidden first because a tile may change cell or belong to the half
    // not shown; outside the layout it would otherwise stay visible at its old place.
    for (QPushButton* tile : std::as_const(m_tiles)) {
        m_grid->removeWidget(tile);
        tile->hide();
    }
    // One column for each 100 pixels of width, held between 2 and 4: a width of 250 gives 2, and
    // 760 gives 4 rather than 7.
    const int columns = all ? 3 : std::clamp(m_gridArea->width() / 100, 2, 4);
    // Both halves take the rows of the larger one, so switching them never resizes the sheet.
    const auto halfSize = std::count_if(cashDenominations().begin(), cashDenominations().end(),
                                        [](qint64 denomination) { return denomination < kFirstNote; });
    const int largest = int(std::max<qsizetype>(halfSize, cashDenominations().size() - halfSize));
    // Both divisions round up: fifteen tiles in 3 columns need (15 + 2) / 3 = 5 rows, and a half
    // of 8 in 3 columns needs (8 + 2) / 3 = 3.
    const int rows = all ? (int(cashDenominations().size()) + 2) / 3 : (largest + columns - 1) / columns;
    // QGridLayout does not lower its row count when widgets leave, so rows beyond the current need
    // are reset to zero; otherwise they would keep their minimum height and stretch as blank
    // space.
    for (int row = 0; row < std::max(rows, m_grid->rowCount()); ++row) {
        m_grid->setRowMinimumHeight(row, row < rows ? 56 : 0);
        m_grid->setRowStretch(row, row < rows ? 1 : 0);
    }
    int position = 0;
    for (const qint64 denomination : cashDenominations()) {
        // A skipped tile does not advance the position, so the visible ones fill the cells without
        // gaps.
        if (!all && (denomination < kFirstNote) != m_model.showCoins())
            continue;
        QPushButton* tile = m_tiles.value(denomination);
        m_grid->addWidget(tile, position / columns, position % columns);
        tile->show();
        ++position;
    }
    m_coins->setVisible(!all);
    m_notes->setVisible(!all);
    setChipChosen(m_coins, m_model.showCoins());
    setChipChosen(m_notes, !m_model.showCoins());
}

void CashCountDialog::resizeEvent(QResizeEvent* event) {
    Sheet::resizeEvent(event);
    // Same test as in layoutGrid(), made after the base class has handled the new size. Comparing
    // with m_allShown avoids rebuilding the grid on each resize.
    const bool all = m_gridArea->height() + (m_allShown ? 0 : 62) >= kAllTilesHeight;
    if (all != m_allShown)
        layoutGrid();
}

void CashCountDialog::press(const QString& key) {
    m_model.key(key);
    render();
}

void CashCountDialog::submit() {
    // After a change of session the model answers none and the sheet stays open without an answer.
    if (const std::optional<DenominationCount> units = m_model.submit())
        finish(QVariant::fromValue(*units));
}

void CashCountDialog::render() {
    m_summary->setText(m_model.summary());
    m_total->setText(m_model.totalLine());
    m_hint->setText(m_model.hint());
    for (auto it = m_tiles.cbegin(); it != m_tiles.cend(); ++it) {
        it.value()->setText(money(it.key()) + QStringLiteral("\n× ") +
                            QString::number(m_model.units(it.key())));
        const bool chosen = it.key() == m_model.selected();
        it.value()->setProperty("chosen", chosen);
        // Qt does not re-evaluate a style sheet's property selector when the property changes, so
        // the style is removed and applied again for the border to follow the selection.
        it.value()->style()->unpolish(it.value());
        it.value()->style()->polish(it.value());
    }
}

void CashCountDialog::keyPressEvent(QKeyEvent* event) {
    // Maps physical keys to the same press() and submit() as the on-screen keypad; a key the
    // helper does not take goes on to the base class.
    const KeypadKeys keys{.enter = [this] { submit(); },
                          .press = [this](const QString& key) { press(key); },
                          .eraseKey = QStringLiteral("←")};
    if (!keypadKeyPress(event, keys))
        Sheet::keyPressEvent(event);
}

QCoro::Task<std::optional<DenominationCount>> showCashCountDialog(QPointer<Navigator> navigator,
                                                                  CashCountRequest request) {
    if (!navigator)
        co_return std::nullopt;
    // An invalid QVariant means the sheet closed without a count. The type read back below must
    // match the one submit() stored.
    const QVariant answer = co_await navigator->showSheet(new CashCountDialog(std::move(request)));
    if (!answer.isValid())
        co_return std::nullopt;
    co_return std::optional(answer.value<DenominationCount>());
}

} // namespace norvan
