/*
 * Shows the payment sheet and returns its answer to a waiting coroutine. The constructor builds
 * the widgets once; from then on buttons, typing and hardware keys call `m_entry`, which holds the
 * mode, the amounts, the target field and the error, and render() copies that state back into the
 * widgets. The entry ends the sheet through the callback given to it, which calls finish() with a
 * PaymentInput, or with an empty QVariant when there is no payment. showPaymentDialog() awaits
 * that value and turns it into an optional.
 */
#include "presentation/payment/payment_dialog.h"

#include "domain/money.h"
#include "presentation/input/terminal_text_commit.h"
#include "presentation/shell/flow_layout.h"
#include "presentation/shell/sheet_parts.h"
#include "presentation/shell/symbol_icons.h"
#include "presentation/shell/theme.h"

#include <QBoxLayout>
#include <QCoro/QCoroFuture>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QScroller>

namespace norvan {
namespace {

constexpr int kContentWidth = 800;
// At exactly this width each column gets (640 - 12) / 2 = 314 px; anything narrower stacks them.
constexpr int kSideBySideWidth = 640;
constexpr int kKeyHeight = 56;
constexpr int kGap = 6;

// The order of the boxes from top to bottom. render() walks the same list, so a field left out
// here would have neither a box nor an update.
constexpr std::array<PaymentField, 4> kFields{PaymentField::cash, PaymentField::card, PaymentField::bizum,
                                              PaymentField::tendered};

// The switch has no default, so a compiler can warn when an enumerator is added; `tendered` leaves
// the switch and takes the last return.
QString fieldId(PaymentField field) {
    switch (field) {
    case PaymentField::cash:
        return QStringLiteral("payment-field-cash");
    case PaymentField::card:
        return QStringLiteral("payment-field-card");
    case PaymentField::bizum:
        return QStringLiteral("payment-field-bizum");
    case PaymentField::tendered:
        break;
    }
    return QStringLiteral("payment-field-tendered");
}

// A point size of 0 keeps the inherited size. Texts are shown as written, without any guess at
// markup, and wrap unless the caller turns that off.
QLabel* textLabel(const QString& id, QWidget* parent, qreal pointSize = 0, bool bold = false) {
    auto* label = new QLabel(parent);
    label->setObjectName(id);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (pointSize > 0 || bold) {
        QFont font = label->font();
        if (pointSize > 0)
            font.setPointSizeF(pointSize);
        font.setBold(bold);
        label->setFont(font);
    }
    return label;
}

// A wrapping label is taller the narrower it is, and its size hint is measured at a width of its
// own choosing, so the height is asked for the width it will really get.
int heightAt(const QWidget* widget, int width) {
    return widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
}

// The fields column and the keypad column: side by side in equal widths when there is room, else
// the keypad under the fields.
class EntryArea : public QWidget {
public:
    // The equal stretch factors give both columns the same width, and the top alignment keeps the
    // shorter one from being centred beside the taller.
    EntryArea(QWidget* fields, QWidget* keypad, QWidget* parent) : QWidget(parent) {
        m_box = new QBoxLayout(QBoxLayout::LeftToRight, this);
        m_box->setContentsMargins(0, 0, 0, 0);
        m_box->setSpacing(2 * kGap);
        m_box->addWidget(fields, 1, Qt::AlignTop);
        m_box->addWidget(keypad, 1, Qt::AlignTop);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        const auto direction =
            width() >= kSideBySideWidth ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
        // Changing the direction invalidates the layout, so it is done only when the limit is
        // crossed and not at each resize step.
        if (m_box->direction() != direction)
            m_box->setDirection(direction);
        QWidget::resizeEvent(event);
    }

private:
    QBoxLayout* m_box;
};

// Room for the 800 px content and a scroll bar beside it; the navigator shortens it when the
// window is lower, and then the content scrolls. The navigator sizes the sheet once, so the room
// is that of the tallest mode: a method chosen later neither squeezes the keypad nor moves the buttons.
class ContentScroll : public QScrollArea {
public:
    // The callback is run at each size hint, not here, so it may refer to widgets that are created
    // after the scroll area.
    ContentScroll(std::function<int()> hiddenHeight, QWidget* parent)
        : QScrollArea(parent), m_hiddenHeight(std::move(hiddenHeight)) {}
    // QScrollArea caps its own hint at a few dozen lines of text; this one asks for the full
    // height of the content plus what is hidden at the moment. With no content set yet the height
    // is just the frame.
    QSize sizeHint() const override {
        const int bar = verticalScrollBar()->sizeHint().width();
        const int height = widget() ? heightAt(widget(), kContentWidth) + m_hiddenHeight() : 0;
        return {kContentWidth + bar + 2 * frameWidth(), height + 2 * frameWidth()};
    }

private:
    std::function<int()> m_hiddenHeight;
};

// A tint of the primary colour on the base, for the field the keypad writes to.
QColor targetFill(const QPalette& palette) {
    // Each channel moves 12 % of the way from base to primary: from 255 towards 0 it ends at about
    // 224, light enough for the text to stay readable.
    const QColor base = palette.color(QPalette::Base);
    const QColor primary = palette.color(QPalette::Highlight);
    const qreal share = 0.12;
    return QColor::fromRgbF(base.redF() + (primary.redF() - base.redF()) * share,
                            base.greenF() + (primary.greenF() - base.greenF()) * share,
                            base.blueF() + (primary.blueF() - base.blueF()) * share);
}

} // namespace

// `m_entry` reports its end through the callback: a payment travels as a QVariant holding a
// PaymentInput, its absence as an invalid QVariant. showPaymentDialog() tells the two apart by the
// type.
PaymentDialog::PaymentDialog(PaymentDialogInputs inputs, QWidget* parent)
    : Sheet(parent), m_entry(std::move(inputs), [this](const std::optional<PaymentInput>& result) {
          finish(result ? QVariant::fromValue(*result) : QVariant());
      }) {
    setObjectName(QStringLiteral("paymentDialog"));
    // The sheet must be able to hold the focus itself, because without a target field the keys
    // arrive at its own keyPressEvent().
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 12, 24, 12);
    layout->setSpacing(8);
    layout->addWidget(buildTitle());

