#pragma once

#include "presentation/prompts.h"
#include "presentation/shell/sheet.h"

namespace norvan {

// A list of options as rows "promptOption0", "promptOption1"… and "promptNo".
class ChooseSheet : public Sheet {
    Q_OBJECT
public:
    explicit ChooseSheet(const ChooseRequest& request, QWidget* parent = nullptr);
};

} // namespace norvan
