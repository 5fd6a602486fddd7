#pragma once

#include <QWidget>
#include <functional>

namespace norvan {

// A field whose screen brings its own on-screen keyboard says so with this property set to
// "none"; the terminal's keyboard layer then leaves it alone.
inline constexpr char kKeyboardTypeProperty[] = "terminalKeyboardType";
inline void setOwnKeyboard(QWidget* field) {
    field->setProperty(kKeyboardTypeProperty, QStringLiteral("none"));
}

// Marks a dialog that submits itself once the terminal's on-screen keyboard has written a
// confirmed text into one of its fields. The keyboard checks the session, then asks `enclosing`.
class TerminalTextCommit : public QWidget {
    Q_OBJECT

public:
    TerminalTextCommit(std::function<void()> commit, QWidget* child, QWidget* parent = nullptr);

    // The nearest marker around `field`, or none.
    static TerminalTextCommit* enclosing(QWidget* field);
    // Runs the callback of the marker around `field`; false when there is none.
    static bool commitAround(QWidget* field);
    void commit() const;

private:
    std::function<void()> m_commit;
};

} // namespace norvan
