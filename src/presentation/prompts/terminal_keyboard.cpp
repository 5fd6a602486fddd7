/*
 * Edits the focused text field in a touch keyboard dialog and writes the text back into it. Focus
 * changes and an event filter on the whole application drive TerminalKeyboard, which asks
 * terminalKeyboardTarget() whether the focused field qualifies and then shows its button or opens
 * the dialog. The dialog works on a copy taken by fieldValue(); open() tests field and session
 * again before it hands the answer to writeFieldValue(). The flag m_open hides the button and
 * keeps a second dialog from starting while one is up.
 */
#include "presentation/prompts/terminal_keyboard.h"

#include "presentation/input/terminal_flag.h"
#include "presentation/input/terminal_text_commit.h"
#include "presentation/input/touch_text_entry.h"
#include "presentation/shell/navigator.h"
#include "presentation/shell/sheet_parts.h"
#include "presentation/shell/symbol_icons.h"
#include "presentation/shell/terminal_access.h"
#include "presentation/shell/theme.h"

#include <QApplication>
#include <QCoro/QCoroFuture>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace norvan {
namespace {

// isAncestorOf() is false for the widget itself, hence the separate comparison. A null ancestor,
// such as a page already deleted, contains nothing.
bool within(const QWidget* widget, const QWidget* ancestor) {
    return ancestor && (widget == ancestor || ancestor->isAncestorOf(widget));
}

// A line edit that masks its text is refused, since the dialog would show a readable copy. Widgets
// of other classes are refused too, so a target always matches one of the three casts in
// fieldValue() and writeFieldValue().
bool editable(QWidget* field) {
    if (auto* line = qobject_cast<QLineEdit*>(field))
        return !line->isReadOnly() && line->echoMode() == QLineEdit::Normal;
    if (auto* text = qobject_cast<QTextEdit*>(field))
        return !text->isReadOnly();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(field))
        return !plain->isReadOnly();
    return false;
}

} // namespace

QWidget* terminalKeyboardTarget(QWidget* focused, const Navigator& navigator) {
    if (!focused || !within(focused, &navigator) || !focused->isVisible() || focused->size().isEmpty())
        return nullptr;
    if (!editable(focused) || focused->property(kKeyboardTypeProperty).toString() == QLatin1String("none"))
        return nullptr;
    // A field on a page below the top one is refused. With no route at all, the navigator's home
    // counts as the top page.
    const std::optional<Route> top = navigator.top();
    if (!within(focused, top ? top->widget.data() : navigator.home()))
        return nullptr;
    // The whole parent chain is walked because the attribute takes pointer input away from a
    // widget's children as well as from the widget that carries it.
    for (const QWidget* w = focused; w; w = w->parentWidget())
        if (w->testAttribute(Qt::WA_TransparentForMouseEvents))
            return nullptr;
    return focused;
}

// The first buddy label with text wins. Ampersands mark the shortcut letter in a label and are
// removed, so "&Nombre" gives "Nombre".
QString terminalKeyboardLabel(QWidget* field) {
    for (QLabel* label : field->window()->findChildren<QLabel*>())
        if (label->buddy() == field && !label->text().isEmpty())
            return label->text().remove(QLatin1Char('&'));
    if (!field->accessibleName().isEmpty())
        return field->accessibleName();
    return QStringLiteral("Escribir texto");
}

