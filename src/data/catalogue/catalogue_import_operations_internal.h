#pragma once

#include "data/catalogue/catalogue_import_operations.h"
#include "domain/row.h"

#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace norvan {

// Existing products by trimmed code and by folded name; active rows win over archived ones.
struct ImportMaps {
    QHash<QString, Row> codes;
    QHash<QString, Row> names;
};

// How an import plan finds the catalogue's rows, over rows its transaction read.
class CatalogueImportOperationsInternal {
public:
    static QList<Row> withoutInternal(const QList<Row>& rows);
    static ImportMaps importMaps(const QList<Row>& products);
    static std::optional<Row> matchImport(const ImportProductPlan& product, const ImportMaps& maps,
                                          const std::function<bool(const Row&)>& nameAllowed);
    static std::optional<Row> preferActive(const QList<Row>& matching);
};

} // namespace norvan
