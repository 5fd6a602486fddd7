/*
 * Holds one access key for the whole program and signals only when it really changes.
 */
#include "presentation/shell/terminal_access.h"

namespace norvan {

TerminalAccess& TerminalAccess::instance() {
    static TerminalAccess access;
    return access;
}

void TerminalAccess::set(const QString& key) {
    if (key == m_value)
        return;
    m_value = key;
    Q_EMIT changed(m_value);
}

} // namespace norvan
