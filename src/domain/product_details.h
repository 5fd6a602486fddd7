#pragma once

#include <QString>
#include <QStringList>

namespace norvan {

// The 14 allergen labels of product details and modifier options, in display order; the stored
// value is the label itself, spelled exactly.
const QStringList& allergenLabels();
bool isAllergenLabel(const QString& text);

} // namespace norvan
