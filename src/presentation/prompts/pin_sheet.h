#pragma once

#include "presentation/input/touch_pin_entry.h"
#include "presentation/shell/sheet.h"

#include <QCoro/QCoroTask>
#include <functional>

class QLabel;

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
    // A refusal sentence keeps the sheet open with it; empty answers the PIN.
    std::function<QCoro::Task<QString>(QString)> check = {};
};

class PinSheet : public Sheet {
    Q_OBJECT
public:
    explicit PinSheet(PinSheetOptions options, QWidget* parent = nullptr);
    TouchPinEntry* entry() const { return m_entry; }
    void submit();

private:
    QCoro::Task<void> checkThenAnswer(QString pin);

    TouchPinEntry* m_entry;
    QLabel* m_refusal;
    std::function<QCoro::Task<QString>(QString)> m_check;
    bool m_checking = false;
    TerminalDraftScope* m_scope = nullptr;
};

} // namespace norvan