    // The function reads `m_activeField` and `m_entryArea`, which buildContent() sets further
    // down, so nothing may ask for the size hint before that.
    m_scroll = new ContentScroll(
        [this] {
            // isHidden() tells whether the area was hidden explicitly. isVisible() would be false
            // for every child until the sheet is on screen, and the hidden height would be counted
            // twice. When hidden, the two widgets add their heights and one 6 px layout gap each.
            if (!m_entryArea->isHidden())
                return 0;
            return heightAt(m_activeField, kContentWidth) + heightAt(m_entryArea, kContentWidth) + 2 * kGap;
        },
        this);
    m_scroll->setObjectName(QStringLiteral("payment-content"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Keeps the focus on the target field when the content is tapped or scrolled.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->viewport()->setAutoFillBackground(false);
    QScroller::grabGesture(m_scroll->viewport(), QScroller::TouchGesture);
    QWidget* content = buildContent();
    content->setMaximumWidth(kContentWidth);
    m_scroll->setWidget(content);
    // Must follow setWidget(), which turns the fill on.
    content->setAutoFillBackground(false); // the sheet's own background shows through
    layout->addWidget(m_scroll, 1);

    layout->addWidget(buildActions());
    render();
}

// These texts are set once and render() leaves them alone, so nothing that changes with the mode
// or the typed amounts belongs here.
QWidget* PaymentDialog::buildTitle() {
    auto* title = new QWidget(this);
    auto* layout = new QVBoxLayout(title);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* heading = textLabel(QStringLiteral("payment-title"), title, font().pointSizeF() * 1.35, true);
    heading->setText(QStringLiteral("Cobrar"));
    layout->addWidget(heading);
    const QString labelLine = m_entry.labelLine();
    if (!labelLine.isEmpty()) {
        auto* caption = textLabel(QStringLiteral("payment-caption"), title);
        caption->setText(labelLine);
        layout->addWidget(caption);
    }
    auto* remaining = textLabel(QStringLiteral("payment-remaining"), title, 26, true);
    remaining->setText(m_entry.largeFigure());
    layout->addWidget(remaining);
    const auto smallLine = [title, layout](const QString& id, const QString& text) {
        auto* line = textLabel(id, title);
        QFont small = line->font();
        small.setPixelSize(13);
        line->setFont(small);
        // One line each: a wrapped label's height is measured at another width, and the scroll
        // below took the part it missed.
        line->setWordWrap(false);
        line->setText(text);
        layout->addWidget(line);
    };
    if (const QString pending = m_entry.accountPendingLine(); !pending.isEmpty())
        smallLine(QStringLiteral("payment-account-pending"), pending);
    smallLine(QStringLiteral("payment-note"),
              QStringLiteral("Pendiente · Tarjeta y Bizum: confirma el pago fuera del TPV."));
    // The title keeps its height when the window is low; the scroll area below, with its stretch
    // of 1, gives way instead.
    title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return title;
}

// Every button of the sheet is made here, so each runs its action and then render(), and no action
// has to refresh the widgets itself.
QPushButton* PaymentDialog::addButton(const QString& text, const QString& id, QWidget* parent,
                                      std::function<void()> action) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(id);
    // A tap leaves the focus in the target field, so the hardware keyboard goes on writing there.
    button->setFocusPolicy(Qt::NoFocus);
    button->setMinimumSize(kKeyHeight, kKeyHeight);
    // render() runs even after an action that ended the sheet, so the dialog must still exist when
    // finish() returns; render() then stops at its closed() test.
    connect(button, &QPushButton::clicked, this, [this, action = std::move(action)] {
        action();
        render();
    });
    return button;
}

QWidget* PaymentDialog::buildContent() {
    // Created without a parent; the scroll area takes ownership in setWidget().
    auto* content = new QWidget;
    // The window's button style adds its padding to a 48 px minimum: here keys are exactly 56 px high.
    content->setStyleSheet(QStringLiteral("QPushButton { min-height: 44px; padding: 5px 12px; }"
                                          "QPushButton[filled=\"true\"] { min-height: 46px; }"));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kGap);

