/*
 * Joins a one-line field to an on-screen keyboard and decides when that keyboard is visible. A key
 * click goes through press, which asks the text model for the edit, writes it into the field and
 * has refreshKeys relabel the buttons. Visibility is settled in followPhysicalKeyboard, from a
 * flag shared across the terminal and, if asked for, from the field's focus; the switch, real key
 * presses and touches only set the flag, and its changed signal brings the update. The field's
 * textChanged signal hides the error and refreshes the counter, whichever way the text was
 * changed.
 */
#include "presentation/input/touch_text_entry.h"

#include "presentation/input/terminal_flag.h"
#include "presentation/input/terminal_text_commit.h"
#include "presentation/shell/symbol_icons.h"
#include "presentation/shell/theme.h"
#include "presentation/shell/touch_key.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointingDevice>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QValidator>

namespace norvan {
namespace {

constexpr int kKeySize = TouchKey::kMinimumSize;
constexpr int kKeySpacing = 6;
constexpr int kKeyboardMinWidth = 10 * kKeySize + 9 * kKeySpacing; // 614: the widest row at its smallest
constexpr int kKeyboardHeight = 4 * kKeySize + 3 * kKeySpacing;

// The keyboard never shrinks below its widest row; narrower room scrolls it sideways, and the
// area grows by the scroll bar only while one is needed.
class KeyboardArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override { return {kKeyboardMinWidth, neededHeight()}; }
    // Two keys' width is enough as a minimum, so a narrow dialog is not forced out to the full
    // keyboard.
    QSize minimumSizeHint() const override { return {kKeySize * 2, neededHeight()}; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        const bool scrolls = width() < kKeyboardMinWidth;
        QScrollArea::resizeEvent(event);
        // Only the width is tested, and the layout is asked again only when the answer flips. The
        // added scroll bar height therefore cannot set off another round.
        if (scrolls != m_scrolls) {
            m_scrolls = scrolls;
            updateGeometry();
        }
    }

private:
    int neededHeight() const {
        return kKeyboardHeight + (m_scrolls ? horizontalScrollBar()->sizeHint().height() : 0);
    }
    bool m_scrolls = false;
};

// One line only, and no more user-perceived characters than the maximum. Pasted line breaks go.
class LineValidator : public QValidator {
public:
    LineValidator(int maxLength, QObject* parent) : QValidator(parent), m_maxLength(maxLength) {}

    State validate(QString& input, int& pos) const override {
        // Going backwards keeps the indexes still to visit valid after a removal. With "a", a line
        // break and "b" and the caret at 3, the break at 1 goes and the caret becomes 2.
        for (qsizetype i = input.size() - 1; i >= 0; --i) {
            const char16_t c = input.at(i).unicode();
            if (c == u'\n' || c == u'\r' || c == u'\u2028' || c == u'\u2029') {
                input.remove(i, 1);
                if (i < pos)
                    --pos;
            }
        }
        // Invalid makes the line edit refuse the change, where a press on the on-screen keys trims
        // the result instead.
        if (m_maxLength > 0 && graphemeCount(input) > m_maxLength)
            return Invalid;
        return Acceptable;
    }

private:
    int m_maxLength;
};

} // namespace

