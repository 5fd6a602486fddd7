/*
 * Draws the keypad side of the touch sale and passes key presses to the sale's flows. The
 * constructor sets up the total box, the line with the typed number and an empty key grid; the
 * keys themselves appear on the first redraw(), which reads the layout setting. The panel holds no
 * sale state of its own: a press goes to SaleFlows, and redraw() reads the account, the typed
 * number and the negative mode back from the model. Keys are replaced only when the layout setting
 * changes.
 */
#include "presentation/sale/keypad_panel.h"

#include "data/settings/tpv_operations.h"
#include "data/settings/tpv_options.h"
#include "data/store/pos_store.h"
#include "domain/money.h"
#include "presentation/sale/keypad_rules.h"
#include "presentation/sale/sale_flows.h"
#include "presentation/sale/sale_host.h"
#include "presentation/sale/sale_model.h"
#include "presentation/shell/main_context.h"
#include "presentation/shell/main_flow.h"
#include "presentation/shell/symbol_icons.h"
#include "presentation/shell/theme.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace norvan {
namespace {

const QString kErrorColor = themeColor(Role::saleDanger).name();

QLabel* label(const QString& text, int pixels, bool bold, QWidget* parent) {
    auto* shown = new QLabel(text, parent);
    // Plain text keeps QLabel from interpreting a string that looks like markup.
    shown->setTextFormat(Qt::PlainText);
    QFont font = shown->font();
    font.setPixelSize(pixels);
    font.setBold(bold);
    shown->setFont(font);
    return shown;
}

// A function key whose label and caption shrink to its width (a narrow window clips them).
class FunctionKey : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    // Tries bold sizes from 11 px down and stops at the first where the wider of the two lines
    // fits the key less 6 px. On a 60 px key a line may measure 54 px. If 8 px is still too wide,
    // the loop ends at 7, which is used without measuring.
    void resizeEvent(QResizeEvent* event) override {
        QPushButton::resizeEvent(event);
        QFont fitted = font();
        fitted.setBold(true);
        int pixels = kLargest;
        for (; pixels > kSmallest; --pixels) {
            fitted.setPixelSize(pixels);
            const QFontMetrics metrics(fitted);
            int widest = 0;
            for (const QString& line : text().split(QLatin1Char('\n')))
                widest = std::max(widest, metrics.horizontalAdvance(line));
            if (widest <= width() - 6)
                break;
        }
        fitted.setPixelSize(pixels);
        // Setting an unchanged font is skipped, so a resize that ends at the same size causes no
        // further font handling.
        if (fitted != font())
            setFont(fitted);
    }

private:
    static constexpr int kLargest = 11;
    static constexpr int kSmallest = 7;
};

} // namespace

