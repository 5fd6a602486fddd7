/*
 * Asks the user for a yes or no, an option, a text, an amount or a PIN, and hands the reply back
 * as a coroutine result. A sheet builds its widgets in its constructor and ends through finish():
 * an invalid QVariant means cancelled, a valid one carries the answer. The free functions create a
 * sheet, await the navigator and turn an invalid answer into nullopt. SheetPrompts maps its
 * requests onto those functions or shows a sheet itself. Amounts travel as text through TextSheet
 * and become cents at the end.
 */
#include "presentation/sheet_prompts.h"

#include "domain/money.h"
#include "domain/pos_exception.h"
#include "presentation/access_scope.h"
#include "presentation/input/pin_entry_model.h"

#include <QCoro/QCoroFuture>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace norvan {
namespace {

// Plain text format keeps markup characters in a title literal. The size is relative to the
// inherited font, so a 10 point font gives a 13.5 point title.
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

// The id becomes the object name, by which a button can be found whatever its label says.
QPushButton* button(const QString& text, const QString& id, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(id);
    b->setMinimumSize(96, 56);
    return b;
}

// "Cancelar" and the confirm button, side by side at the right.
QHBoxLayout* answerButtons(Sheet* sheet, const QString& yesLabel, std::function<void()> submit) {
    // Neither button takes focus, so a tap leaves it in the field being filled in. Cancelling
    // finishes with an invalid QVariant, which the callers read as no answer; the confirm button
    // only runs submit, which may refuse and leave the sheet open.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* no = button(QStringLiteral("Cancelar"), QStringLiteral("promptNo"), sheet);
    no->setFocusPolicy(Qt::NoFocus);
    QObject::connect(no, &QPushButton::clicked, sheet, [sheet] { sheet->finish(QVariant()); });
    auto* yes = button(yesLabel, QStringLiteral("promptYes"), sheet);
    yes->setFocusPolicy(Qt::NoFocus);
    QObject::connect(yes, &QPushButton::clicked, sheet, std::move(submit));
    buttons->addWidget(no);
    buttons->addWidget(yes);
    return buttons;
}

// Text of the exception that named() throws.
QString notYet() { return QStringLiteral("Este diálogo todavía no está disponible en esta versión."); }

} // namespace

// Both buttons finish with a valid bool, so a refusal here is an explicit false and not an invalid
// answer.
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
    // An empty yesLabel makes this a notice with one button. That button is the "no" one, so
    // acknowledging a notice answers false.
    if (!request.yesLabel.isEmpty()) {
        auto* yes = button(request.yesLabel, QStringLiteral("promptYes"), this);
        connect(yes, &QPushButton::clicked, this, [this] { finish(true); });
        buttons->addWidget(yes);
    }
    buttons->addWidget(no);
    layout->addLayout(buttons);
    // Focus given to the sheet lands on the "no" button, so a stray key press does not confirm.
    setFocusProxy(no);
    no->setDefault(true);
}

