#pragma once

#include <QString>
#include <optional>

namespace norvan {

// How the catalogue importer reads the cells of another system's export.

// Whole cents of a money text in any usual notation, or none.
std::optional<qint64> parseImportCents(const QString& text);
// One of the Spanish VAT rates (0, 4, 10, 21) written as a percent or a fraction, or none.
std::optional<int> parseImportVat(const QString& text);
// Control characters as spaces, spaces collapsed and, with the flag, an all-capital name in title case.
QString tidyImportName(const QString& text, bool titleCase);
// "cocina" for a family whose name sounds like food, else "barra".
QString guessDestination(const QString& familyName);

} // namespace norvan