    auto* methods = new QWidget(content);
    auto* flow = new FlowLayout(methods, kGap);
    if (m_entry.showsCashExact()) {
        // A plain button: only the chosen method shows marked.
        m_cashExact = addButton(QStringLiteral("Efectivo exacto"), QStringLiteral("payment-cash-exact"),
                                methods, [this] { m_entry.cashExact(); });
        flow->addWidget(m_cashExact);
    }
    for (const PaymentMode mode : m_entry.methodButtons()) {
        // Whatever is neither cash nor card becomes the Bizum button, so methodButtons() must not
        // list the mixed mode, which has its own button below.
        const auto [text, id] =
            mode == PaymentMode::cash
                ? std::pair(QStringLiteral("Efectivo"), QStringLiteral("payment-method-cash"))
            : mode == PaymentMode::card
                ? std::pair(QStringLiteral("Tarjeta"), QStringLiteral("payment-method-card"))
                : std::pair(QStringLiteral("Bizum"), QStringLiteral("payment-method-bizum"));
        QPushButton* button = addButton(text, id, methods, [this, mode] { m_entry.chooseMethod(mode); });
        // render() goes through these pairs to mark the button of the current mode. The exact cash
        // and split buttons are not in the list and stay unmarked.
        m_modeButtons.append({mode, button});
        flow->addWidget(button);
    }
    QPushButton* mixed = addButton(QStringLiteral("Mixto"), QStringLiteral("payment-mixed"), methods,
                                   [this] { m_entry.chooseMixed(); });
    m_modeButtons.append({PaymentMode::mixed, mixed});
    flow->addWidget(mixed);
    if (m_entry.inputs().allowSplit)
        flow->addWidget(addButton(QStringLiteral("Dividir"), QStringLiteral("payment-split"), methods,
                                  [this] { m_entry.split(); }));
    // Runs after the last button is added, since it finds only those that exist by now.
    for (auto* button : methods->findChildren<QPushButton*>())
        button->setFixedHeight(kKeyHeight);
    layout->addWidget(methods);

    m_change = textLabel(QStringLiteral("payment-change"), content, 16, true);
    layout->addWidget(m_change);

    m_activeField = textLabel(QStringLiteral("payment-active-field"), content);
    layout->addWidget(m_activeField);
    // Both columns start without a parent and are adopted by the layout. Neither builder uses what
    // the other sets, so the order in which the arguments are evaluated does not matter.
    m_entryArea = new EntryArea(buildFields(), buildKeypad(), content);
    layout->addWidget(m_entryArea);

    // Takes the spare height when the entry area is hidden, so the rest stays at the top.
    layout->addStretch(1);
    return content;
}

