#pragma once

#include "presentation/prompts.h"
#include "presentation/shell/sheet.h"

class QPushButton;

namespace norvan {

// An answer that loses work, beside the filled one that keeps it: a plain button in the danger ink.
void markDestructive(QPushButton* button);

// The one-button or two-button question as a sheet: title, text, buttons "promptYes" / "promptNo".
class ConfirmSheet : public Sheet {
    Q_OBJECT
public:
    explicit ConfirmSheet(const ConfirmRequest& request, QWidget* parent = nullptr);
    void dismiss() override { finish(false); }
};

} // namespace norvan
