#include "presentation/prompts/sheet_prompts.h"

#include "domain/money.h"
#include "domain/pos_exception.h"
#include "presentation/shell/access_scope.h"
#include "presentation/input/terminal_flag.h"
#include "presentation/input/pin_entry_model.h"
#include "presentation/payment/payment_dialog.h"

#include <QApplication>
#include <QCoro/QCoroFuture>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QScroller>
#include <QTextLayout>
#include <QVBoxLayout>

namespace norvan {
namespace {

QLabel* titleLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("promptTitle"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 1.35);
    font.setBold(true);
    label->setFont(font);
    return label;
}

QPushButton* button(const QString& text, const QString& id, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(id);
    b->setMinimumSize(96, 56);
    return b;
}

QPushButton* filledButton(const QString& text, const QString& id, QWidget* parent) {
    QPushButton* b = button(text, id, parent);
    b->setProperty("filled", true);
    return b;
}

// A push button neither wraps its text nor leaves "&" alone: an item's label is broken into lines
// that fit and its ampersands are doubled.
QString buttonText(const QString& label, const QFont& font, int width) {
    QTextLayout layout(label, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines.append(label.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines.join(QLatin1Char('\n')).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// Grows with its rows; the navigator bounds the sheet, and what does not fit scrolls.
class OptionList : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override {
        const QSize content = widget() ? widget()->sizeHint() : QSize();
        return {content.width() + verticalScrollBar()->sizeHint().width(), content.height()};
    }
    QSize minimumSizeHint() const override { return {0, std::min(sizeHint().height(), 2 * 56 + 6)}; }
};

// "Cancelar" and the confirm button, side by side at the right.
QHBoxLayout* answerButtons(Sheet* sheet, const QString& yesLabel, std::function<void()> submit) {
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* no = button(QStringLiteral("Cancelar"), QStringLiteral("promptNo"), sheet);
    no->setFocusPolicy(Qt::NoFocus);
    QObject::connect(no, &QPushButton::clicked, sheet, [sheet] { sheet->finish(QVariant()); });
    auto* yes = filledButton(yesLabel, QStringLiteral("promptYes"), sheet);
    yes->setFocusPolicy(Qt::NoFocus);
    QObject::connect(yes, &QPushButton::clicked, sheet, std::move(submit));
    buttons->addWidget(no);
    buttons->addWidget(yes);
    return buttons;
}

QString notYet() { return QStringLiteral("Este diálogo todavía no está disponible en esta versión."); }

} // namespace

ConfirmSheet::ConfirmSheet(const ConfirmRequest& request, QWidget* parent) : Sheet(parent) {
    setObjectName(QStringLiteral("confirmSheet"));
    setDismissible(request.dismissible);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 20);
    layout->setSpacing(16);
    layout->addWidget(titleLabel(request.title, this));
    auto* text = new QLabel(request.text, this);
    text->setObjectName(QStringLiteral("promptText"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setMaximumWidth(request.maxTextWidth);
    layout->addWidget(text);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* no = button(request.noLabel, QStringLiteral("promptNo"), this);
    connect(no, &QPushButton::clicked, this, [this] { finish(false); });
    buttons->addWidget(no);
    if (!request.yesLabel.isEmpty()) {
        auto* yes = filledButton(request.yesLabel, QStringLiteral("promptYes"), this);
        connect(yes, &QPushButton::clicked, this, [this] { finish(true); });
        buttons->addWidget(yes);
    }
    layout->addLayout(buttons);
    setFocusProxy(no);
    no->setDefault(true);
}

ChooseSheet::ChooseSheet(const ChooseRequest& request, QWidget* parent) : Sheet(parent) {
    constexpr int sheetWidth = 400;
    constexpr int margin = 28;
    setObjectName(QStringLiteral("chooseSheet"));
    setMaximumWidth(sheetWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(margin, 24, margin, 20);
    layout->setSpacing(12);
    layout->addSpacerItem(new QSpacerItem(sheetWidth - 2 * margin, 0, QSizePolicy::Preferred, QSizePolicy::Fixed));
    layout->addWidget(titleLabel(request.title, this));

    if (request.options.isEmpty()) {
        auto* empty = new QLabel(QStringLiteral("No hay opciones disponibles."), this);
        empty->setObjectName(QStringLiteral("promptEmpty"));
        empty->setWordWrap(true);
        layout->addWidget(empty);
    } else {
        auto* rows = new QWidget;
        auto* column = new QVBoxLayout(rows);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        if (!request.subtitle.isEmpty()) {
            auto* subtitle = new QLabel(request.subtitle, rows);
            subtitle->setObjectName(QStringLiteral("promptSubtitle"));
            subtitle->setTextFormat(Qt::PlainText);
            subtitle->setWordWrap(true);
            column->addWidget(subtitle);
            column->addSpacing(8 - column->spacing());
        }
        auto* list = new OptionList(this);
        list->setFrameShape(QFrame::NoFrame);
        list->setWidgetResizable(true);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Room for the scroll bar and the row's padding, so that no label is cut.
        const int textWidth = sheetWidth - 2 * margin - list->verticalScrollBar()->sizeHint().width() - 2 * 16;
        for (int i = 0; i < request.options.size(); ++i) {
            auto* option = new QPushButton(rows);
            option->setObjectName(QStringLiteral("promptOption%1").arg(i));
            option->setMinimumHeight(56);
            option->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 4px 16px; }"));
            option->setText(buttonText(request.options[i], option->font(), textWidth));
            connect(option, &QPushButton::clicked, this, [this, i] { finish(i); });
            column->addWidget(option);
        }
        column->addStretch();
        list->setWidget(rows);
        rows->setAutoFillBackground(false);
        list->viewport()->setAutoFillBackground(false);
        QScroller::grabGesture(list->viewport(), QScroller::TouchGesture);
        layout->addWidget(list, 1);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = button(request.cancelLabel, QStringLiteral("promptNo"), this);
    connect(cancel, &QPushButton::clicked, this, [this] { finish(QVariant()); });
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
}

PinSheet::PinSheet(PinSheetOptions options, QWidget* parent) : Sheet(parent) {
    setObjectName(QStringLiteral("pinSheet"));
    setDismissible(options.dismissible);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* form = new QWidget;
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(28, 24, 28, 20);
    layout->setSpacing(16);
    layout->addWidget(titleLabel(options.title, form));
    TouchPinEntryOptions pin;
    pin.label = options.label;
    pin.withConfirmation = options.newPin;
    pin.validator = pinError;
    pin.keyHeight = 64;
    if (options.newPin)
        pin.confirmationValidator = [this](const QString& repeated) { return pinMismatchError(m_entry->text(), repeated); };
    m_entry = new TouchPinEntry(std::move(pin), form);
    m_entry->setFixedWidth(400);
    layout->addWidget(m_entry);
    layout->addLayout(answerButtons(this, options.submitLabel, [this] { submit(); }));
    connect(m_entry, &TouchPinEntry::submitted, this, &PinSheet::submit);
    if (options.sessionGuard) {
        m_scope = new TerminalDraftScope(TerminalAccess::instance().value(), form, [this] { finish(QVariant()); }, this);
        outer->addWidget(m_scope);
    } else {
        outer->addWidget(form);
    }
    setFocusProxy(m_entry->field());
}

void PinSheet::submit() {
    if (answered() || (m_scope && !m_scope->sessionValid()))
        return;
    const bool valid = m_entry->validate();
    fitContent(m_entry);
    if (valid)
        finish(m_entry->text());
}

TextSheet::TextSheet(TextDialogOptions options, QWidget* parent) : Sheet(parent), m_options(std::move(options)) {
    setObjectName(QStringLiteral("textSheet"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* form = new QWidget;
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(28, 24, 28, 20);
    layout->setSpacing(12);
    layout->addWidget(titleLabel(m_options.title, form));

    FieldValidator validator = m_options.validator;
    if (!validator && m_options.required)
        validator = nonempty;

    if (m_options.secret) {
        TouchPinEntryOptions pin;
        pin.label = m_options.label;
        pin.validator = validator;
        m_pin = new TouchPinEntry(std::move(pin), form);
        m_pin->setFixedWidth(400);
        m_pin->field()->setText(m_options.initial);
        layout->addWidget(m_pin);
        connect(m_pin, &TouchPinEntry::submitted, this, &TextSheet::submit);
        setFocusProxy(m_pin->field());
    } else {
        TouchTextEntryOptions text;
        text.label = m_options.label;
        text.fieldKey = QStringLiteral("promptField");
        text.validator = validator;
        text.maxLength = m_options.maxLength;
        m_entry = new TouchTextEntry(std::move(text), form);
        m_entry->errorLine()->setObjectName(QStringLiteral("promptError"));
        m_entry->setText(m_options.initial);
        // A prefilled value is picked whole: the first key replaces it.
        m_entry->field()->selectAll();
        layout->addWidget(m_entry);
        // The content's width where the room allows; the keyboard scrolls sideways where it does not.
        layout->addSpacerItem(new QSpacerItem(760, 0, QSizePolicy::Preferred, QSizePolicy::Fixed));
        connect(m_entry, &TouchTextEntry::submitted, this, &TextSheet::submit);
        // After the entry has shown or hidden its keyboard.
        connect(&terminalUsesPhysicalKeyboard(), &TerminalFlag::changed, this, [this] { fitContent(m_entry); });
        if (m_options.amount)
            m_entry->field()->installEventFilter(this);
        setFocusProxy(m_entry->field());
    }
    m_options.validator = validator;
    layout->addLayout(answerButtons(this, m_options.secret ? QStringLiteral("Guardar") : QStringLiteral("Aceptar"),
                                    [this] { submit(); }));
    m_scope = new TerminalDraftScope(TerminalAccess::instance().value(), form, [this] { finish(QVariant()); }, this);
    outer->addWidget(m_scope);
}

QString TextSheet::currentText() const { return m_pin ? m_pin->text() : m_entry->text(); }

void TextSheet::submit() {
    if (answered() || !m_scope->sessionValid())
        return;
    const bool valid = m_pin ? m_pin->validate() : m_entry->validate();
    fitContent(m_pin ? static_cast<QWidget*>(m_pin) : m_entry);
    if (valid)
        finish(currentText().trimmed());
}

bool TextSheet::eventFilter(QObject* watched, QEvent* event) {
    // Amounts take a decimal comma whichever of the two keys was pressed. The comma goes in as a
    // key of its own, so the entry sees a physical key and the field's limits still apply.
    if (m_options.amount && m_entry && watched == m_entry->field() && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->text() == QLatin1String(".")) {
            QKeyEvent comma(QEvent::KeyPress, Qt::Key_Comma, key->modifiers(), QStringLiteral(","),
                            key->isAutoRepeat(), ushort(key->count()));
            QApplication::sendEvent(m_entry->field(), &comma);
            return true;
        }
    }
    return Sheet::eventFilter(watched, event);
}

QCoro::Task<std::optional<QString>> textDialog(QPointer<Navigator> navigator, TextDialogOptions options) {
    if (!navigator)
        co_return std::nullopt;
    auto* sheet = new TextSheet(std::move(options));
    const QVariant answer = co_await navigator->showSheet(sheet);
    co_return answer.isValid() ? std::optional<QString>(answer.toString()) : std::nullopt;
}

QCoro::Task<std::optional<qint64>> amountDialog(QPointer<Navigator> navigator, QString title, QString label,
                                                std::optional<qint64> initialCents) {
    TextDialogOptions options;
    options.title = std::move(title);
    options.label = label + QStringLiteral(" (€)");
    options.initial = initialCents ? editableMoney(*initialCents) : QStringLiteral("0,00");
    options.validator = amountError;
    options.amount = true;
    const std::optional<QString> text = co_await textDialog(navigator, std::move(options));
    if (!text)
        co_return std::nullopt;
    // The validator already read it; this only guards a validator that changes.
    const std::optional<qint64> cents = parseCents(*text);
    co_return cents;
}

QCoro::Task<std::optional<QString>> showTouchPinPrompt(QPointer<Navigator> navigator, QString title, QString label,
                                                       QString submitLabel, bool barrierDismissible) {
    if (!navigator)
        co_return std::nullopt;
    PinSheetOptions options;
    options.title = std::move(title);
    options.label = std::move(label);
    options.submitLabel = std::move(submitLabel);
    options.dismissible = barrierDismissible;
    options.sessionGuard = true;
    auto* sheet = new PinSheet(std::move(options));
    const QVariant answer = co_await navigator->showSheet(sheet);
    co_return answer.isValid() ? std::optional<QString>(answer.toString()) : std::nullopt;
}

QCoro::Task<std::optional<QString>> pinDialog(QPointer<Navigator> navigator, bool newPin) {
    if (!navigator)
        co_return std::nullopt;
    PinSheetOptions options;
    options.title = newPin ? QStringLiteral("Nuevo PIN") : QStringLiteral("Identifícate con tu PIN");
    options.submitLabel = newPin ? QStringLiteral("Guardar PIN") : QStringLiteral("Verificar PIN");
    options.newPin = newPin;
    auto* sheet = new PinSheet(std::move(options));
    const QVariant answer = co_await navigator->showSheet(sheet);
    co_return answer.isValid() ? std::optional<QString>(answer.toString()) : std::nullopt;
}

QCoro::Task<bool> SheetPrompts::confirm(ConfirmRequest request) {
    if (!m_navigator)
        co_return false;
    const QVariant answer = co_await m_navigator->showSheet(new ConfirmSheet(request));
    co_return answer.toBool();
}

QCoro::Task<std::optional<int>> SheetPrompts::choose(ChooseRequest request) {
    if (!m_navigator)
        co_return std::nullopt;
    const QVariant answer = co_await m_navigator->showSheet(new ChooseSheet(request));
    co_return answer.isValid() ? std::optional<int>(answer.toInt()) : std::nullopt;
}

QCoro::Task<std::optional<QString>> SheetPrompts::text(TextRequest request) {
    TextDialogOptions options;
    options.title = request.title;
    options.label = request.label;
    options.initial = request.initial;
    options.maxLength = request.maxLength;
    const std::optional<QString> answer = co_await textDialog(m_navigator, std::move(options));
    co_return answer;
}

QCoro::Task<std::optional<qint64>> SheetPrompts::amount(AmountRequest request) {
    const std::optional<qint64> answer =
        co_await amountDialog(m_navigator, request.title, QStringLiteral("Importe"), request.initialCents);
    co_return answer;
}

QCoro::Task<std::optional<QString>> SheetPrompts::pin(PinRequest request) {
    const QString label = request.subtitle.isEmpty() ? QStringLiteral("PIN · 6 a 12 cifras") : request.subtitle;
    const std::optional<QString> answer = co_await showTouchPinPrompt(m_navigator, request.title, label);
    co_return answer;
}

QCoro::Task<QVariant> SheetPrompts::named(QString name, QVariant arguments) {
    if (name == QLatin1String(kPaymentDialogName) && arguments.canConvert<PaymentDialogInputs>()) {
        const std::optional<PaymentInput> paid =
            co_await showPaymentDialog(m_navigator, arguments.value<PaymentDialogInputs>());
        co_return paid ? QVariant::fromValue(*paid) : QVariant();
    }
    throw PosException(notYet());
}

} // namespace norvan
