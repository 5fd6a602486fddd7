#pragma once

#include <QString>
#include <QStringView>

namespace norvan {

// The words that agree with a count, given both forms in full because the adjectives agree too
// ("cuenta abierta", "cuentas abiertas"). Only exactly one takes the singular: "0 comensales".
QString pluralForm(qint64 count, QStringView one, QStringView many);

// The count followed by its words: "1 comensal", "3 comensales".
QString countLabel(qint64 count, QStringView one, QStringView many);

} // namespace norvan