// The answer is the position in request.options: tapping the third option finishes with 2. With no
// options the sheet holds just its title and the cancel button.
ChooseSheet::ChooseSheet(const ChooseRequest& request, QWidget* parent) : Sheet(parent) {
    setObjectName(QStringLiteral("chooseSheet"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 20);
    layout->setSpacing(10);
    layout->addWidget(titleLabel(request.title, this));
    for (int i = 0; i < request.options.size(); ++i) {
        auto* option = button(request.options[i], QStringLiteral("promptOption%1").arg(i), this);
        // The index is captured by value because i has moved on by the time of the tap.
        connect(option, &QPushButton::clicked, this, [this, i] { finish(i); });
        layout->addWidget(option);
    }
    auto* cancel = button(request.cancelLabel, QStringLiteral("promptNo"), this);
    // Cancel must be an invalid QVariant, since 0 is the answer of the first option.
    connect(cancel, &QPushButton::clicked, this, [this] { finish(QVariant()); });
    layout->addWidget(cancel);
}

// Asks for a PIN once, or twice when options.newPin is set. With sessionGuard the form sits inside
// a TerminalDraftScope that can cancel the sheet; without it the form goes straight into the outer
// layout.
PinSheet::PinSheet(PinSheetOptions options, QWidget* parent) : Sheet(parent) {
    setObjectName(QStringLiteral("pinSheet"));
    setDismissible(options.dismissible);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Created without a parent because its place, in the scope or directly in the sheet, is
    // decided at the end of the constructor.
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
    // The repeated PIN is compared with what the first field holds at that moment. The lambda
    // reads m_entry when it is called, as the member is assigned just below.
    if (options.newPin)
        pin.confirmationValidator = [this](const QString& repeated) { return pinMismatchError(m_entry->text(), repeated); };
    m_entry = new TouchPinEntry(std::move(pin), form);
    m_entry->setFixedWidth(400);
    layout->addWidget(m_entry);
    layout->addLayout(answerButtons(this, options.submitLabel, [this] { submit(); }));
    // Both the button and the entry's own signal lead to submit(), so the checks there cover the
    // two ways in.
    connect(m_entry, &TouchPinEntry::submitted, this, &PinSheet::submit);
    if (options.sessionGuard) {
        // When the scope runs its callback the sheet ends as cancelled, and the caller gets no
        // PIN.
        m_scope = new TerminalDraftScope(TerminalAccess::instance().value(), form, [this] { finish(QVariant()); }, this);
        outer->addWidget(m_scope);
    } else {
        outer->addWidget(form);
    }
    setFocusProxy(m_entry->field());
}

// Finishes with the PIN once the entry validates; otherwise the sheet stays open for another try.
// A sheet already answered, or one whose session is no longer valid, ignores the request. The
// scope is tested for null because it exists only with sessionGuard.
void PinSheet::submit() {
    if (answered() || (m_scope && !m_scope->sessionValid()))
        return;
    if (m_entry->validate())
        finish(m_entry->text());
}

// Builds one of two inputs: a PIN entry for a secret, or a line edit with its own error label.
// Just one of m_pin and m_field is created, and the other methods tell the mode by testing m_pin.
TextSheet::TextSheet(TextDialogOptions options, QWidget* parent) : Sheet(parent), m_options(std::move(options)) {
    setObjectName(QStringLiteral("textSheet"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* form = new QWidget;
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(28, 24, 28, 20);
    layout->setSpacing(12);
    layout->addWidget(titleLabel(m_options.title, form));

    // A validator given by the caller wins and then has to deal with empty text itself; required
    // adds the nonempty check only when there is none.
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
        auto* label = new QLabel(m_options.label, form);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        layout->addWidget(label);
        m_field = new QLineEdit(m_options.initial, form);
        m_field->setObjectName(QStringLiteral("promptField"));
        m_field->setMinimumSize(480, 48);
        // Zero or less leaves the field's own limit. Setting a limit cuts a longer initial text
        // and can drop the selection, so it comes before the text is selected.
        if (m_options.maxLength > 0)
            m_field->setMaxLength(m_options.maxLength);
        m_field->setInputMethodHints(Qt::ImhNoPredictiveText);
        // A prefilled value is picked whole: the first key replaces it.
        m_field->selectAll();
        // The filter sees key presses before the field does, which lets eventFilter() replace the
        // decimal point.
        m_field->installEventFilter(this);
        label->setBuddy(m_field);
        layout->addWidget(m_field);
        m_error = new QLabel(form);
        m_error->setObjectName(QStringLiteral("promptError"));
        m_error->setTextFormat(Qt::PlainText);
        m_error->setWordWrap(true);
        m_error->setStyleSheet(QStringLiteral("color: #b3261e;"));
        m_error->hide();
        layout->addWidget(m_error);
        connect(m_field, &QLineEdit::returnPressed, this, &TextSheet::submit);
        setFocusProxy(m_field);
    }
    // Stored back so that submit() checks the plain field with the validator chosen above,
    // including the nonempty fallback. The PIN entry already holds its own copy.
    m_options.validator = validator;
    layout->addLayout(answerButtons(this, m_options.secret ? QStringLiteral("Guardar") : QStringLiteral("Aceptar"),
                                    [this] { submit(); }));
    m_scope = new TerminalDraftScope(TerminalAccess::instance().value(), form, [this] { finish(QVariant()); }, this);
    outer->addWidget(m_scope);
}

// Reads whichever input the constructor created.
QString TextSheet::currentText() const { return m_pin ? m_pin->text() : m_field->text(); }

// Checks the input and closes the sheet with the trimmed text. The PIN entry shows its own error,
// while the plain field's error goes to m_error. On an error the sheet stays open with what was
// typed.
void TextSheet::submit() {
    if (answered() || !m_scope->sessionValid())
        return;
    if (m_pin) {
        if (!m_pin->validate())
            return;
    } else {
        const auto error = m_options.validator ? m_options.validator(m_field->text()) : std::nullopt;
        // Runs on success too: without an error the label is emptied and hidden, so an earlier
        // message does not linger.
        m_error->setText(error.value_or(QString()));
        m_error->setVisible(error.has_value());
        if (error)
            return;
    }
    finish(currentText().trimmed());
}

bool TextSheet::eventFilter(QObject* watched, QEvent* event) {
    // Amounts take a decimal comma whichever of the two keys was pressed.
    if (m_options.amount && watched == m_field && event->type() == QEvent::KeyPress) {
        // insert() also replaces a selection: a point typed over the preselected "0,00" leaves
        // just ",". Returning true keeps the field from adding the point as well.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->text() == QLatin1String(".")) {
            m_field->insert(QStringLiteral(","));
            return true;
        }
    }
    return Sheet::eventFilter(watched, event);
}

// The arguments are taken by value because the coroutine outlives the call while it waits. The
// navigator is checked before the sheet is created, so no sheet is left without someone to show
// it. Nullopt means cancelled or no navigator; an accepted empty text is a valid answer.
QCoro::Task<std::optional<QString>> textDialog(QPointer<Navigator> navigator, TextDialogOptions options) {
    if (!navigator)
        co_return std::nullopt;
    auto* sheet = new TextSheet(std::move(options));
    const QVariant answer = co_await navigator->showSheet(sheet);
    co_return answer.isValid() ? std::optional<QString>(answer.toString()) : std::nullopt;
}

// Returns the amount in cents, or nullopt when the dialog is cancelled, there is no navigator or
// the text cannot be parsed. An initial value of 0 still counts as given and goes through
// editableMoney(); "0,00" stands in when there is none.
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

// Asks for an existing PIN under the session guard, so a session that stops being valid blocks the
// answer.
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

// With newPin the sheet asks for the PIN twice and changes its title and button. The remaining
// options, such as sessionGuard, keep their defaults.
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
    // An invalid answer converts to false, so a sheet that closes without a reply counts as a
    // refusal.
    co_return answer.toBool();
}