KeypadPanel::KeypadPanel(SaleModel& sale, QWidget* parent) : QWidget(parent), m_sale(sale) {
    setObjectName(QStringLiteral("sale-keypad"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto* totalBox = new QWidget(this);
    totalBox->setObjectName(QStringLiteral("sale-total-box"));
    totalBox->setFixedHeight(86);
    totalBox->setAttribute(Qt::WA_StyledBackground);
    totalBox->setStyleSheet(themed(QStringLiteral(
        "#sale-total-box { background: {totalBox}; border-radius: 10px; } QLabel { color: {onFilled}; }")));
    auto* box = new QHBoxLayout(totalBox);
    box->setContentsMargins(14, 6, 14, 6);
    auto* left = new QVBoxLayout;
    left->addWidget(label(QStringLiteral("ARTÍCULOS"), 12, false, totalBox));
    m_units = label(QStringLiteral("0"), 26, true, totalBox);
    m_units->setObjectName(QStringLiteral("sale-units"));
    left->addWidget(m_units);
    box->addLayout(left);
    box->addStretch();
    auto* right = new QVBoxLayout;
    m_caption = label(QStringLiteral("TOTAL"), 12, false, totalBox);
    m_caption->setAlignment(Qt::AlignRight);
    right->addWidget(m_caption);
    m_total = label(money(0), 34, true, totalBox);
    m_total->setObjectName(QStringLiteral("sale-total"));
    m_total->setAlignment(Qt::AlignRight);
    right->addWidget(m_total);
    box->addLayout(right);
    column->addWidget(totalBox);

    auto* bufferLine = new QWidget(this);
    bufferLine->setFixedHeight(38);
    auto* line = new QHBoxLayout(bufferLine);
    line->setContentsMargins(0, 0, 0, 0);
    // A tool button: the window's style sheet gives push buttons a touch height the line has not.
    m_minus = new QToolButton(bufferLine);
    m_minus->setIconSize(QSize(18, 18));
    m_minus->setFixedSize(48, 34);
    m_minus->setObjectName(QStringLiteral("keypad-minus"));
    m_minus->setToolTip(QStringLiteral("Negativo: resta el artículo que toques"));
    connect(m_minus, &QToolButton::clicked, this, [this] { m_sale.flows().toggleNegative(); });
    line->addWidget(m_minus);
    m_hint = label(QString(), 12, false, bufferLine);
    m_hint->setObjectName(QStringLiteral("keypad-hint"));
    // Ignoring the text's own width lets the hint take whatever space is left and be cut off,
    // instead of a long hint widening the whole panel.
    m_hint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    line->addWidget(m_hint, 1);
    m_buffer = label(QString(), 22, true, bufferLine);
    m_buffer->setObjectName(QStringLiteral("keypad-buffer"));
    m_buffer->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(m_buffer);
    column->addWidget(bufferLine);

    m_keys = new QWidget(this);
    // Constructing the layout with m_keys as parent installs it there, and buildKeys() gets it
    // back through layout() with a cast, so it must remain a QGridLayout.
    new QGridLayout(m_keys);
    m_keys->layout()->setContentsMargins(0, 0, 0, 0);
    static_cast<QGridLayout*>(m_keys->layout())->setSpacing(5);
    column->addWidget(m_keys, 1);
}

// m_builtLayout starts at -1, which equals neither 0 nor 1, so the first call always builds. Later
// calls return at once until the setting flips between the two layouts.
void KeypadPanel::buildKeys(bool phoneLayout) {
    if (m_builtLayout == int(phoneLayout))
        return;
    m_builtLayout = int(phoneLayout);
    // The old keys are hidden now and deleted once control is back in the event loop. The list
    // must be emptied as well, or redraw() would go on using buttons due for deletion.
    for (QPushButton* key : std::as_const(m_keyButtons)) {
        key->hide();
        key->deleteLater();
    }
    m_keyButtons.clear();
    auto* grid = static_cast<QGridLayout*>(m_keys->layout());
    const QList<QList<KeypadKey>> rows = keypadRows(phoneLayout);
    for (int row = 0; row < rows.size(); ++row) {
        grid->setRowStretch(row, 1);
        for (int column = 0; column < rows.at(row).size(); ++column) {
            const KeypadKey key = rows.at(row).at(column);
            // The label is spelled with the typographic minus sign, not a hyphen. That spelling
            // names the button and is what function() receives; only the visible text changes to
            // "-1".
            const bool minusOne = key.label == QStringLiteral("−1");
            auto* button = key.function() ? new FunctionKey(m_keys) : new QPushButton(m_keys);
            button->setObjectName(QStringLiteral("tactil-key-") + key.label);
            // With size hints ignored, the equal row and column stretches alone decide the size,
            // so a long caption cannot make its key wider than the others.
            button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
            const QString shown = minusOne ? QStringLiteral("-1") : key.label;
            button->setText(key.function() ? shown + QLatin1Char('\n') + key.caption : shown);
            // Digits get their 22 px from the style sheet. Function keys leave the size out,
            // because a font size given there would override the one FunctionKey works out on
            // resize.
            QString style =
                key.function()
                    ? themed(QStringLiteral("QPushButton { background: {keyTint}; border-radius: 8px; "
                                            "font-weight: bold; padding: 0px; }"))
                    : QStringLiteral("QPushButton { background: palette(button); border-radius: 8px; "
                                     "font-weight: bold; font-size: 22px; padding: 0px; }");
            if (minusOne)
                style += QStringLiteral("QPushButton { color: %1; }").arg(kErrorColor);
            button->setStyleSheet(
                style + themed(QStringLiteral("QPushButton:disabled { color: {disabledKeyInk}; }")));
            // A function key starts a main flow with the store's database path, while a digit or
            // comma goes straight to digit(). "C" has a caption, so it counts as a function key.
            // The label is captured by value because the key it comes from is local to the loop.
            if (key.function())
                connect(button, &QPushButton::clicked, this, [this, label = key.label] {
                    startMainFlow(m_sale.flows().function(label), m_sale.context().store().databasePath());
                });
            else
                connect(button, &QPushButton::clicked, this,
                        [this, label = key.label] { m_sale.flows().digit(label); });
            grid->addWidget(button, row, column);
            m_keyButtons.append(button);
        }
    }
    // Each row from keypadRows() holds five keys, so five equal columns fill the grid without
    // gaps.
    for (int column = 0; column < 5; ++column)
        grid->setColumnStretch(column, 1);
}

// Works without an account too, showing zero units and a zero total. The keys are built first so
// that the loop at the end also sets the enabled state of new ones.
void KeypadPanel::redraw() {
    MainContext& context = m_sale.context();
    SaleHost& host = m_sale.host();
    // Any stored value other than "telefono" gives the layout with 7, 8 and 9 on top.
    buildKeys(TpvOperations(context.store()).tpvText(QString::fromLatin1(option::teclado)) ==
              QStringLiteral("telefono"));
    const std::optional<TabOrder> order = host.current();
    m_units->setText(QString::number(order ? order->itemCount() : 0));
    const qint64 paid = order ? order->paid : 0;
    // Once something has been paid, the caption switches to the outstanding amount and names what
    // was collected; the figure below is pending() in both cases.
    m_caption->setText(paid == 0 ? QStringLiteral("TOTAL")
                                 : QStringLiteral("PENDIENTE · cobrado ") + money(paid));
    m_total->setText(money(order ? order->pending() : 0));
    const TactilState& tactil = m_sale.tactil();
    m_minus->setEnabled(!context.busy());
    // The icon changes colour together with the background set below, which turns to the error
    // colour in negative mode.
    m_minus->setIcon(symbolIcon(Symbol::minus, tactil.negativeMode ? themeColor(Role::onFilled)
                                                                   : themeColor(Role::onChosenContainer)));
    // The theme gives tool buttons a touch height that the 38 px line has not.
    const QString frame = tactil.negativeMode ? QStringLiteral("background: %1;").arg(kErrorColor)
                                              : themed(QStringLiteral("border: 1px solid {keyOutline};"));
    m_minus->setStyleSheet(
        QStringLiteral("QToolButton { %1 border-radius: 8px; min-height: 0px; min-width: 0px; }").arg(frame));
    m_hint->setText(keypadHint(tactil.buffer, tactil.negativeMode));
    // The minus is added for display and is not part of the buffer: a typed 3 in negative mode
    // reads "-3" while the buffer still holds "3".
    m_buffer->setText((tactil.negativeMode ? QStringLiteral("-") : QString()) + tactil.buffer);
    for (QPushButton* key : std::as_const(m_keyButtons))
        key->setEnabled(!context.busy());
}

} // namespace norvan
