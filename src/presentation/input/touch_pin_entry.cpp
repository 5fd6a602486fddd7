/*
 * Builds a PIN form from one or two masked fields, their error lines and a twelve-key pad, and
 * keeps track of which field the pad writes to. A pad click goes through press, which hands the
 * active field's text and selection to applyPinKey and writes the result back. Focus arriving on a
 * field, or Enter on the first one, moves the active flag through setSecondActive, which also
 * restyles the fields. The second field and its error line are null without confirmation, so code
 * touching them checks first. Changing the text hides old errors, and validate puts new ones up.
 */
#include "presentation/input/touch_pin_entry.h"

#include "presentation/input/pin_entry_model.h"
#include "presentation/input/terminal_text_commit.h"
#include "presentation/shell/theme.h"
#include "presentation/shell/touch_key.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace norvan {
namespace {

QLabel* errorLabel(const QString& id, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(id);
    // Plain text keeps markup in a validator's message from being rendered.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setStyleSheet(themed(QStringLiteral("color: {danger};")));
    label->hide();
    return label;
}

// No error empties the label and hides it, so it takes no room in the layout.
void showError(QLabel* label, const std::optional<QString>& error) {
    label->setText(error.value_or(QString()));
    label->setVisible(error.has_value());
}

const QString activeStyle = QStringLiteral("QLineEdit { background: palette(alternate-base); border: 2px "
                                           "solid palette(highlight); border-radius: 12px; "
                                           "padding: 8px; }");
const QString plainStyle =
    QStringLiteral("QLineEdit { padding: 8px; border: 1px solid palette(mid); border-radius: 12px; }");

} // namespace

TouchPinEntry::TouchPinEntry(TouchPinEntryOptions options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* label = new QLabel(m_options.label, this);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    layout->addWidget(label);
    m_first =
        makeField(m_options.fieldKey.isEmpty() ? QStringLiteral("pin-entry-field") : m_options.fieldKey);
    label->setBuddy(m_first);
    layout->addWidget(m_first);
    m_firstError = errorLabel(QStringLiteral("pin-entry-error"), this);
    layout->addWidget(m_firstError);

    if (m_options.withConfirmation) {
        layout->addSpacing(16);
        auto* second = new QLabel(QStringLiteral("Repite el PIN"), this);
        layout->addWidget(second);
        m_second = makeField(QStringLiteral("pin-confirmation-field"));
        second->setBuddy(m_second);
        layout->addWidget(m_second);
        m_secondError = errorLabel(QStringLiteral("pin-confirmation-error"), this);
        layout->addWidget(m_secondError);
    }

    layout->addSpacing(12);
    m_activeLabel = new QLabel(this);
    m_activeLabel->setObjectName(QStringLiteral("pin-active-label"));
    m_activeLabel->setTextFormat(Qt::PlainText);
    layout->addWidget(m_activeLabel);
    layout->addSpacing(8);

    auto* pad = new QGridLayout;
    pad->setSpacing(8);
    const QStringList keys{QStringLiteral("1"),     QStringLiteral("2"), QStringLiteral("3"),
                           QStringLiteral("4"),     QStringLiteral("5"), QStringLiteral("6"),
                           QStringLiteral("7"),     QStringLiteral("8"), QStringLiteral("9"),
                           QStringLiteral("clear"), QStringLiteral("0"), QStringLiteral("backspace")};
    for (int i = 0; i < keys.size(); ++i) {
        const QString& key = keys[i];
        auto* button = new TouchKey(this, m_options.keyHeight);
        button->setObjectName(QStringLiteral("pin-key-") + key);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        if (key == QLatin1String("clear")) {
            button->setText(QStringLiteral("Limpiar"));
        } else if (key == QLatin1String("backspace")) {
            button->setText(QStringLiteral("⌫"));
            button->setAccessibleName(QStringLiteral("Borrar última cifra"));
        } else {
            button->setText(key);
            QFont font = button->font();
            font.setPointSize(24);
            font.setWeight(QFont::Bold);
            button->setFont(font);
        }
        // The key is captured by value because the list it comes from ends with the constructor.
        connect(button, &QPushButton::clicked, this, [this, key] { press(key); });
        // Three per row: index 11, backspace, lands in row 3, column 2.
        pad->addWidget(button, i / 3, i % 3);
    }
    layout->addLayout(pad);

    connect(m_first, &QLineEdit::returnPressed, this, [this] {
        // With a second field, Enter moves on instead of submitting. The flag is set directly as
        // well, since a window that is not active delivers no focus event for the filter to see.
        if (m_second) {
            setSecondActive(true);
            m_second->setFocus();
        } else {
            Q_EMIT submitted();
        }
    });
    if (m_second)
        connect(m_second, &QLineEdit::returnPressed, this, &TouchPinEntry::submitted);
    // A refusal speaks of what was typed: a change to either field makes both stale until the
    // next check.
    for (QLineEdit* field : {m_first, m_second}) {
        // The second entry is null when there is no confirmation.
        if (field)
            connect(field, &QLineEdit::textChanged, this, [this] {
                showError(m_firstError, std::nullopt);
                if (m_secondError)
                    showError(m_secondError, std::nullopt);
            });
    }

    // The proxy passes on focus given to this widget; it does not take focus by itself.
    if (m_options.autofocus)
        setFocusProxy(m_first);
    // Runs last because it touches the fields and the active label.
    setSecondActive(false);
}

