/*
 * Keeps one shared on/off state and signals only after the stored value has changed.
 */
#include "presentation/input/terminal_flag.h"

namespace norvan {

void TerminalFlag::set(bool on) {
    if (on == m_value)
        return;
    m_value = on;
    Q_EMIT changed(on);
}

TerminalFlag& terminalUsesPhysicalKeyboard() {
    static TerminalFlag flag;
    return flag;
}

} // namespace norvan
