/*
 * Asks for a PIN on a touch pad and answers with it, after an optional check by the caller. Both
 * the confirm button and the entry's own signal lead to submit(), which validates the digits and
 * then either finishes at once or starts checkThenAnswer(). That coroutine waits for the check and
 * finishes on an empty refusal; else it shows the refusal and leaves the sheet open for another
 * try.
 */
#include "presentation/prompts/pin_sheet.h"

#include "domain/pos_exception.h"
#include "presentation/input/pin_entry_model.h"
#include "presentation/shell/sheet_parts.h"
#include "presentation/shell/terminal_draft_scope.h"
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace norvan {

PinSheet::PinSheet(PinSheetOptions options, QWidget* parent)
    : Sheet(parent), m_check(std::move(options.check)) {
    setObjectName(QStringLiteral("pinSheet"));
    setDismissible(options.dismissible);
    setQuestion(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* form = new QWidget;
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(28, 24, 28, 20);
    layout->setSpacing(16);
    layout->addWidget(sheetTitle(options.title, form));
    TouchPinEntryOptions pin;
    pin.label = options.label;
    pin.withConfirmation = options.newPin;
    pin.validator = pinError;
    pin.keyHeight = 64;
    // The lambda reads m_entry only when it runs, since the pointer is assigned after the options
    // are built.
    if (options.newPin)
        pin.confirmationValidator = [this](const QString& repeated) {
            return pinMismatchError(m_entry->text(), repeated);
        };
    m_entry = new TouchPinEntry(std::move(pin), form);
    m_entry->setFixedWidth(400);
    layout->addWidget(m_entry);
    // A checked PIN may be refused again and again: its line keeps its room, so the buttons stay
    // under the finger.
    m_refusal = m_check ? sheetRefusal(QStringLiteral("pinSheetRefusal"), form)
                        : sheetError(QStringLiteral("pinSheetRefusal"), form);
    m_refusal->setMaximumWidth(400);
    layout->addWidget(m_refusal);
    layout->addLayout(answerButtons(this, options.submitLabel, [this] { submit(); }));
    connect(m_entry, &TouchPinEntry::submitted, this, &PinSheet::submit);
    // As the entry's own lines: a refusal speaks of the PIN typed before, not of the next one.
    connect(m_entry->field(), &QLineEdit::textChanged, m_refusal, &QLabel::hide);
    if (options.sessionGuard) {
        m_scope = new TerminalDraftScope(
            TerminalAccess::instance().value(), form, [this] { finish(QVariant()); }, this);
        outer->addWidget(m_scope);
    } else {
        outer->addWidget(form);
    }
    setFocusProxy(m_entry->field());
}

void PinSheet::submit() {
    // m_checking keeps a second press from starting another check while one is pending.
    // checkThenAnswer() clears it only if the sheet still waits for an answer.
    if (answered() || m_checking || (m_scope && !m_scope->sessionValid()))
        return;
    const bool valid = m_entry->validate();
    fitContent(m_entry);
    if (!valid)
        return;
    if (m_check)
        checkThenAnswer(m_entry->text()).then([] {}, [](const std::exception&) {});
    else
        finish(m_entry->text());
}

QCoro::Task<void> PinSheet::checkThenAnswer(QString pin) {
    // The sheet may be destroyed during the wait, so no member is touched after it until `self` is
    // tested.
    const QPointer<PinSheet> self(this);
    m_checking = true;
    m_refusal->hide();
    QString refusal;
    try {
        QCoro::Task<QString> checked = m_check(pin);
        refusal = co_await checked;
    } catch (const PosException& refused) {
        refusal = refused.message();
    } catch (...) {
        // An unknown failure becomes a refusal too: an empty one would answer the PIN unchecked.
        refusal = QStringLiteral("No se pudo comprobar el PIN.");
    }
    if (!self || answered())
        co_return;
    m_checking = false;
    if (refusal.isEmpty()) {
        finish(pin);
        co_return;
    }
    // The sentence stays beside a cleared pad: the next try starts from nothing.
    m_entry->press(QStringLiteral("clear"));
    // Set and shown after the clearing, because a change of the field's text hides m_refusal.
    m_refusal->setText(refusal);
    m_refusal->show();
    fitContent(m_refusal);
}

} // namespace norvan