// The start is the lower end of the selection, whichever way it was made. In "abcd" with "bc"
// selected the result is start 1 and length 2; with just a caret after "b" it is start 2 and
// length 0.
FieldValue fieldValue(QWidget* field) {
    if (auto* line = qobject_cast<QLineEdit*>(field)) {
        if (line->hasSelectedText())
            return {line->text(), line->selectionStart(), int(line->selectedText().size())};
        return {line->text(), line->cursorPosition(), 0};
    }
    QTextCursor cursor;
    QString text;
    if (auto* rich = qobject_cast<QTextEdit*>(field)) {
        cursor = rich->textCursor();
        text = rich->toPlainText();
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(field)) {
        cursor = plain->textCursor();
        text = plain->toPlainText();
    }
    return {text, cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
}

void writeFieldValue(QWidget* field, const FieldValue& value) {
    // The whole text is replaced by one commit, as an input method types it.
    if (auto* line = qobject_cast<QLineEdit*>(field))
        line->selectAll();
    else if (auto* rich = qobject_cast<QTextEdit*>(field))
        rich->selectAll();
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(field))
        plain->selectAll();
    // sendEvent() delivers before it returns, so the field has already taken or altered the text
    // when its length is read below.
    QInputMethodEvent commit;
    commit.setCommitString(value.text);
    QApplication::sendEvent(field, &commit);
    if (auto* line = qobject_cast<QLineEdit*>(field)) {
        // A validator or a length limit can leave less text than was sent, so the selection is cut
        // to what is there. Start 8 and length 4 in a text of 10 characters select the last 2.
        const int length = int(line->text().size());
        const int start = std::clamp(value.start, 0, length);
        if (value.length > 0)
            line->setSelection(start, std::min(value.length, length - start));
        else
            line->setCursorPosition(start);
        return;
    }
    // Works on a copy of the field's cursor, so nothing changes in the field until setTextCursor()
    // puts it back. The first setPosition() drops the anchor at the start and the second stretches
    // the selection from it; a length of 0 leaves a plain caret.
    const auto select = [&value](QTextCursor cursor, int length) {
        const int start = std::clamp(value.start, 0, length);
        cursor.setPosition(start);
        cursor.setPosition(std::min(start + value.length, length), QTextCursor::KeepAnchor);
        return cursor;
    };
    if (auto* rich = qobject_cast<QTextEdit*>(field))
        rich->setTextCursor(select(rich->textCursor(), int(rich->toPlainText().size())));
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(field))
        plain->setTextCursor(select(plain->textCursor(), int(plain->toPlainText().size())));
}

// Builds both faces of the dialog, the editor and the notice of a changed session; redraw() then
// decides which one shows, so it has to run last, once all the widgets exist.
KeyboardDialog::KeyboardDialog(QWidget* field, FieldValue value, QString label, QString accessKey,
                               QWidget* parent)
    : Sheet(parent), m_field(field), m_label(std::move(label)), m_key(std::move(accessKey)) {
    setObjectName(QStringLiteral("keyboardDialog"));
    setDismissible(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 20);
    layout->setSpacing(12);
    m_title = sheetTitle(QString(), this);
    layout->addWidget(m_title);

    m_content = new QWidget(this);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    TouchTextEntryOptions options;
    options.label = m_label;
    options.fieldKey = QStringLiteral("keyboardField");
    m_entry = new TouchTextEntry(std::move(options), m_content);
    m_entry->setText(value.text);
    if (value.length > 0)
        m_entry->field()->setSelection(value.start, value.length);
    else
        m_entry->field()->setCursorPosition(value.start);
    column->addWidget(m_entry);
    // The spacer has no height and only asks for a width of 760, which the layout may still reduce
    // in a narrower space.
    column->addSpacerItem(new QSpacerItem(760, 0, QSizePolicy::Preferred, QSizePolicy::Fixed));
    layout->addWidget(m_content);
    m_changed = sheetText(QStringLiteral("El texto no se aplicará a la nueva sesión."),
                          QStringLiteral("keyboardChanged"), this);
    layout->addWidget(m_changed);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton* cancel = sheetButton(QStringLiteral("Cancelar"), QStringLiteral("keyboardCancel"), this);
    // An invalid QVariant means cancelled, and open() then writes nothing. An accepted empty text
    // is different: it arrives as a valid map and clears the field.
    connect(cancel, &QPushButton::clicked, this, [this] { finish(QVariant()); });
    buttons->addWidget(cancel);
    m_accept = filledSheetButton(QStringLiteral("Aceptar"), QStringLiteral("keyboardAccept"), this);
    connect(m_accept, &QPushButton::clicked, this, &KeyboardDialog::accept);
    buttons->addWidget(m_accept);
    layout->addLayout(buttons);

    connect(m_entry, &TouchTextEntry::submitted, this, &KeyboardDialog::accept);
    connect(&TerminalAccess::instance(), &TerminalAccess::changed, this, &KeyboardDialog::redraw);
    connect(&terminalUsesPhysicalKeyboard(), &TerminalFlag::changed, this, [this] { fitContent(m_entry); });
    setFocusProxy(m_entry->field());
    redraw();
}

