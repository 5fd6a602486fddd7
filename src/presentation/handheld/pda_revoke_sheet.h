#pragma once

#include "presentation/shell/sheet.h"

namespace norvan {

class PosStore;

// "¿Retirar el enlace de «<label>»?": answers true for "Retirar enlace".
class PdaRevokeSheet : public Sheet {
    Q_OBJECT

public:
    PdaRevokeSheet(PosStore& store, const QString& label, QWidget* parent = nullptr);
};

} // namespace norvan