TouchTextEntry::TouchTextEntry(TouchTextEntryOptions options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    auto* label = new QLabel(m_options.label, this);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    layout->addWidget(label);

    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    m_field = new QLineEdit(this);
    m_field->setObjectName(m_options.fieldKey.isEmpty() ? QStringLiteral("text-entry-field")
                                                        : m_options.fieldKey);
    m_field->setMinimumHeight(kKeySize);
    m_field->setValidator(new LineValidator(m_options.maxLength, m_field));
    m_field->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    m_field->installEventFilter(this);
    setOwnKeyboard(m_field);
    // Not a buddy: a buddy label would take an "&" of the label for a shortcut.
    m_field->setAccessibleName(m_options.label);
    line->addWidget(m_field, 1);
    if (m_options.physicalSwitch) {
        m_switch = new TouchKey(this);
        m_switch->setObjectName(QStringLiteral("text-keyboard-switch"));
        m_switch->setIconSize(QSize(32, 32));
        m_switch->setStyleSheet(QStringLiteral("QPushButton { padding: 0px; }"));
        connect(m_switch, &QPushButton::clicked, this, [] {
            TerminalFlag& physical = terminalUsesPhysicalKeyboard();
            physical.set(!physical.value());
        });
        line->addWidget(m_switch);
    }
    layout->addLayout(line);

    auto* below = new QHBoxLayout;
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("text-entry-error"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setStyleSheet(themed(QStringLiteral("color: {danger};")));
    m_error->hide();
    below->addWidget(m_error, 1);
    // As the PIN's lines: a refusal speaks of the text typed before, not of the next one.
    connect(m_field, &QLineEdit::textChanged, m_error, &QLabel::hide);
    if (m_options.maxLength > 0) {
        below->addStretch();
        m_counter = new QLabel(this);
        m_counter->setObjectName(QStringLiteral("text-entry-counter"));
        m_counter->setAlignment(Qt::AlignRight | Qt::AlignTop);
        below->addWidget(m_counter, 0, Qt::AlignTop);
        connect(m_field, &QLineEdit::textChanged, this, &TouchTextEntry::updateCounter);
        updateCounter();
    }
    layout->addLayout(below);

    // 12 pixels between the field's lines and the keyboard, the layout's spacing included.
    m_keyboardGap = new QWidget(this);
    // With a spacing of 4 the gap is 12 - 8 = 4, plus 4 above and 4 below.
    m_keyboardGap->setFixedHeight(12 - 2 * layout->spacing());
    layout->addWidget(m_keyboardGap);
    m_keyboardArea = new KeyboardArea(this);
    m_keyboardArea->setFrameShape(QFrame::NoFrame);
    // The keyboard stretches with the area but keeps its minimum width, which is what brings the
    // scroll bar in.
    m_keyboardArea->setWidgetResizable(true);
    m_keyboardArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_keyboardArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Fixed height makes the size hint binding, so the area is exactly as tall as neededHeight
    // says.
    m_keyboardArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_keyboardArea->setFocusPolicy(Qt::NoFocus);
    m_keyboardArea->setWidget(buildKeyboard());
    // The keys stand on the dialog's own background.
    m_keyboardArea->widget()->setAutoFillBackground(false);
    m_keyboardArea->viewport()->setAutoFillBackground(false);
    layout->addWidget(m_keyboardArea);
    if (m_options.keepKeyboardRoom)
        for (QWidget* part : {m_keyboardGap, static_cast<QWidget*>(m_keyboardArea)}) {
            QSizePolicy policy = part->sizePolicy();
            policy.setRetainSizeWhenHidden(true);
            part->setSizePolicy(policy);
        }

    connect(m_field, &QLineEdit::returnPressed, this, &TouchTextEntry::submitted);
    if (m_options.physicalSwitch)
        connect(&terminalUsesPhysicalKeyboard(), &TerminalFlag::changed, this,
                &TouchTextEntry::followPhysicalKeyboard);

    setFocusProxy(m_field);
    setEnabled(m_options.enabled);
    // Needs the keyboard widget and rows built above; the call after it settles whether they start
    // out visible.
    refreshKeys();
    followPhysicalKeyboard();
}

QWidget* TouchTextEntry::buildKeyboard() {
    auto* keyboard = new QWidget;
    keyboard->setObjectName(QStringLiteral("text-keyboard"));
    keyboard->setMinimumWidth(kKeyboardMinWidth);
    // The theme's padding would leave a 56-pixel key no room for its letter.
    keyboard->setStyleSheet(QStringLiteral("QPushButton { padding: 0px; }"));
    auto* rows = new QVBoxLayout(keyboard);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(kKeySpacing);
    // m_rows and m_keys grow together and share the row index. The slots start empty and are
    // filled by refreshKeys.
    for (int r = 0; r < 4; ++r) {
        auto* row = new QHBoxLayout;
        row->setSpacing(kKeySpacing);
        rows->addLayout(row);
        m_rows.append(row);
        m_keys.append(QList<QPushButton*>());
    }
    return keyboard;
}

// Puts the model's page on the key slots, adding slots a longer row needs.
void TouchTextEntry::refreshKeys() {
    const QList<QStringList> rows = m_model.rows();
    QFont characterFont = font();
    characterFont.setPointSize(20);
    characterFont.setWeight(QFont::DemiBold);
    QFont symbolFont = font();
    symbolFont.setPointSize(20);
    for (int r = 0; r < m_rows.size(); ++r) {
        const QStringList keys = r < rows.size() ? rows[r] : QStringList();
        QList<QPushButton*>& slots = m_keys[r];
        // Slots are added or hidden, never deleted, so the button whose click led here stays alive
        // while it is relabelled. The third row needs 9 slots for letters and 10 for symbols: its
        // tenth is created on the first visit to the symbols page and hidden on the way back.
        while (slots.size() < keys.size()) {
            auto* button = new TouchKey(m_keyboardArea->widget());
            button->setMaximumHeight(kKeySize);
            button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            // The key is read at click time, so one connection serves each key the slot ever
            // shows.
            connect(button, &QPushButton::clicked, this,
                    [this, button] { press(button->property("key").toString()); });
            m_rows[r]->addWidget(button);
            slots.append(button);
        }
        for (int i = 0; i < slots.size(); ++i) {
            QPushButton* button = slots[i];
            if (i >= keys.size()) {
                // A spare slot drops its name too, so a lookup for the key it last showed cannot
                // find it.
                button->setObjectName(QString());
                button->setProperty("key", QString());
                button->hide();
                continue;
            }
            const QString& key = keys[i];
            button->setObjectName(QStringLiteral("text-key-") + key);
            button->setProperty("key", key);
            QString face = m_model.face(key);
            // A button takes a single & for a shortcut mark; doubled, it is drawn as one.
            button->setText(face.replace(QLatin1Char('&'), QStringLiteral("&&")));
            if (TextKeyboardModel::isCharacterKey(key))
                button->setFont(characterFont);
            else if (key == QLatin1String("shift") || key == QLatin1String("backspace"))
                button->setFont(symbolFont);
            else
                button->setFont(font());
            // The arrows say little when read aloud, so they get spoken names. The reset matters
            // because a slot may have held another key: slot 8 of the third row is backspace with
            // letters and ' with symbols.
            if (key == QLatin1String("shift"))
                button->setAccessibleName(QStringLiteral("Mayúsculas"));
            else if (key == QLatin1String("backspace"))
                button->setAccessibleName(QStringLiteral("Borrar última letra"));
            else
                button->setAccessibleName(QString());
            // In the bottom row space gets 4 of the 7 shares.
            m_rows[r]->setStretch(i, key == QLatin1String("space") ? 4 : 1);
            button->show();
        }
    }
}

QString TouchTextEntry::text() const {
    return m_field->text();
}

void TouchTextEntry::setText(const QString& text) {
    m_field->setText(text);
}

bool TouchTextEntry::keyboardShown() const {
    // isHidden reads the area's own state, so the answer holds even before the window is shown.
    return !m_keyboardArea->isHidden();
}

bool TouchTextEntry::validate() {
    const auto error = m_options.validator ? m_options.validator(text()) : std::nullopt;
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
    return !error;
}

void TouchTextEntry::press(const QString& key) {
    if (!isEnabled())
        return;
    const bool selected = m_field->hasSelectedText();
    const int start = selected ? m_field->selectionStart() : m_field->cursorPosition();
    const int end = selected ? m_field->selectionEnd() : m_field->cursorPosition();
    if (const auto edit = m_model.press(key, m_field->text(), start, end, m_options.maxLength)) {
        // setText leaves the cursor at the end, so the caret is placed after it.
        m_field->setText(edit->text);
        m_field->setCursorPosition(edit->caret);
    }
    // Done even without an edit: shift and page keys return nothing but change the faces, and a
    // typed letter can use up shift.
    refreshKeys();
    m_field->setFocus();
}

void TouchTextEntry::followPhysicalKeyboard() {
    const bool physical = m_options.physicalSwitch && terminalUsesPhysicalKeyboard().value();
    // The switch is updated before the early return, because the flag can change while lack of
    // focus keeps the keys hidden.
    if (m_switch) {
        m_switch->setIcon(symbolIcon(physical ? Symbol::keyboard : Symbol::hideKeyboard,
                                     palette().color(QPalette::ButtonText)));
        m_switch->setToolTip(physical ? QStringLiteral("Mostrar teclado táctil")
                                      : QStringLiteral("Usar teclado físico"));
        m_switch->setAccessibleName(m_switch->toolTip());
    }
    // The window's focus field, not the application's: a menu open over it leaves the keys in place.
    const bool hidden = physical || (m_options.keysWhileFocused && window()->focusWidget() != m_field);
    if (hidden == m_keyboardArea->isHidden())
        return;
    // Keys already on screen keep their room when a physical key hides them: the buttons under
    // them stay where a finger is about to tap.
    if (hidden && m_keyboardArea->isVisible()) {
        for (QWidget* part : {m_keyboardGap, static_cast<QWidget*>(m_keyboardArea)}) {
            QSizePolicy policy = part->sizePolicy();
            policy.setRetainSizeWhenHidden(true);
            part->setSizePolicy(policy);
        }
    }
    m_keyboardGap->setHidden(hidden);
    m_keyboardArea->setHidden(hidden);
    Q_EMIT keyboardShownChanged();
}

// m_counter exists only with a limit, and both the connection and the direct call are made inside
// that branch.
void TouchTextEntry::updateCounter() {
    m_counter->setText(
        QStringLiteral("%1 / %2").arg(graphemeCount(m_field->text())).arg(m_options.maxLength));
}

bool TouchTextEntry::eventFilter(QObject* watched, QEvent* event) {
    // Queued, so the focus widget is read after the focus move is complete and not in the middle
    // of it.
    if (watched == m_field && m_options.keysWhileFocused) {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
            QMetaObject::invokeMethod(
                this, [this] { followPhysicalKeyboard(); }, Qt::QueuedConnection);
    }
    // Amounts take a decimal comma whichever of the two keys was pressed. The comma goes in as a
    // key of its own, so the field's limits still apply.
    if (watched == m_field && m_options.decimalComma && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->text() == QLatin1String(".")) {
            // The new event passes through this filter again; its text is a comma, so it is not
            // replaced twice, and it reaches the physical keyboard test below. Returning true
            // stops the original dot.
            QKeyEvent comma(QEvent::KeyPress, Qt::Key_Comma, key->modifiers(), QStringLiteral(","),
                            key->isAutoRepeat(), ushort(key->count()));
            QApplication::sendEvent(m_field, &comma);
            return true;
        }
    }
    if (watched == m_field && m_options.physicalSwitch) {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            // Arrows and bare modifiers carry no text and leave the flag alone. On-screen keys
            // change the field without key events, so they never land here.
            if (!key->text().isEmpty() || key->key() == Qt::Key_Backspace)
                terminalUsesPhysicalKeyboard().set(true);
        } else if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::TouchBegin) {
            // Both event types derive from QPointerEvent, so one cast fits. A click from a mouse
            // device changes nothing.
            const auto* pointer = static_cast<QPointerEvent*>(event);
            if (pointer->pointingDevice() &&
                pointer->pointingDevice()->type() == QInputDevice::DeviceType::TouchScreen)
                terminalUsesPhysicalKeyboard().set(false);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TouchTextEntry::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Focus is taken on the first show only; later shows leave it where it was.
    if (!m_focusedOnce) {
        m_focusedOnce = true;
        m_field->setFocus();
        // A window not yet active records the focus without telling the field.
        if (m_options.keysWhileFocused)
            QMetaObject::invokeMethod(
                this, [this] { followPhysicalKeyboard(); }, Qt::QueuedConnection);
    }
}

} // namespace norvan
