#pragma once

#include <QCoro/QCoroTask>

namespace norvan {

class MainContext;

// "Importar carta de otro TPV", for staff who edit the catalogue; the data is read again after it.
QCoro::Task<void> openCatalogueImport(MainContext& context);

} // namespace norvan
