#pragma once

#include "domain/json.h"

#include <QList>
#include <QString>

namespace norvan {

// Tariffs as a person reads them: barra, salon and terraza first, then the others as listed. The
// store keeps its own order; every list or row of tariffs shown is sorted so.
QList<Json> tariffsAsShown(QList<Json> tariffs);

} // namespace norvan
