/*
 * Draws the calculator and turns taps and physical keys into the engine's key texts. Both routes
 * end in press, which hands the text to the engine and then calls render to copy the expression,
 * the display and the error colour back to the labels. The panel keeps no calculation state of its
 * own. The keyboard works only while the panel itself has the focus, so its close button refuses
 * it and Tab is swallowed. The widget focused before is remembered at construction and restored at
 * destruction.
 */
#include "presentation/calculator/calculator_panel.h"

#include "presentation/calculator/calculator_colors.h"
#include "presentation/calculator/fitted_label.h"
#include "presentation/shell/elided_label.h"
#include "presentation/shell/symbol_icons.h"
#include "presentation/shell/theme.h"
#include "presentation/shell/touch_key.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace norvan {
namespace {

constexpr int kKeyHeight = 60;

enum class KeyKind { digit, operation, clear, equals };

// Chooses a key's colours only, not what it does. Whatever is not matched falls through to
// operation, so "%" is painted like "÷" or "+", and "⌫" shares the colours of "C".
KeyKind kindOf(const QString& key) {
    if (key == QStringLiteral("="))
        return KeyKind::equals;
    if (key == QStringLiteral("C") || key == QStringLiteral("⌫"))
        return KeyKind::clear;
    if (key.size() == 1 && (key.at(0).isDigit() || key == QStringLiteral(",")))
        return KeyKind::digit;
    return KeyKind::operation;
}

// Lightness runs from 0 to 255, so 128 splits the range in half. The window colour decides, which
// makes the panel follow the application's palette.
bool isDark(const QWidget* widget) {
    return widget->palette().color(QPalette::Window).lightness() < 128;
}

// The pressed colour comes from the fill: a factor of 115 divides its brightness by 1.15, so each
// kind of key darkens in its own hue.
QString keyStyle(const QColor& fill, const QColor& ink) {
    return QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 14px; "
                          "padding: 0px; font-size: 24pt; font-weight: 600; }"
                          "QPushButton:pressed { background: %3; }")
        .arg(fill.name(), ink.name(), fill.darker(115).name());
}

} // namespace

// Translates by key code where the text may be missing or vary, and by text where the layout
// decides which key gives the character. The result must be one of the texts the engine knows, so
// typed signs are replaced by the ones printed on the keys.
std::optional<QString> calculatorKeyFor(const QKeyEvent& event) {
    // Leaves shortcuts such as Ctrl+C to others, which would otherwise clear the calculation.
    // Shift is not in the list, since many layouts need it for "*", "/" or "=".
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return std::nullopt;
    const bool pad = event.modifiers() & Qt::KeypadModifier;
    const int key = event.key();
    const QString text = event.text();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || text == QStringLiteral("="))
        return QStringLiteral("=");
    if (key == Qt::Key_Backspace)
        return QStringLiteral("⌫");
    if (key == Qt::Key_Delete || text == QStringLiteral("c") || text == QStringLiteral("C"))
        return QStringLiteral("C");
    if ((pad && key == Qt::Key_Plus) || text == QStringLiteral("+"))
        return QStringLiteral("+");
    // The returned sign is U+2212, not the typed hyphen: the engine does not know the hyphen as an
    // operator.
    if ((pad && key == Qt::Key_Minus) || text == QStringLiteral("-"))
        return QStringLiteral("−");
    if ((pad && key == Qt::Key_Asterisk) || text == QStringLiteral("*") || text == QStringLiteral("x") ||
        text == QStringLiteral("X"))
        return QStringLiteral("×");
    if ((pad && key == Qt::Key_Slash) || text == QStringLiteral("/"))
        return QStringLiteral("÷");
    if (text == QStringLiteral("%"))
        return QStringLiteral("%");
    // Point and comma both give the decimal comma, so the keypad's separator works whichever of
    // the two the layout assigns to it.
    if ((pad && (key == Qt::Key_Period || key == Qt::Key_Comma)) || text == QStringLiteral(",") ||
        text == QStringLiteral("."))
        return QStringLiteral(",");
    // Compares with the range "0" to "9" instead of using isDigit, which would also accept the
    // digits of other scripts.
    if (text.size() == 1 && text.at(0) >= u'0' && text.at(0) <= u'9')
        return text;
    // Covers keypad digits that arrive without usable text. The key codes are consecutive, so
    // Key_7 minus Key_0 is 7, and adding that to '0' gives "7".
    if (pad && key >= Qt::Key_0 && key <= Qt::Key_9)
        return QString(QChar(u'0' + (key - Qt::Key_0)));
    return std::nullopt;
}

