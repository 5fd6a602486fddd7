#pragma once

#include <QObject>

namespace norvan {

// A terminal-wide yes/no that screens follow. Listeners hear only changes.
class TerminalFlag : public QObject {
    Q_OBJECT

public:
    bool value() const { return m_value; }
    void set(bool on);

Q_SIGNALS:
    void changed(bool on);

private:
    bool m_value = false;
};

// Whether the staff are typing on a physical keyboard; while it holds, entries that allow it hide
// their on-screen keyboard. False at start.
TerminalFlag& terminalUsesPhysicalKeyboard();

} // namespace norvan
