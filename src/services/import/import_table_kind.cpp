/*
 * Turns a table kind into its fixed debug name; the return after the switch serves both unknown
 * and values outside the enum.
 */
#include "services/import/import_table_kind.h"

namespace norvan {

QString debugText(ImportTableKind kind) {
    switch (kind) {
    case ImportTableKind::products:
        return QStringLiteral("ImportTableKind.products");
    case ImportTableKind::families:
        return QStringLiteral("ImportTableKind.families");
    case ImportTableKind::unknown:
        break;
    }
    return QStringLiteral("ImportTableKind.unknown");
}

} // namespace norvan
