#pragma once

#include <QString>

namespace norvan {

// What an imported table holds, judged by its headers.
enum class ImportTableKind { products, families, unknown };

// "ImportTableKind.products" and so on.
QString debugText(ImportTableKind kind);

} // namespace norvan
