#pragma once

#include "presentation/shell/sheet.h"
#include "services/import/catalogue_csv.h"

namespace norvan {

// The rows of a catalogue CSV as the store would take them; answers true for "Importar carta",
// which stays disabled while any row is in error.
class CatalogueCsvPreview : public Sheet {
    Q_OBJECT

public:
    explicit CatalogueCsvPreview(const QList<CatalogueCsvRow>& rows, QWidget* parent = nullptr);

    // "Fila 2: Caña", or "Fila 3: Error".
    static QString rowTitle(const CatalogueCsvRow& row);
};

} // namespace norvan