// All four fields are created whatever the mode; render() shows those the mode needs, so changing
// the method builds nothing.
QWidget* PaymentDialog::buildFields() {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kGap);
    for (const PaymentField field : kFields) {
        auto* box = new QWidget(column);
        auto* boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(0, 0, 0, 0);
        boxLayout->setSpacing(2);
        auto* label = textLabel(fieldId(field) + QStringLiteral("-label"), box);
        label->setText(m_entry.fieldLabel(field));
        auto* edit = new QLineEdit(box);
        edit->setObjectName(fieldId(field));
        edit->setMinimumHeight(48);
        QFont font = edit->font();
        font.setPointSize(16);
        edit->setFont(font);
        // No system or terminal on-screen keyboard: the keypad beside it is the touch input.
        edit->setAttribute(Qt::WA_InputMethodEnabled, false);
        // Marks the field as having its own input, in addition to switching off the input method
        // above.
        setOwnKeyboard(edit);
        edit->setContextMenuPolicy(Qt::NoContextMenu);
        // The filter sees the keys before the field does, which lets the dialog treat hardware
        // keys exactly like the keypad.
        edit->installEventFilter(this);
        label->setBuddy(edit);
        // Digits, comma, Backspace and Enter are taken by the filter, so this hears the other
        // edits, such as a paste with Ctrl+V. textEdited stays silent on setText(), so render()
        // does not call itself through it.
        connect(edit, &QLineEdit::textEdited, this, [this, field](const QString& text) {
            m_entry.typed(field, text);
            render();
        });
        boxLayout->addWidget(label);
        boxLayout->addWidget(edit);
        layout->addWidget(box);
        // Stored under the enum's number, and eventFilter() turns the position back into the
        // field, so the enumerators must count up from 0 without gaps.
        m_fields[size_t(field)] = edit;
        m_fieldBoxes[size_t(field)] = box;
    }
    m_summary = textLabel(QStringLiteral("payment-summary"), column);
    layout->addWidget(m_summary);
    return column;
}

QWidget* PaymentDialog::buildKeypad() {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kGap);

    // The four amounts sit in a widget of their own so that render() can hide the row in one call.
    m_quickTender = new QWidget(column);
    auto* quick = new QHBoxLayout(m_quickTender);
    quick->setContentsMargins(0, 0, 0, 0);
    quick->setSpacing(kGap);
    for (const int euros : {5, 10, 20, 50}) {
        // The name carries cents while the entry is given euros: the 20 € button is
        // `payment-tender-2000` and calls quickTender(20).
        auto* button =
            addButton(QStringLiteral("%1 €").arg(euros), QStringLiteral("payment-tender-%1").arg(euros * 100),
                      m_quickTender, [this, euros] { m_entry.quickTender(euros); });
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        quick->addWidget(button);
    }
    layout->addWidget(m_quickTender);

    auto* pad = new QGridLayout;
    pad->setSpacing(kGap);
    const QStringList keys{QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9"), QStringLiteral("4"),
                           QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("1"), QStringLiteral("2"),
                           QStringLiteral("3"), QStringLiteral("C"), QStringLiteral("0"), QStringLiteral(","),
                           QStringLiteral("⌫")};
    // Twelve columns: the digits' rows take four each, the last row's four keys three each. With
    // ⌫ on a row of its own the keypad ran under the fold of a part's payment at 768 px.
    for (int column = 0; column < 12; ++column)
        pad->setColumnStretch(column, 1);
    for (int i = 0; i < keys.size(); ++i) {
        const QString key = keys[i];
        // Only the object name is spelled out; the entry still gets the sign itself, the same
        // string that handleKey() sends.
        const QString name = key == QLatin1String(",")    ? QStringLiteral("comma")
                             : key == QStringLiteral("⌫") ? QStringLiteral("backspace")
                                                          : key;
        auto* button = addButton(QString(), QStringLiteral("payment-key-") + name, column,
                                 [this, key] { m_entry.key(key); });
        button->setFixedHeight(kKeyHeight);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        if (key == QStringLiteral("⌫")) {
            button->setIcon(symbolIcon(Symbol::backspace, palette().color(QPalette::ButtonText)));
            button->setIconSize(QSize(28, 28));
            button->setAccessibleName(QStringLiteral("Borrar última cifra"));
        } else {
            button->setText(key);
            QFont font = button->font();
            font.setPointSize(20);
            font.setBold(true);
            button->setFont(font);
        }
        // The first nine keys take four columns each: i = 5, the 6, goes to row 1, column 8. The
        // last four take three each: i = 11, the comma, goes to row 3, column 6.
        if (i < 9)
            pad->addWidget(button, i / 3, i % 3 * 4, 1, 4);
        else
            pad->addWidget(button, 3, (i - 9) * 3, 1, 3);
    }
    layout->addLayout(pad);
    return column;
}