QLineEdit* TouchPinEntry::makeField(const QString& id) {
    auto* field = new QLineEdit(this);
    field->setObjectName(id);
    field->setEchoMode(QLineEdit::Password);
    setOwnKeyboard(field);
    field->setMaxLength(kPinMaxDigits);
    // The pattern also accepts an empty text, so Enter on an empty field still emits
    // returnPressed.
    field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), field));
    field->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                               Qt::ImhHiddenText);
    field->setContextMenuPolicy(Qt::NoContextMenu);
    field->setDragEnabled(false);
    field->setMinimumHeight(48);
    // The filter is how focus changes reach setSecondActive.
    field->installEventFilter(this);
    return field;
}

QString TouchPinEntry::text() const {
    return m_first->text();
}

QString TouchPinEntry::confirmation() const {
    return m_second ? m_second->text() : QString();
}

bool TouchPinEntry::validate() {
    // Both validators run even if the first refuses, so both lines are brought up to date
    // together. A field without a validator passes.
    const auto first = m_options.validator ? m_options.validator(text()) : std::nullopt;
    showError(m_firstError, first);
    std::optional<QString> second;
    if (m_second) {
        // The confirmation validator receives the second text alone; comparing it with the first
        // is left to the caller's function.
        second =
            m_options.confirmationValidator ? m_options.confirmationValidator(confirmation()) : std::nullopt;
        showError(m_secondError, second);
    }
    return !first && !second;
}

void TouchPinEntry::press(const QString& key) {
    if (!isEnabled())
        return;
    QLineEdit* field = active();
    // Without a selection both ends sit at the cursor, an empty range.
    const int start = field->hasSelectedText() ? field->selectionStart() : field->cursorPosition();
    const int end = field->hasSelectedText() ? field->selectionEnd() : field->cursorPosition();
    const auto edit = applyPinKey(field->text(), start, end, key);
    if (!edit)
        return;
    // Text first, caret second: setText moves the cursor to the end, which would undo a caret
    // placed earlier.
    field->setText(edit->text);
    field->setCursorPosition(edit->caret);
    field->setFocus();
}

// Only watches: the event goes on to the field. The flag tests skip restyling when nothing
// changes, as when press gives focus to the field already active.
bool TouchPinEntry::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        if (watched == m_first && m_secondActive)
            setSecondActive(false);
        else if (m_second && watched == m_second && !m_secondActive)
            setSecondActive(true);
    }
    return QWidget::eventFilter(watched, event);
}

void TouchPinEntry::setSecondActive(bool on) {
    // Without a second field the flag stays false, so active never returns null.
    m_secondActive = on && m_second;
    m_first->setStyleSheet(m_secondActive ? plainStyle : activeStyle);
    if (m_second)
        m_second->setStyleSheet(m_secondActive ? activeStyle : plainStyle);
    m_activeLabel->setText(QStringLiteral("Escribiendo en: ") +
                           (m_secondActive ? m_options.confirmationLabel : m_options.label));
    // A lone field already carries its label: the line would only repeat it.
    m_activeLabel->setVisible(m_second != nullptr);
}

} // namespace norvan
