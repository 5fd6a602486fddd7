/*
 * Asks for a single value and finishes with it once it validates. The constructor builds either a
 * text entry or a PIN entry from the options, so exactly one of m_entry and m_pin is set, and the
 * other methods choose by testing m_pin. The entry's own submit and the answer button both end in
 * submit(), which refuses to answer when the draft scope says the session is no longer valid.
 */
#include "presentation/prompts/text_sheet.h"

#include "presentation/input/pin_entry_model.h"
#include "presentation/input/terminal_flag.h"
#include "presentation/shell/sheet_parts.h"
#include "presentation/shell/terminal_draft_scope.h"
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace norvan {

TextSheet::TextSheet(TextDialogOptions options, QWidget* parent)
    : Sheet(parent), m_options(std::move(options)) {
    setObjectName(QStringLiteral("textSheet"));
    setQuestion(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* form = new QWidget;
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(28, 24, 28, 20);
    layout->setSpacing(12);
    layout->addWidget(sheetTitle(m_options.title, form));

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
        text.decimalComma = m_options.amount;
        text.keepKeyboardRoom = true;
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
        connect(&terminalUsesPhysicalKeyboard(), &TerminalFlag::changed, this,
                [this] { fitContent(m_entry); });
        setFocusProxy(m_entry->field());
    }
    m_options.validator = validator;
    layout->addLayout(answerButtons(this,
                                    m_options.secret ? QStringLiteral("Guardar") : QStringLiteral("Aceptar"),
                                    [this] { submit(); }));
    // The scope is tied to the session key read here, at construction. Its callback finishes with
    // an invalid QVariant, which differs from the string that submit() gives, even an empty one.
    m_scope = new TerminalDraftScope(
        TerminalAccess::instance().value(), form, [this] { finish(QVariant()); }, this);
    outer->addWidget(m_scope);
}

QString TextSheet::currentText() const {
    return m_pin ? m_pin->text() : m_entry->text();
}

// Can be called from the keyboard and from the button, so a call after the answer does nothing.
void TextSheet::submit() {
    if (answered() || !m_scope->sessionValid())
        return;
    const bool valid = m_pin ? m_pin->validate() : m_entry->validate();
    // Fitting comes after validation, because an error line may have appeared or gone and changed
    // the height. It runs for a refused text too, where the sheet stays open.
    fitContent(m_pin ? static_cast<QWidget*>(m_pin) : m_entry);
    if (valid)
        finish(currentText().trimmed());
}

} // namespace norvan