// The focused widget is noted in the initialiser list, before the panel can take the focus itself.
// The closing render needs both labels, so it has to stay after buildDisplay.
CalculatorPanel::CalculatorPanel(std::function<void()> close, QWidget* parent)
    : QFrame(parent), m_close(std::move(close)), m_previousFocus(QApplication::focusWidget()) {
    setObjectName(QStringLiteral("calculator-panel"));
    setAccessibleName(QStringLiteral("Calculadora"));
    setFocusPolicy(Qt::StrongFocus);
    setFixedWidth(panelWidth);
    const CalculatorColors colors = calculatorColors(isDark(this));
    setStyleSheet(QStringLiteral("#calculator-panel { background: %1; border-radius: 24px; }")
                      .arg(colors.panel.name()));
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(32);
    shadow->setOffset(0, 6);
    shadow->setColor(shade(90));
    setGraphicsEffect(shadow);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(12);
    column->addWidget(buildHeader());
    column->addWidget(buildDisplay());
    column->addWidget(buildKeys());
    render();
}

// Gives the focus back only to a widget that can still use it. The QPointer is null if that widget
// was deleted meanwhile, and a hidden or disabled one is passed over.
CalculatorPanel::~CalculatorPanel() {
    QWidget* previous = m_previousFocus;
    if (previous && previous->isVisible() && previous->isEnabled() && previous->focusPolicy() != Qt::NoFocus)
        previous->setFocus(Qt::OtherFocusReason);
}

QWidget* CalculatorPanel::buildHeader() {
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(4, 0, 0, 0);
    row->setSpacing(10);
    const QColor ink = palette().color(QPalette::WindowText);
    auto* symbol = new QLabel(header);
    symbol->setPixmap(symbolIcon(Symbol::calculator, ink).pixmap(24, 24));
    row->addWidget(symbol);
    auto* title = new QLabel(QStringLiteral("Calculadora"), header);
    title->setObjectName(QStringLiteral("calculator-title"));
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    titleFont.setBold(true);
    title->setFont(titleFont);
    row->addWidget(title, 1);
    auto* closeButton = new QToolButton(header);
    closeButton->setObjectName(QStringLiteral("calculator-close"));
    closeButton->setAccessibleName(QStringLiteral("Cerrar"));
    closeButton->setToolTip(QStringLiteral("Cerrar"));
    closeButton->setText(QStringLiteral("✕"));
    // A click here must not take the focus from the panel, or the next physical key would go to
    // the button.
    closeButton->setFocusPolicy(Qt::NoFocus);
    closeButton->setAutoRaise(true);
    closeButton->setFixedSize(48, 48);
    QFont closeFont = closeButton->font();
    closeFont.setPointSize(16);
    closeButton->setFont(closeFont);
    connect(closeButton, &QToolButton::clicked, this, [this] {
        if (m_close)
            m_close();
    });
    row->addWidget(closeButton);
    return header;
}

// Creates the two labels that render writes to; until it has run, both pointers are null.
QWidget* CalculatorPanel::buildDisplay() {
    const CalculatorColors colors = calculatorColors(isDark(this));
    auto* box = new QFrame(this);
    box->setObjectName(QStringLiteral("calculator-display-box"));
    box->setStyleSheet(QStringLiteral("#calculator-display-box { background: %1; border-radius: 16px; }")
                           .arg(colors.primaryContainer.name()));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(16, 10, 16, 10);
    column->setSpacing(2);
    m_expression = new ElidedLabel(box);
    m_expression->setObjectName(QStringLiteral("calculator-expression"));
    m_expression->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QColor dimmed = colors.onPrimaryContainer;
    dimmed.setAlphaF(0.7);
    // The name has to include the alpha: the default form of name() drops it and the line would
    // come out at full strength.
    m_expression->setStyleSheet(QStringLiteral("color: %1;").arg(dimmed.name(QColor::HexArgb)));
    // Reserves the height of one line even while the expression is empty, so the display below
    // does not move when the first operator is pressed.
    m_expression->setMinimumHeight(m_expression->fontMetrics().height());
    column->addWidget(m_expression);
    m_display = new FittedLabel(34, 12, box);
    m_display->setObjectName(QStringLiteral("calculator-display"));
    m_display->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Starts from the label's own font, which already has the largest point size, so only the
    // weight changes.
    QFont bold = m_display->font();
    bold.setBold(true);
    m_display->setFont(bold);
    column->addWidget(m_display);
    return box;
}