// The pointer turns null when the field is destroyed and the session key is read afresh, so the
// result can change while the dialog is open.
bool KeyboardDialog::valid() const {
    return m_field && TerminalAccess::instance().value() == m_key;
}

// Both the button and the entry's own submit lead here, so a call after the answer is ignored.
// Validity is tested again because redraw() follows session changes but not the loss of the field.
void KeyboardDialog::accept() {
    if (answered() || !valid())
        return;
    const FieldValue value = fieldValue(m_entry->field());
    finish(QVariantMap{{QStringLiteral("text"), value.text},
                       {QStringLiteral("start"), value.start},
                       {QStringLiteral("length"), value.length}});
}

// The cancel button is not touched here: it stays visible in both states and is the way out once
// the accept button is hidden.
void KeyboardDialog::redraw() {
    const bool ok = valid();
    m_title->setText(ok ? QStringLiteral("Teclado · ") + m_label : QStringLiteral("Sesión cambiada"));
    m_content->setVisible(ok);
    m_changed->setVisible(!ok);
    m_accept->setVisible(ok);
    fitContent(this);
}

TerminalKeyboard::TerminalKeyboard(QWidget* window, Navigator& navigator, QWidget* layer)
    : QObject(window), m_window(window), m_navigator(&navigator), m_layer(layer),
      m_button(new QPushButton(QStringLiteral("Teclado"), layer)) {
    m_button->setObjectName(QStringLiteral("terminalKeyboardButton"));
    // The field keeps the focus: the button never takes it.
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setIcon(symbolIcon(Symbol::onScreenKeyboard, themeColor(Role::onFilled)));
    m_button->setIconSize(QSize(28, 28));
    m_button->setStyleSheet(themed(
        QStringLiteral("QPushButton { background: {keyboardKey}; color: {onFilled}; font-weight: bold; "
                       "border-radius: 8px; min-height: 56px; max-height: 56px; "
                       "padding: 0 18px; }")));
    // The size is taken after icon and style sheet are set, since both count in the size hint. The
    // layer gets that width and the fixed height of 56, so it covers no more than the button.
    m_button->adjustSize();
    m_layer->resize(m_button->sizeHint().width(), 56);
    m_layer->hide();
    connect(m_button, &QPushButton::clicked, this, [this] {
        // The target is worked out again at the click, as the field may have changed since
        // follow() last ran.
        if (QWidget* field = target())
            open(field).then([] {});
    });
    // One move can bring several focus changes in a row. The flag folds them into a single queued
    // call, which runs when the focus has settled.
    connect(qApp, &QApplication::focusChanged, this, [this] {
        if (m_followQueued)
            return;
        m_followQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_followQueued = false;
            follow();
        });
    });
    qApp->installEventFilter(this);
}

TerminalKeyboard::~TerminalKeyboard() {
    qApp->removeEventFilter(this);
}

// A focused widget in another top-level window is refused here, before the checks on the page and
// the field.
QWidget* TerminalKeyboard::target() const {
    if (!m_navigator || !m_window)
        return nullptr;
    QWidget* focused = QApplication::focusWidget();
    if (!focused || focused->window() != m_window->window())
        return nullptr;
    return terminalKeyboardTarget(focused, *m_navigator);
}

