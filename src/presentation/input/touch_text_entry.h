#pragma once

#include "presentation/input/text_keyboard_model.h"
#include "presentation/input/touch_pin_entry.h"

#include <QList>
#include <QWidget>

class QBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace norvan {

struct TouchTextEntryOptions {
    QString label;
    QString fieldKey; // objectName of the inner field; "text-entry-field" when empty
    FieldValidator validator;
    bool enabled = true;
    bool physicalSwitch = true;    // follow the terminal's physical keyboard and offer the switch
    int maxLength = 0;             // user-perceived characters; 0: no limit
    bool keysWhileFocused = false; // the keyboard shows only while the field has the focus
    bool decimalComma = false;     // a typed "." goes in as "," (amounts)
    // The keys' room stays while they are hidden: a sheet opens at one height whichever keyboard
    // the terminal uses, so its buttons are where the finger found them last time.
    bool keepKeyboardRoom = false;
};

// A one-line field with the on-screen Spanish keyboard under it. The keys never take the focus, so
// the field keeps its caret and selection while they type at it.
class TouchTextEntry : public QWidget {
    Q_OBJECT

public:
    explicit TouchTextEntry(TouchTextEntryOptions options, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    QLineEdit* field() const { return m_field; }
    QLabel* errorLine() const { return m_error; }
    const TextKeyboardModel& keyboard() const { return m_model; }
    bool keyboardShown() const;
    // Runs the validator and shows its error under the field.
    bool validate();
    void press(const QString& key);

Q_SIGNALS:
    // Enter on the field.
    void submitted();
    // The on-screen keyboard appeared or went away: the dialog around it may size itself again.
    void keyboardShownChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildKeyboard();
    void refreshKeys();
    void followPhysicalKeyboard();
    void updateCounter();

    TouchTextEntryOptions m_options;
    TextKeyboardModel m_model;
    QLineEdit* m_field;
    QPushButton* m_switch = nullptr;
    QLabel* m_error;
    QLabel* m_counter = nullptr;
    QWidget* m_keyboardGap;
    QScrollArea* m_keyboardArea;
    QList<QBoxLayout*> m_rows;
    QList<QList<QPushButton*>> m_keys; // slots of each row, relabelled when the page changes
    bool m_focusedOnce = false;
};

} // namespace norvan
