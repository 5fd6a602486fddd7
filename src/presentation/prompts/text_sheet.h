#pragma once

#include "presentation/input/touch_pin_entry.h"
#include "presentation/input/touch_text_entry.h"
#include "presentation/prompts.h"
#include "presentation/shell/sheet.h"

namespace norvan {

class TerminalDraftScope;

struct TextDialogOptions {
    QString title;
    QString label;
    QString initial;
    bool required = true;
    bool secret = false;
    FieldValidator validator; // when given, it alone decides (also on an empty text)
    int maxLength = 0;        // user-perceived characters; 0: no limit
    bool amount = false;      // "," and "." both type the decimal comma
};

// One line of text on the touch keyboard (or a secret on the PIN pad) under the staff session it
// opened with. Answers the text trimmed at both ends; field "promptField", error line "promptError".
class TextSheet : public Sheet {
    Q_OBJECT
public:
    explicit TextSheet(TextDialogOptions options, QWidget* parent = nullptr);
    TouchTextEntry* entry() const { return m_entry; }
    void submit();

private:
    QString currentText() const;

    TextDialogOptions m_options;
    TouchTextEntry* m_entry = nullptr;
    TouchPinEntry* m_pin = nullptr;
    TerminalDraftScope* m_scope;
};

} // namespace norvan
