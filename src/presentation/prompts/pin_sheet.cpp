#include "presentation/prompts/pin_sheet.h"

#include "presentation/input/pin_entry_model.h"
#include "presentation/prompts/sheet_parts.h"
#include "presentation/shell/terminal_draft_scope.h"
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace norvan {

PinSheet::PinSheet(PinSheetOptions options, QWidget* parent) : Sheet(parent) {
    setObjectName(QStringLiteral("pinSheet"));
    setDismissible(options.dismissible);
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
    if (options.newPin)
        pin.confirmationValidator = [this](const QString& repeated) {
            return pinMismatchError(m_entry->text(), repeated);
        };
    m_entry = new TouchPinEntry(std::move(pin), form);
    m_entry->setFixedWidth(400);
    layout->addWidget(m_entry);
    layout->addLayout(answerButtons(this, options.submitLabel, [this] { submit(); }));
    connect(m_entry, &TouchPinEntry::submitted, this, &PinSheet::submit);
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
    if (answered() || (m_scope && !m_scope->sessionValid()))
        return;
    const bool valid = m_entry->validate();
    fitContent(m_entry);
    if (valid)
        finish(m_entry->text());
}

} // namespace norvan