// While the dialog is open there is no target, which hides the button; open() calls this before
// and after the sheet for that effect. The layer is raised because a sibling placed above it later
// would cover the button.
void TerminalKeyboard::follow() {
    m_target = m_open ? nullptr : target();
    m_layer->setVisible(m_target != nullptr);
    if (m_target)
        m_layer->raise();
}

// Watches without consuming: every path returns false, so the event still reaches its widget. The
// filter sits on the application and sees all its windows, hence the test for this one.
bool TerminalKeyboard::eventFilter(QObject* watched, QEvent* event) {
    if (!watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (!m_window || widget->window() != m_window->window())
        return false;
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        // A modifier pressed alone has no text and does not count as typing. Backspace is named so
        // that it counts even when its event carries no text.
        if (!key->text().isEmpty() || key->key() == Qt::Key_Backspace)
            terminalUsesPhysicalKeyboard().set(true);
        break;
    }
    case QEvent::MouseButtonRelease: {
        // Mouse and pen never open it; a finger's release comes as a mouse release from a touch screen
        // to fields that take no touch events themselves.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->pointingDevice() &&
            mouse->pointingDevice()->type() == QInputDevice::DeviceType::TouchScreen)
            touched(mouse->globalPosition().toPoint());
        break;
    }
    case QEvent::TouchEnd: {
        // Only the first point is used, so a touch with several fingers counts once.
        const auto* touch = static_cast<QTouchEvent*>(event);
        if (!touch->points().isEmpty())
            touched(touch->points().first().globalPosition().toPoint());
        break;
    }
    default:
        break;
    }
    return false;
}

// The test of m_open is repeated in the queued call, because another call queued earlier may have
// opened the dialog by then.
void TerminalKeyboard::touched(QPoint global) {
    if (m_open)
        return;
    // After the frame: the touch may be what gave the field its focus.
    QTimer::singleShot(0, this, [this, global] {
        if (m_open)
            return;
        QWidget* field = target();
        if (!field || field->size().isEmpty())
            return;
        // The finger must have been lifted inside the focused field; a touch elsewhere in the
        // window opens nothing.
        if (!QRect(field->mapToGlobal(QPoint(0, 0)), field->size()).contains(global))
            return;
        // A touch on the field outweighs earlier key presses, so the flag they set is cleared
        // before the dialog is built.
        terminalUsesPhysicalKeyboard().set(false);
        open(field).then([] {});
    });
}

QCoro::Task<void> TerminalKeyboard::open(QWidget* field) {
    if (m_open || !field || !field->isVisible() || !m_navigator)
        co_return;
    // The field or this object may be deleted while the sheet is open, so both are held by guarded
    // pointers. The session key is copied now to be compared on return.
    const QPointer<TerminalKeyboard> self(this);
    const QPointer<QWidget> kept(field);
    const QString key = TerminalAccess::instance().value();
    // Set before the first wait, so a second call made while the sheet is up returns at once.
    m_open = true;
    follow();
    std::exception_ptr failure;
    try {
        auto* dialog = new KeyboardDialog(field, fieldValue(field), terminalKeyboardLabel(field), key);
        const QVariant answer = co_await m_navigator->showSheet(dialog);
        // Written only to the same field, on top, under the same session.
        if (self && kept && answer.isValid() && TerminalAccess::instance().value() == key &&
            terminalKeyboardTarget(kept, *m_navigator) == kept.data()) {
            const QVariantMap map = answer.toMap();
            writeFieldValue(kept, {map.value(QStringLiteral("text")).toString(),
                                   map.value(QStringLiteral("start")).toInt(),
                                   map.value(QStringLiteral("length")).toInt()});
            // The check above looks at the field's page and state, not at whether it really has
            // the focus, so the focus is given back here.
            kept->setFocus();
            TerminalTextCommit::commitAround(kept);
        }
    } catch (...) {
        // Held until the state below is restored. Thrown on directly, it would leave m_open true
        // and no dialog could open again.
        failure = std::current_exception();
    }
    if (self) {
        m_open = false;
        follow();
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace norvan