// Placed on the sheet and not in the scrolled content, so the buttons stay in view however low the
// window is.
QWidget* PaymentDialog::buildActions() {
    auto* actions = new QWidget(this);
    auto* layout = new QHBoxLayout(actions);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kGap);
    // Beside the buttons it speaks of, never under the content's fold.
    m_help = textLabel(QStringLiteral("payment-print-help"), actions);
    m_help->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout->addWidget(m_help, 1);
    // The refusal takes the help's place: in the content it grew a scroll and pushed the methods
    // out of sight.
    m_error = textLabel(QStringLiteral("payment-error"), actions);
    m_error->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_error->setStyleSheet(themed(QStringLiteral("color: {danger};")));
    m_error->hide();
    layout->addWidget(m_error, 1);
    layout->addSpacing(2 * kGap);
    layout->addWidget(addButton(QStringLiteral("Cancelar"), QStringLiteral("payment-cancel"), actions,
                                [this] { m_entry.cancel(); }));
    // Both accept buttons make the same call and differ in its argument alone, true for the one
    // that prints. render() enables or disables just the printing one.
    auto* accept = addButton(QStringLiteral("Aceptar"), QStringLiteral("payment-accept"), actions,
                             [this] { m_entry.confirmPayment(false); });
    layout->addWidget(accept);
    m_acceptPrint = addButton(QStringLiteral("Aceptar e imprimir"), QStringLiteral("payment-accept-print"),
                              actions, [this] { m_entry.confirmPayment(true); });
    m_acceptPrint->setIcon(symbolIcon(Symbol::print, palette().color(QPalette::ButtonText)));
    m_acceptPrint->setIconSize(QSize(24, 24));
    layout->addWidget(m_acceptPrint);
    return actions;
}

// Copies the entry's state into the widgets and changes nothing in the entry, so it can be
// repeated freely. It ends by placing the focus where the next key should go.
void PaymentDialog::render() {
    // An action that ended the sheet is still followed by a render(), which then has nothing to
    // show.
    if (m_entry.closed())
        return;
    // Null when the entry does not offer exact cash.
    if (m_cashExact)
        m_cashExact->setEnabled(m_entry.cashExactEnabled());
    for (const auto& [mode, button] : std::as_const(m_modeButtons))
        setChipChosen(button, mode == m_entry.mode());
    m_change->setVisible(m_entry.showsChange());
    m_change->setText(m_entry.changeLine());

    const bool entry = m_entry.showsEntry();
    m_activeField->setVisible(entry);
    m_activeField->setText(m_entry.activeFieldLine());
    m_entryArea->setVisible(entry);
    m_quickTender->setVisible(m_entry.showsQuickTender());
    const QList<PaymentField> shown = m_entry.fields();
    const QColor fill = targetFill(palette());
    QLineEdit* target = nullptr;
    // Goes through all four fields, not just the shown ones, so that those of the previous mode
    // are hidden and their texts stay in step.
    for (const PaymentField field : kFields) {
        QLineEdit* edit = m_fields[size_t(field)];
        const bool visible = entry && shown.contains(field);
        m_fieldBoxes[size_t(field)]->setVisible(visible);
        // The text is set only when it differs, because setText() drops the selection and moves
        // the caret.
        if (edit->text() != m_entry.text(field))
            edit->setText(m_entry.text(field));
        const bool isTarget = visible && field == m_entry.target();
        // Border and padding add up to the same in both styles, 2 + 4 = 1 + 5 px vertically and 2
        // + 10 = 1 + 11 px across, so the text does not jump when the target changes.
        edit->setStyleSheet(
            isTarget ? QStringLiteral("QLineEdit { background: %1; border: 2px solid palette(highlight); "
                                      "border-radius: 10px; padding: 4px 10px; }")
                           .arg(fill.name())
                     : QStringLiteral("QLineEdit { border: 1px solid palette(mid); "
                                      "border-radius: 10px; padding: 5px 11px; }"));
        if (isTarget)
            target = edit;
    }
    m_summary->setText(m_entry.summaryLine());
    m_help->setText(m_entry.helpLine());
    m_error->setText(m_entry.error());
    // Error and help share one place, so exactly one of them is shown, decided by whether the
    // error is empty.
    m_error->setVisible(!m_entry.error().isEmpty());
    m_help->setVisible(m_entry.error().isEmpty());
    m_acceptPrint->setEnabled(m_entry.acceptPrintEnabled());

    // The keyboard types where the keypad writes; a replacing key shows as the whole text picked.
    setFocusProxy(target);
    // The constructor renders before the sheet is on screen, hence the isVisible() tests; until
    // then the focus proxy is enough to lead a later focus to the field. The focus reason matters
    // too: eventFilter() answers Tab focus alone, so this setFocus() does not tap the field again.
    if (target) {
        if (m_entry.replaceNextKey())
            target->selectAll();
        else
            target->setCursorPosition(int(target->text().size()));
        if (isVisible() && !target->hasFocus())
            target->setFocus(Qt::OtherFocusReason);
    } else if (isVisible() && !hasFocus()) {
        // Without a target the sheet takes the keys itself, so Enter and Escape keep working.
        setFocus(Qt::OtherFocusReason);
    }
}