QCoro::Task<std::optional<int>> SheetPrompts::choose(ChooseRequest request) {
    if (!m_navigator)
        co_return std::nullopt;
    const QVariant answer = co_await m_navigator->showSheet(new ChooseSheet(request));
    // Validity is tested first because toInt() on an invalid answer would give 0, the first
    // option.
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

// amountDialog adds the currency to the label, so the field reads "Importe (€)". It also covers a
// navigator that is gone.
QCoro::Task<std::optional<qint64>> SheetPrompts::amount(AmountRequest request) {
    const std::optional<qint64> answer =
        co_await amountDialog(m_navigator, request.title, QStringLiteral("Importe"), request.initialCents);
    co_return answer;
}

QCoro::Task<std::optional<QString>> SheetPrompts::pin(PinRequest request) {
    // The subtitle serves as the field's label; without one the label states the expected length.
    const QString label = request.subtitle.isEmpty() ? QStringLiteral("PIN · 6 a 12 cifras") : request.subtitle;
    const std::optional<QString> answer = co_await showTouchPinPrompt(m_navigator, request.title, label);
    co_return answer;
}

QCoro::Task<QVariant> SheetPrompts::named(QString, QVariant) {
    throw PosException(notYet());
    // Not reached, but its presence makes the function a coroutine: the exception is kept in the
    // task and surfaces where the task is awaited, not at the call.
    co_return QVariant();
}

} // namespace norvan
