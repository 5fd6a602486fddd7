#pragma once

#include "presentation/shell/sheet.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QVariantMap>

class QLabel;
class QPushButton;

namespace norvan {

class Navigator;
class TouchTextEntry;

// A field's text with its selection (`start`, `length`; no selection: the caret at `start`).
struct FieldValue {
    QString text;
    int start = 0;
    int length = 0;
};

// The field the terminal's keyboard would edit: the focused editable text field, shown, not
// hiding its text, on the top page of `navigator`, without its own keyboard and not under a
// widget that ignores pointer input. None otherwise.
QWidget* terminalKeyboardTarget(QWidget* focused, const Navigator& navigator);
// The label of a field: its buddy label, else its accessible name, else "Escribir texto".
QString terminalKeyboardLabel(QWidget* field);
FieldValue fieldValue(QWidget* field);
// Puts the value into the field as typed input (an input-method commit), so its validator and
// change handlers run, then selects as the value says.
void writeFieldValue(QWidget* field, const FieldValue& value);

// The dialog of the terminal's keyboard: a copy of the field's text on the touch keyboard, valid
// while the session it opened under lasts and the field exists. Answers a QVariantMap of
// "text", "start" and "length".
class KeyboardDialog : public Sheet {
    Q_OBJECT

public:
    KeyboardDialog(QWidget* field, FieldValue value, QString label, QString accessKey,
                   QWidget* parent = nullptr);

    bool valid() const;
    TouchTextEntry* entry() const { return m_entry; }
    void accept();

private:
    void redraw();

    QPointer<QWidget> m_field;
    QString m_label;
    QString m_key;
    QLabel* m_title;
    QWidget* m_content;
    QLabel* m_changed;
    TouchTextEntry* m_entry;
    QPushButton* m_accept;
};

// Gives every plain text field of the window a finger keyboard: the "Teclado" button while one has
// the focus, a touch inside the focused field opens the dialog; notes when a physical keyboard
// types. `layer` holds the button.
class TerminalKeyboard : public QObject {
    Q_OBJECT

public:
    TerminalKeyboard(QWidget* window, Navigator& navigator, QWidget* layer);
    ~TerminalKeyboard() override;

    QWidget* target() const;
    bool dialogOpen() const { return m_open; }
    QPushButton* button() const { return m_button; }
    // Opens the dialog on the field and ends once its answer was written or dropped.
    QCoro::Task<void> open(QWidget* field);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();
    void touched(QPoint global);

    QPointer<QWidget> m_window;
    QPointer<Navigator> m_navigator;
    QWidget* m_layer;
    QPushButton* m_button;
    QPointer<QWidget> m_target;
    bool m_open = false;
    bool m_followQueued = false;
};

} // namespace norvan