// Tells whether the key was used. Unused keys, such as Tab, the arrows and Delete, go on to the
// field or the base class.
bool PaymentDialog::handleKey(QKeyEvent* event) {
    // Shortcuts such as Ctrl+C are left to the field. The keypad modifier is not in the mask, so
    // digits from a numeric keypad pass.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = event->text();
    switch (event->key()) {
    case Qt::Key_Escape:
        // Returns without a render(), since cancelling is meant to end the sheet.
        m_entry.cancel();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        m_entry.confirmPayment(false);
        break;
    case Qt::Key_Backspace:
        m_entry.key(QStringLiteral("⌫"));
        break;
    default:
        // The point counts as the decimal comma, since many numeric keypads send a point.
        if (text == QLatin1String(",") || text == QLatin1String("."))
            m_entry.key(QStringLiteral(","));
        else if (text.size() == 1 && text[0] >= QLatin1Char('0') && text[0] <= QLatin1Char('9'))
            m_entry.key(text);
        else
            return false;
    }
    render();
    return true;
}

// Only the amount fields are handled here; events of other objects go straight to the base class.
bool PaymentDialog::eventFilter(QObject* watched, QEvent* event) {
    const auto found = std::find(m_fields.begin(), m_fields.end(), watched);
    if (found == m_fields.end())
        return Sheet::eventFilter(watched, event);
    const auto field = PaymentField(found - m_fields.begin());
    switch (event->type()) {
    // True stops the event, so the field does not insert a digit the entry has already taken;
    // false lets the field handle the key.
    case QEvent::KeyPress:
        return handleKey(static_cast<QKeyEvent*>(event));
    case QEvent::FocusIn: {
        // Moving with Tab changes the target like a tap does. Focus by mouse is left to the button
        // release below, and focus set by render() must not be answered.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) {
            m_entry.tapField(field);
            render();
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        // After the field has placed its caret, so that the whole text shows picked.
        m_entry.tapField(field);
        // A filter runs before the field's own handling, so a direct render() would have its
        // selection undone by the release. The queued call is dropped if the dialog is destroyed
        // first.
        QMetaObject::invokeMethod(
            this, [this] { render(); }, Qt::QueuedConnection);
        break;
    default:
        break;
    }
    return Sheet::eventFilter(watched, event);
}

// Reached when the sheet itself has the focus, or when a field passes on a key it did not use.
void PaymentDialog::keyPressEvent(QKeyEvent* event) {
    if (!handleKey(event))
        Sheet::keyPressEvent(event);
}

// Goes through the entry, so a dismissed sheet ends by the same callback as the cancel button and
// the awaiting caller gets its answer.
void PaymentDialog::dismiss() {
    m_entry.cancel();
}

// The parameters are taken by value because the coroutine may outlive the caller's arguments. No
// navigator counts as no payment.
QCoro::Task<std::optional<PaymentInput>> showPaymentDialog(QPointer<Navigator> navigator,
                                                           PaymentDialogInputs inputs) {
    if (!navigator)
        co_return std::nullopt;
    auto* dialog = new PaymentDialog(std::move(inputs));
    const QVariant answer = co_await navigator->showSheet(dialog);
    // The type is checked before the value is read: value() on an empty QVariant returns a default
    // PaymentInput, and a cancelled sheet would then pass for a payment.
    if (answer.metaType() != QMetaType::fromType<PaymentInput>())
        co_return std::nullopt;
    const std::optional<PaymentInput> result = answer.value<PaymentInput>();
    co_return result;
}

} // namespace norvan