// Lays the keys out from a table of texts. The same text names the button, picks its colours and
// is sent to press, so a new key needs an entry here and support in the engine.
QWidget* CalculatorPanel::buildKeys() {
    const CalculatorColors colors = calculatorColors(isDark(this));
    auto* keys = new QWidget(this);
    auto* grid = new QGridLayout(keys);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(8); // 4 pixels around each key
    const QList<QStringList> rows{
        {QStringLiteral("C"), QStringLiteral("⌫"), QStringLiteral("%"), QStringLiteral("÷")},
        {QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9"), QStringLiteral("×")},
        {QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("−")},
        {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("+")},
        {QStringLiteral("0"), QStringLiteral(","), QStringLiteral("=")}};
    for (int r = 0; r < rows.size(); ++r) {
        // The grid column is counted apart from the position in the row, because "0" takes two
        // columns: the last row puts "0" in columns 0 and 1, "," in 2 and "=" in 3.
        int column = 0;
        for (const QString& key : rows[r]) {
            auto* button = new TouchKey(keys, kKeyHeight);
            button->setObjectName(QStringLiteral("calculator-key-") + key);
            button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            QColor fill = colors.surface;
            QColor ink = colors.onSurface;
            switch (kindOf(key)) {
            case KeyKind::equals:
                fill = colors.primary;
                ink = colors.onPrimary;
                break;
            case KeyKind::operation:
                fill = colors.secondaryContainer;
                ink = colors.onSecondaryContainer;
                break;
            case KeyKind::clear:
                fill = colors.errorContainer;
                ink = colors.onErrorContainer;
                break;
            case KeyKind::digit:
                break;
            }
            button->setStyleSheet(keyStyle(fill, ink));
            // The two keys drawn as icons have no text for a screen reader, so they get a spoken
            // name instead.
            if (key == QStringLiteral("⌫")) {
                button->setIcon(symbolIcon(Symbol::backspace, ink));
                button->setIconSize(QSize(30, 30));
                button->setAccessibleName(QStringLiteral("Borrar"));
            } else if (key == QStringLiteral("−")) {
                button->setIcon(symbolIcon(Symbol::minus, ink));
                button->setIconSize(QSize(30, 30));
                button->setAccessibleName(QStringLiteral("Restar"));
            } else {
                button->setText(key);
            }
            // The key is captured by value: the loop variable refers into a list that is gone once
            // this method returns.
            connect(button, &QPushButton::clicked, this, [this, key] { press(key); });
            const int span = key == QStringLiteral("0") ? 2 : 1;
            grid->addWidget(button, r, column, 1, span);
            column += span;
        }
    }
    // Equal stretch keeps the four columns the same width whatever the keys in them show.
    for (int c = 0; c < 4; ++c)
        grid->setColumnStretch(c, 1);
    return keys;
}

// The single way into the engine; a call that went past it would leave the labels showing the
// previous state.
void CalculatorPanel::press(const QString& key) {
    m_engine.press(key);
    render();
}

// Reads everything afresh from the engine, so it can be called at any time. The colours are looked
// up again too, since the error colour has to give way to the normal one once the error is
// cleared.
void CalculatorPanel::render() {
    const CalculatorColors colors = calculatorColors(isDark(this));
    m_expression->setFullText(m_engine.expression());
    m_display->setStyleSheet(
        QStringLiteral("color: %1;")
            .arg((m_engine.hasError() ? colors.error : colors.onPrimaryContainer).name()));
    m_display->setFullText(m_engine.display());
}

// Only the first show claims the focus; after a later hide and show it stays where it is.
void CalculatorPanel::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    // After the first frame, so the focus is not taken by a widget still being laid out.
    QTimer::singleShot(0, this, [this] { setFocus(Qt::OtherFocusReason); });
}

// Escape is handled before the translation because it closes the panel instead of reaching the
// engine. Nothing of the panel is touched after the callback, which may start its removal. Keys
// without a meaning here go to the base class, which lets them travel on to the parent.
void CalculatorPanel::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        if (m_close)
            m_close();
        return;
    }
    if (const std::optional<QString> key = calculatorKeyFor(*event)) {
        event->accept();
        press(*key);
        return;
    }
    QFrame::keyPressEvent(event);
}

// The panel acts on presses alone, so releases are left for the parent.
void CalculatorPanel::keyReleaseEvent(QKeyEvent* event) {
    event->ignore();
}

void CalculatorPanel::mousePressEvent(QMouseEvent* event) {
    event->accept(); // a tap on the panel never reaches the barrier behind it
}

bool CalculatorPanel::focusNextPrevChild(bool) {
    return true; // Tab never takes the focus to the screen beneath
}

} // namespace norvan
