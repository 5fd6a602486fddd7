#pragma once

#include "presentation/input/touch_pin_entry.h"
#include "presentation/shell/sheet.h"

namespace norvan {

class TerminalDraftScope;

// The PIN prompt and the PIN dialog: a PIN pad, "promptNo" and the confirm button "promptYes".
// The answer is the PIN typed; it is never shown, stored or logged here.
struct PinSheetOptions {
    QString title;
    QString label = QStringLiteral("PIN · 6 a 12 cifras");
    QString submitLabel = QStringLiteral("Confirmar");
    bool newPin = false;       // a second field that must repeat the first
    bool dismissible = true;   // a tap outside answers nothing
    bool sessionGuard = false; // closes with nothing once the staff session changes
};

class PinSheet : public Sheet {
    Q_OBJECT
public:
    explicit PinSheet(PinSheetOptions options, QWidget* parent = nullptr);
    TouchPinEntry* entry() const { return m_entry; }
    void submit();

private:
    TouchPinEntry* m_entry;
    TerminalDraftScope* m_scope = nullptr;
};

} // namespace norvan
