#pragma once

#include "presentation/prompts/account_dialog_inputs.h"
#include "presentation/shell/sheet.h"

namespace norvan {

// "¿Con qué tarifa sigue?" when an account moves to a table of another tariff: true keeps the
// account's tariff, false takes the table's for what follows; nothing when cancelled.
class KeepTariffSheet : public Sheet {
    Q_OBJECT
public:
    explicit KeepTariffSheet(KeepTariffRequest request, QWidget* parent = nullptr);
};

} // namespace norvan
