/*
 * Asks for a unit price on an on-screen keypad and hands back the cents. The dialog holds no price
 * of its own: a tap or a physical key goes through `press` to the model, and `render` then copies
 * the model's texts and validity into the widgets. `showAskPrice` is the way in: it opens the
 * sheet on a navigator and turns the sheet's QVariant answer into an optional. The display, the
 * total and the accept button must exist before the first `render`, which uses all three.
 */
#include "presentation/prompts/ask_price_dialog.h"

#include "presentation/shell/sheet_parts.h"
#include "presentation/shell/symbol_icons.h"
#include "presentation/shell/touch_key.h"

#include <QCoro/QCoroFuture>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace norvan {
namespace {

constexpr int kContentWidth = 380;
constexpr int kKeyHeight = 60;

} // namespace

AskPriceDialog::AskPriceDialog(QString name, qint64 units, QWidget* parent)
    : Sheet(parent), m_model(std::move(name), units) {
    setObjectName(QStringLiteral("askPriceDialog"));
    setDismissible(false);
    // A plain QWidget takes no focus by default; with this policy the sheet itself can hold it and
    // receive typed digits in `keyPressEvent`.
    setFocusPolicy(Qt::StrongFocus);
    QVBoxLayout* layout = dialogLayout(this, m_model.title());

    auto* content = new QWidget;
    QVBoxLayout* column = contentColumn(content, 0);
    column->addWidget(sheetText(m_model.prompt(), QStringLiteral("ask-price-prompt"), content));
    column->addSpacing(12);
    m_display = sheetText(QString(), QStringLiteral("ask-price-display"), content);
    // Without wrapping the amount stays on one line, so the keypad below does not move as digits
    // are added.
    m_display->setWordWrap(false);
    m_display->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont large = m_display->font();
    large.setPointSize(26);
    large.setBold(true);
    m_display->setFont(large);
    m_display->setStyleSheet(
        QStringLiteral("QLabel { background: %1; border-radius: 12px; padding: 12px 16px; }")
            .arg(primaryContainer(palette()).name()));
    column->addWidget(m_display);
    m_total = sheetText(QString(), QStringLiteral("ask-price-total"), content);
    m_total->setAlignment(Qt::AlignRight);
    column->addSpacing(6);
    column->addWidget(m_total);
    column->addSpacing(12);
    column->addWidget(buildKeypad(content));
    layout->addWidget(sheetScroll(content, kContentWidth, this), 1);

    // `sheetActions` gets the address of `m_accept`, so that `render` can later relabel and
    // disable the button.
    layout->addLayout(sheetActions(
        this, QStringLiteral("ask-price"), m_model.acceptLabel(), [this] { accept(); }, &m_accept));
    render();
}

QWidget* AskPriceDialog::buildKeypad(QWidget* parent) {
    auto* keypad = new QWidget(parent);
    QGridLayout* grid = buttonGrid(keypad, 4);
    grid->setSpacing(8); // 4 pixels around each key
    const QList<QStringList> rows{
        {QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9"), QStringLiteral("⌫")},
        {QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("C")},
        {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral(",")},
        {QStringLiteral("0")}};
    QFont font = keypad->font();
    font.setPointSize(24);
    font.setWeight(QFont::DemiBold);
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < rows[r].size(); ++c) {
            // The same string names the button, labels it (except for backspace) and is sent to
            // `press`, so each entry in `rows` must be one that `AskPriceModel::key` handles.
            const QString key = rows[r][c];
            auto* button = new TouchKey(keypad, kKeyHeight);
            button->setObjectName(QStringLiteral("ask-price-key-") + key);
            button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            button->setStyleSheet(QStringLiteral("QPushButton { padding: 0px; }"));
            // Backspace shows an icon instead of text, so it needs a name for screen readers.
            if (key == QStringLiteral("⌫")) {
                button->setIcon(symbolIcon(Symbol::backspace, palette().color(QPalette::ButtonText)));
                button->setIconSize(QSize(30, 30));
                button->setAccessibleName(QStringLiteral("Borrar"));
            } else {
                button->setText(key);
                button->setFont(font);
            }
            connect(button, &QPushButton::clicked, this, [this, key] { press(key); });
            // "0" spans columns 0 to 2, which leaves the place under the comma empty.
            grid->addWidget(button, r, c, 1, key == QLatin1String("0") ? 3 : 1);
        }
    }
    return keypad;
}

void AskPriceDialog::press(const QString& key) {
    m_model.key(key);
    render();
}

// Without a valid amount the model answers nothing and the sheet stays open. After one success it
// answers nothing again, so `finish` is called from here only once.
void AskPriceDialog::accept() {
    if (const std::optional<qint64> cents = m_model.accept())
        finish(QVariant::fromValue(*cents));
}

void AskPriceDialog::render() {
    m_display->setText(m_model.display());
    const QString total = m_model.totalLine();
    m_total->setText(total);
    // The total is empty for a single unit or while no valid amount is typed; hiding the label
    // gives its height back to the layout.
    m_total->setVisible(!total.isEmpty());
    m_accept->setText(m_model.acceptLabel());
    m_accept->setEnabled(m_model.amount().has_value());
}

// Physical keys run the same `press` and `accept` as taps, so the model's limits hold for both. A
// key that `keypadKeyPress` does not take goes on to `Sheet`.
void AskPriceDialog::keyPressEvent(QKeyEvent* event) {
    const KeypadKeys keys{.enter = [this] { accept(); },
                          .press = [this](const QString& key) { press(key); },
                          .eraseKey = QStringLiteral("⌫"),
                          .comma = true,
                          .escape = [this] { dismiss(); }};
    if (!keypadKeyPress(event, keys))
        Sheet::keyPressEvent(event);
}

// The arguments are taken by value because the coroutine can outlive the caller's variables. The
// QPointer reads as null once the navigator is destroyed.
QCoro::Task<std::optional<qint64>> showAskPrice(QPointer<Navigator> navigator, AskPriceRequest request) {
    if (!navigator)
        co_return std::nullopt;
    auto* dialog = new AskPriceDialog(std::move(request.name), request.units);
    const QVariant answer = co_await navigator->showSheet(dialog);
    // An invalid QVariant means the sheet closed without a price. It cannot be mixed up with an
    // amount, as the model accepts nothing below 1 cent.
    if (!answer.isValid())
        co_return std::nullopt;
    co_return std::optional<qint64>(answer.toLongLong());
}

} // namespace norvan
